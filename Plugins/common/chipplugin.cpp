/*
 * Implements the root object that every chip plugin shares, configured by a ChipPluginDescription.
 * setupCommunication must come first: it creates and connects the USB HID object, which
 * createWidgets then uses. createWidgets puts both tabs in scroll areas, connects
 * connectionChanged to each tab, and lays out the tabs and the banner in the host. setRegisterMap
 * connects the receiver refresh to the map and runs identification again. chipLabelPending, shared
 * by createWidgets and updateStatusBar, means the green chip name is written only after an error
 * or on first setup.
 */
#include "chipplugin.h"

#include "boardcommand.h"
#include "formwheel.h"
#include "receivertab.h"
#include "registermap.h"
#include "transmittertab.h"
#include "usbhidcommunication.h"
#include "vtxmainwindow.h"
#include "vtxtrace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QTabWidget>

namespace {

// Matches the executable folder's last name in any case, e.g. "build/Release" gives true and
// "app/bin" gives false.
bool isDevelopmentFolder(const QString &applicationDir)
{
    const QString last = QFileInfo(applicationDir).fileName();
    return last.compare(QLatin1String("Debug"), Qt::CaseInsensitive) == 0
           || last.compare(QLatin1String("Release"), Qt::CaseInsensitive) == 0;
}

// A tab page keeps the geometry it was drawn with: on a window smaller than the page it
// scrolls; where the window holds it whole, the area shows no bars and adds no pixel.
QScrollArea *scrolledPage(QWidget *page)
{
    // What the page must show: its widgets as drawn, from the page's corner.
    QRect drawn;
    // Takes the union of the direct child widgets' rectangles. Windows are left out because their
    // geometry is not in page coordinates.
    for (const QWidget *w : page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isWindow())
            drawn |= w->geometry();
    }
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    // The page grows with a larger viewport. The minimum size set below stops it shrinking under
    // its drawn extent, so scroll bars appear only then.
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    // QRect right and bottom are inclusive, hence +1, and the size is measured from 0,0 so the
    // top-left margin is kept. For example, children spanning x 10..409 give a minimum width of
    // 410; a page with no children gets 0 by 0.
    page->setMinimumSize(drawn.right() + 1, drawn.bottom() + 1);
    area->setWidget(page);
    page->setAutoFillBackground(false); // the tab pane shows through, as without the area
    letWheelScrollForm(area);
    return area;
}

// Selects the tab whose page holds the widget.
void showPageOf(QTabWidget *tabs, const QWidget *widget)
{
    // A tab's widget is the scroll area wrapping it, so the page itself or any widget inside it
    // matches. With no match, the current tab stays as it is.
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i) == widget || tabs->widget(i)->isAncestorOf(widget)) {
            tabs->setCurrentIndex(i);
            return;
        }
    }
}

} // namespace

ChipPlugin::ChipPlugin(const ChipPluginDescription &description)
    : QObject(nullptr),
      boardVendorId(0),
      boardProductId(0),
      comm(nullptr),
      hostWindow(nullptr),
      gridLayout(nullptr),
      regMap(nullptr),
      hostTrace(nullptr),
      tabWidget(nullptr),
      chipLabelPending(true),
      receiverTab(nullptr),
      transmitterTab(nullptr),
      banner(nullptr),
      description_(description)
{
    commandMutex(); // made with the first root object, kept until the process ends
}

ChipPlugin::~ChipPlugin()
{
    // comm exists only after setupCommunication. Its signal connections are dropped before it is
    // deleted.
    if (comm) {
        comm->disconnectDevice();
        QObject::disconnect(comm, nullptr, nullptr, nullptr);
        delete comm;
        comm = nullptr;
    }
    // gridLayout is set only by createWidgets, so it shows that the widgets exist. The banner's
    // parent is the host's central widget, so it is deleted here explicitly rather than left to
    // that parent.
    if (gridLayout) {
        gridLayout->removeWidget(tabWidget);
        delete tabWidget; // with both tabs
        delete banner;
        delete gridLayout;
    }
}

QString ChipPlugin::chipText(const char *text) const
{
    // The translation context is the most derived Q_OBJECT class, e.g. PluginInterfaceQM583, so
    // each plugin's texts translate on their own.
    return QCoreApplication::translate(metaObject()->className(), text);
}

void ChipPlugin::setupCommunication(quint16 vendorId, quint16 productId)
{
    boardVendorId = vendorId;
    boardProductId = productId;
    // The root owns comm, and createWidgets dereferences it, so this call must come first.
    comm = new USBHIDCommunication(productId);
    configureBoardConnection(comm, vendorId, productId);
    // Connects right away. The tabs are not connected to connectionChanged yet, so they miss this;
    // setRegisterMap later runs identification again.
    comm->connectDevice();
}

QStringList ChipPlugin::pluginInfo()
{
    // The first entry is the library file name, e.g. "QM583_plugin.so", translated like the other
    // texts.
    const QByteArray file = QByteArray(description_.pluginBaseName) + ".so";
    return {chipText(file.constData()), chipText("Receiver"), chipText("Transmitter"), chipText(description_.version)};
}

int ChipPlugin::reserved3()
{
    return 3;
}

VTXCommunication *ChipPlugin::communication()
{
    return comm;
}

QString ChipPlugin::registerMapPath(const QString &applicationDir, const QString &pluginBaseName)
{
    // For "QM583_plugin" in a Release folder this gives
    // "../Plugins/QM583_plugin/QM583_plugin_register_map.xml", and otherwise
    // "plugins/QM583_plugin_register_map.xml". Both results are relative; applicationDir only
    // chooses between them.
    const QString file = pluginBaseName + QLatin1String("_register_map.xml");
    if (isDevelopmentFolder(applicationDir))
        return QLatin1String("../Plugins/") + pluginBaseName + QLatin1Char('/') + file;
    return QLatin1String("plugins/") + file;
}

QString ChipPlugin::firmwarePath(const QString &applicationDir, const QString &chipName)
{
    // Unlike the register map path, this one starts from applicationDir, e.g.
    // "<dir>/../firmware/QM583.bin" in a build folder.
    const QString image = chipName + QLatin1String(".bin");
    if (isDevelopmentFolder(applicationDir))
        return applicationDir + QLatin1String("/../firmware/") + image;
    return applicationDir + QLatin1String("/firmware/") + image;
}

QString ChipPlugin::registerMapFile()
{
    return registerMapPath(QCoreApplication::applicationDirPath(), QLatin1String(description_.pluginBaseName));
}

void ChipPlugin::setRegisterMap(RegisterMap *map)
{
    regMap = map;
    if (!receiverTab || !transmitterTab)
        return; // never built: nothing to identify with
    // A null map still runs identification again but connects no register refresh.
    if (map)
        connect(receiverTab, SIGNAL(updateRegisters()), map, SLOT(readOnce()));
    // Runs both identifications again as though the device had just connected, so a board
    // connected before the tabs existed is still identified and the tabs refresh.
    receiverTab->onConnectionChanged(true);
    transmitterTab->onConnectionChanged(true);
}

bool ChipPlugin::firmwareInfo(QString &file, QString &bootloaderKind, int &startAddress)
{
    file = firmwarePath(QCoreApplication::applicationDirPath(), QLatin1String(description_.chipName));
    bootloaderKind = QStringLiteral("picusb");
    startAddress = 0;
    return true;
}

bool ChipPlugin::enterBootloader()
{
    // With no communication object nothing is sent, and true is still returned.
    if (!comm)
        return true;
    QString answer;
    comm->sendCommand(BoardCommand::command(BoardCommand::EnterBootloader, QStringLiteral("00")), &answer);
    comm->disconnectDevice();
    return true;
}

void ChipPlugin::createWidgets(VTXMainWindow *host)
{
    tabWidget = new QTabWidget;
    gridLayout = new QGridLayout;
    hostWindow = host;
    // No board is known until identification answers, so both tabs' board gates stay closed until
    // then.
    comm->boardKind = BoardCommand::NoBoard;

    // Both tabs share comm, and each gets its description from the plugin's factory function.
    receiverTab = new ReceiverTab(comm, description_.receiverTab());
    tabWidget->addTab(scrolledPage(receiverTab), chipText("&Receiver"));
    transmitterTab = new TransmitterTab(comm, description_.transmitterTab());
    tabWidget->addTab(scrolledPage(transmitterTab), chipText("&Transmitter"));

    connect(comm, SIGNAL(connectionChanged(bool)), receiverTab, SLOT(onConnectionChanged(bool)));
    connect(comm, SIGNAL(connectionChanged(bool)), transmitterTab, SLOT(onConnectionChanged(bool)));
    // A tab asks for itself; its page is the scroll area around it.
    QTabWidget *tabs = tabWidget;
    // The lambdas capture the tab widget pointer rather than this. tabWidget is the context
    // object, so the connection ends when the tab widget is deleted.
    connect(receiverTab, &ReceiverTab::grabFocus, tabWidget, [tabs](QWidget *tab) { showPageOf(tabs, tab); });
    connect(transmitterTab, &TransmitterTab::grabFocus, tabWidget, [tabs](QWidget *tab) { showPageOf(tabs, tab); });
    tabWidget->setCurrentIndex(0);
    gridLayout->addWidget(tabWidget, 0, 0, 1, 1);

    QWidget *central = host->centralWidget();
    banner = new QLabel(central);
    banner->setObjectName(QStringLiteral("label"));
    banner->setPixmap(QPixmap(QStringLiteral(":/banner.png")));
    banner->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gridLayout->addWidget(banner, 2, 0, 1, 1);
    central->setLayout(gridLayout);

    host->setWindowTitle(QLatin1String(description_.chipName) + QLatin1String(" Evaluation Suite"));

    connect(receiverTab, SIGNAL(comError(VTXCommunication::Error)), this, SLOT(updateStatusBar(VTXCommunication::Error)));
    connect(transmitterTab, SIGNAL(comError(VTXCommunication::Error)), this,
            SLOT(updateStatusBar(VTXCommunication::Error)));
    // Writes the green chip name once; chipLabelPending stays false until updateStatusBar reports
    // an error.
    if (chipLabelPending) {
        hostWindow->chipStatusLabel->setText(chipText(description_.chipName));
        hostWindow->chipStatusLabel->setStyleSheet(QLatin1String(VTXMainWindow::greenStatusStyle));
        chipLabelPending = false;
    }
}

void ChipPlugin::updateStatusBar(VTXCommunication::Error error)
{
    // Before createWidgets there is no host label to update.
    if (!hostWindow)
        return;
    // Any error turns the label red and sets chipLabelPending again, so the next NoError brings
    // back the green chip name. Repeated NoError reports leave the label as it is.
    if (error != VTXCommunication::NoError) {
        chipLabelPending = true;
        hostWindow->chipStatusLabel->setStyleSheet(QLatin1String(VTXMainWindow::redStatusStyle));
        hostWindow->chipStatusLabel->setText(QStringLiteral("Not identified"));
    } else if (chipLabelPending) {
        hostWindow->chipStatusLabel->setText(chipText(description_.chipName));
        hostWindow->chipStatusLabel->setStyleSheet(QLatin1String(VTXMainWindow::greenStatusStyle));
        chipLabelPending = false;
    }
}

void ChipPlugin::setTrace(VTXTrace *trace)
{
    // Only stored here; pluginTrace returns &globalTrace, not this pointer.
    hostTrace = trace;
}

VTXTrace *ChipPlugin::pluginTrace()
{
    return &globalTrace;
}

QStandardItemModel *ChipPlugin::pluginTraceModel()
{
    return traceBufferModel;
}

void ChipPlugin::reserved14(qint32)
{
}

void ChipPlugin::reserved15(qint32)
{
}
