#include "mainwindowqm58x.h"

#include "chooseplugindialog.h"
#include "plugindialog.h"
#include "registermap.h"
#include "vtxaboutdialog.h"
#include "vtxbootloader.h"
#include "vtxcommunication.h"
#include "vtxfirmwareupgrader.h"
#include "vtxplugininterface.h"
#include "vtxtracewindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QPluginLoader>
#include <QProgressDialog>
#include <QStringList>
#include <QThread>

namespace {

// The file name ending of the platform's plugin libraries.
const QLatin1String pluginSuffix(".so");
// Removed from a plugin's file name to give the window title.
const QLatin1String pluginTitleSuffix("_plugin.so");
// The device list's name for "let the user choose".
const QLatin1String pluginDialogName("PluginDialog");

const char *const greenStyle = "background-color: green";
const char *const redStyle = "background-color: red";

QString reconnectText()
{
    return QStringLiteral("Please disconnect and reconnect your DemoBoard to re-establish communication!");
}

// The progress dialog of an upgrade. It ends only through finishUpgrade: the worker may still be
// writing the flash, so Escape and close requests are refused until then, and it offers no close
// button. Window managers such as openbox put one in every title bar, so it has none: it is a
// plain panel with an edge of its own.
class UpgradeProgressDialog : public QProgressDialog
{
public:
    explicit UpgradeProgressDialog(QWidget *parent)
        : QProgressDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint)
    {
    }

    void finishUpgrade(int code)
    {
        finished = true;
        resultCode = code;
        done(code);
    }

    void done(int result) override
    {
        if (finished)
            QProgressDialog::done(result);
    }

    bool finished = false;
    int resultCode = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (!finished) {
            event->ignore();
            return;
        }
        QProgressDialog::closeEvent(event);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QProgressDialog::paintEvent(event);
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

class MainWindowQM58x::DeviceEventHold
{
public:
    explicit DeviceEventHold(MainWindowQM58x *window) : window(window) { ++window->deviceEventHolds; }
    ~DeviceEventHold()
    {
        --window->deviceEventHolds;
        window->handlePendingDeviceEvents();
    }
    DeviceEventHold(const DeviceEventHold &) = delete;
    DeviceEventHold &operator=(const DeviceEventHold &) = delete;

private:
    MainWindowQM58x *window;
};

MainWindowQM58x::MainWindowQM58x()
    : pluginComm(nullptr),
      registerMapWindow(nullptr),
      traceWindow(nullptr),
      activeVendorId(0),
      activeProductId(0),
      activePlugin(nullptr),
      centralMessageLabel(nullptr),
      deviceEventHolds(0)
{
    moduleName = QStringLiteral("QMxxx - MainWindow");

    setupPlugins();

    createCentralMessageLabel();
    centralMessageLabel->setText(deviceList.isEmpty() ? tr("Installation incomplete, No Plugins available!")
                                                      : tr("No supported device detected!"));

    traceWindow = new VTXTraceWindow(nullptr);
    traceWindow->setMaximumSize(800, 600);

    connect(firmwareAct, SIGNAL(triggered()), this, SLOT(upgradeFirmware()));

    // A board plugged in already is activated here, before the window shows.
    setupDeviceDetection();
    deviceDetector.addUsbDevice(bridgeBoardVendorId, bridgeBoardProductId);

    updateStatusBar();
    finishSplash();
}

MainWindowQM58x::~MainWindowQM58x()
{
    dropRegisterMap();
    delete traceWindow;
    traceWindow = nullptr;
    deleteActivePlugin();
}

// ---- plugins folder, message label, device detection ----

void MainWindowQM58x::setupPlugins()
{
    readVidPidList(deviceList);
    findPluginsDir();
}

void MainWindowQM58x::findPluginsDir()
{
    pluginsDir = QDir(QCoreApplication::applicationDirPath());
    // Without the subfolder the program's own folder is searched.
    pluginsDir.cd(QStringLiteral("plugins"));
}

void MainWindowQM58x::createCentralMessageLabel()
{
    QWidget *central = centralWidget();
    centralMessageLabel = new QLabel(central);
    QHBoxLayout *layout = new QHBoxLayout;
    layout->addWidget(centralMessageLabel);
    central->setLayout(layout);
    QFont font = centralMessageLabel->font();
    font.setPointSize(14);
    font.setBold(true);
    centralMessageLabel->setFont(font);
    centralMessageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

void MainWindowQM58x::setCentralMessage(const QString &text)
{
    if (centralMessageLabel)
        centralMessageLabel->setText(text);
}

void MainWindowQM58x::connectDeviceDetector()
{
    connect(&deviceDetector, SIGNAL(usbDeviceAttached(QString, quint16, quint16)), this,
            SLOT(usbDeviceAttached(QString, quint16, quint16)));
    connect(&deviceDetector, SIGNAL(usbDeviceRemoved(QString, quint16, quint16)), this,
            SLOT(usbDeviceRemoved(QString, quint16, quint16)));
}

void MainWindowQM58x::setupDeviceDetection()
{
    connectDeviceDetector();
    for (auto it = deviceList.constBegin(); it != deviceList.constEnd(); ++it)
        deviceDetector.addUsbDevice(it.key().first, it.key().second);
}

// ---- device events ----

void MainWindowQM58x::usbDeviceAttached(QString devicePath, quint16 vendorID, quint16 productID)
{
    pendingDeviceEvents.append({devicePath, vendorID, productID, true});
    handlePendingDeviceEvents();
}

void MainWindowQM58x::usbDeviceRemoved(QString devicePath, quint16 vendorID, quint16 productID)
{
    pendingDeviceEvents.append({devicePath, vendorID, productID, false});
    handlePendingDeviceEvents();
}

void MainWindowQM58x::handlePendingDeviceEvents()
{
    // An event that comes in while another is handled (inside a dialog's event loop) or while a
    // dialog of the host is open waits for its turn: handling it at once could delete the plugin
    // that the interrupted code is still using.
    if (deviceEventHolds > 0)
        return;
    ++deviceEventHolds;
    while (!pendingDeviceEvents.isEmpty()) {
        const DeviceEvent event = pendingDeviceEvents.takeFirst();
        if (event.arrived)
            handleDeviceAttached(event.path, event.vendorId, event.productId);
        else
            handleDeviceRemoved(event.vendorId, event.productId);
    }
    --deviceEventHolds;
}

bool MainWindowQM58x::removalPending(const QString &devicePath, quint16 vendorId, quint16 productId) const
{
    for (const DeviceEvent &event : pendingDeviceEvents) {
        if (!event.arrived && event.path == devicePath && event.vendorId == vendorId && event.productId == productId)
            return true;
    }
    return false;
}

void MainWindowQM58x::handleDeviceAttached(const QString &devicePath, quint16 vendorId, quint16 productId)
{
    const QString name = deviceList.value(qMakePair(vendorId, productId));

    if (activePlugin) {
        qDebug().noquote() << QStringLiteral("usbDeviceAttached: vendor id 0x%1, product id 0x%2: plugin loaded, returning")
                                  .arg(vendorId, 4, 16, QLatin1Char('0'))
                                  .arg(productId, 4, 16, QLatin1Char('0'));
        return;
    }
    if (deviceList.isEmpty())
        return;

    findPluginsDir();

    QString chosenFile;
    if (name.compare(pluginDialogName, Qt::CaseInsensitive) == 0) {
        QStringList candidates;
        const QStringList files = pluginsDir.entryList(QDir::Files);
        for (const QString &fileName : files) {
            // The loader is never unloaded: the library and its bare root object stay.
            QPluginLoader loader(pluginsDir.absoluteFilePath(fileName));
            QObject *root = loader.instance();
            if (globalTrace.maxTraceLevel >= 0)
                globalTrace.trace(0, loader.errorString());
            if (qobject_cast<VTXPluginInterface *>(root))
                candidates << fileName;
        }
        if (candidates.isEmpty()) {
            QMessageBox::critical(this, tr("Choose Plugin"), tr("New device detected, but no plugins have been installed."));
            setCentralMessage(tr("No plugins found."));
            usbStatusLabel->setStyleSheet(QLatin1String(greenStyle));
            return;
        }
        if (candidates.size() == 1) {
            chosenFile = candidates.first();
        } else {
            ChoosePluginDialog dialog(candidates, chosenFile, this);
            dialog.exec();
        }
    } else {
        // Only names from the folder's own listing become paths.
        const QString wanted = name + pluginSuffix;
        const QStringList files = pluginsDir.entryList(QDir::Files);
        for (const QString &fileName : files) {
            if (fileName.compare(wanted, Qt::CaseInsensitive) == 0) {
                chosenFile = fileName;
                break;
            }
        }
    }

    // A board that went while the user was choosing is not activated; its removal comes next.
    if (removalPending(devicePath, vendorId, productId))
        return;

    if (!chosenFile.isEmpty()) {
        activeVendorId = vendorId;
        activeProductId = productId;
        activatePlugin(chosenFile);
        chipDetectionAct->setEnabled(true);
        usbStatusLabel->setStyleSheet(QLatin1String(greenStyle));
    } else {
        setCentralMessage(tr("Failed to load plugin ") + name);
        usbStatusLabel->setStyleSheet(QLatin1String(greenStyle));
    }
}

void MainWindowQM58x::handleDeviceRemoved(quint16 vendorId, quint16 productId)
{
    const QString name = deviceList.value(qMakePair(vendorId, productId));
    // Any "PluginDialog" device stands for whichever plugin was chosen.
    const bool unload = name.compare(pluginDialogName, Qt::CaseInsensitive) == 0
        || (name + pluginSuffix).compare(activePluginFile, Qt::CaseInsensitive) == 0;
    if (!unload)
        return;

    deleteActivePlugin();
    activePluginFile.clear();

    if (!centralMessageLabel)
        createCentralMessageLabel();
    centralMessageLabel->setText(tr("No supported device detected!"));

    updateStatusBar();
    chipDetectionAct->setEnabled(false);

    // Both boards of a kit carry the same ids: the one still plugged in is taken up again.
    activatePresentDevice();
}

void MainWindowQM58x::activatePresentDevice()
{
    // As at start-up: the listed devices present, in the list's order, until one is active.
    for (auto it = deviceList.constBegin(); it != deviceList.constEnd(); ++it) {
        const quint16 vendorId = it.key().first;
        const quint16 productId = it.key().second;
        const QStringList paths = deviceDetector.findUsbDevices(vendorId, productId);
        for (const QString &found : paths) {
            const QString path = found.toLower();
            if (removalPending(path, vendorId, productId))
                continue;
            handleDeviceAttached(path, vendorId, productId);
            if (activePlugin)
                return;
        }
    }
}

// ---- plugin activation ----

bool MainWindowQM58x::loadPlugin(const QString &file)
{
    QPluginLoader loader(pluginsDir.absoluteFilePath(file));
    QObject *root = loader.instance();
    if (!root)
        return false;

    deleteActivePlugin();

    activePlugin = qobject_cast<VTXPluginInterface *>(root);
    if (!activePlugin)
        return false;
    activePluginFile = file;
    return true;
}

void MainWindowQM58x::activatePlugin(const QString &file)
{
    // The plugin just upgraded stays off until its board has been seen leaving.
    if (file == activePluginFile)
        return;

    if (!loadPlugin(file)) {
        setCentralMessage(tr("Loading plugin %1 failed (incompatible plugin).").arg(file));
        return;
    }

    delete centralMessageLabel;
    centralMessageLabel = nullptr;
    delete centralWidget()->layout();

    helpMenu->removeAction(firmwareAct);

    activePlugin->setupCommunication(activeVendorId, activeProductId);
    activePlugin->createWidgets(this);
    activePlugin->setTrace(&globalTrace);
    pluginComm = activePlugin->communication();

    updateStatusBar();

    // The object belongs to the plugin: connected by signature text only.
    connect(pluginComm, SIGNAL(connectionChanged(bool)), this, SLOT(onConnectionStateChangedApplication(bool)));
    connect(this, SIGNAL(deviceNodeChanged()), pluginComm, SLOT(deviceNodeChanged()));

    dropRegisterMap();

    registerMapWindow = activePlugin->registerMap();
    if (!registerMapWindow) {
        const QString path = activePlugin->registerMapFile();
        try {
            registerMapWindow = new RegisterMap(this, pluginComm, path, nullptr);
        } catch (const QString &error) {
            registerMapWindow = nullptr;
            QMessageBox::warning(this, tr("Register Map"), error, QMessageBox::Ok);
            regMapAct->setEnabled(false);
        }
        if (registerMapWindow)
            activePlugin->setRegisterMap(registerMapWindow);
    }

    if (registerMapWindow) {
        connect(readoutAct, SIGNAL(triggered()), registerMapWindow, SLOT(readOnce()));
        regMapAct->setEnabled(true);
    }

    QString title = file;
    title.remove(pluginTitleSuffix, Qt::CaseSensitive);
    setWindowTitle(title + QLatin1String(" Evaluation Suite"));

    const QStringList info = activePlugin->pluginInfo();
    for (const QString &entry : info) {
        if (entry.contains(QLatin1String("Version"), Qt::CaseInsensitive)) {
            aboutDialog->ui.pluginVersionLabel->setText(QStringLiteral("Plugin ") + entry);
            break;
        }
    }

    QString firmwareFile;
    QString bootloaderKind;
    int startAddress = 0;
    if (activePlugin->firmwareInfo(firmwareFile, bootloaderKind, startAddress))
        helpMenu->addAction(firmwareAct);
}

void MainWindowQM58x::dropRegisterMap()
{
    if (!registerMapWindow)
        return;
    registerMapWindow->disconnect();
    delete registerMapWindow;
    registerMapWindow = nullptr;
}

void MainWindowQM58x::deleteActivePlugin()
{
    dropRegisterMap();
    if (pluginComm) {
        // The plugin's destructor disconnects the object: nothing of the host may run then.
        QObject::disconnect(pluginComm, nullptr, this, nullptr);
        QObject::disconnect(this, nullptr, pluginComm, nullptr);
    }
    pluginComm = nullptr;
    delete activePlugin;
    activePlugin = nullptr;
}

// ---- status bar, views, close ----

void MainWindowQM58x::updateStatusBar()
{
    if (activePlugin) {
        // The chip label belongs to the plugin now.
        usbStatusLabel->setStyleSheet(QLatin1String(greenStyle));
        return;
    }
    usbStatusLabel->setStyleSheet(QLatin1String(redStyle));
    showChipNotIdentified();
    autoUpdate(false);
}

void MainWindowQM58x::showChipNotIdentified()
{
    chipStatusLabel->setStyleSheet(QLatin1String(redStyle));
    chipStatusLabel->setText(QStringLiteral("Not identified"));
}

void MainWindowQM58x::onConnectionStateChangedApplication(bool connected)
{
    Q_UNUSED(connected);
    updateStatusBar();
}

void MainWindowQM58x::reset()
{
}

void MainWindowQM58x::readoutRegisters()
{
    // The Readout action reaches the register map directly.
}

void MainWindowQM58x::autoUpdate(bool on)
{
    // There is no automatic update in this program.
    Q_UNUSED(on);
}

void MainWindowQM58x::viewRegMap()
{
    if (registerMapWindow)
        registerMapWindow->show();
}

void MainWindowQM58x::viewTraceWindow()
{
    traceWindow->show();
}

void MainWindowQM58x::aboutPlugins()
{
    const DeviceEventHold hold(this);
    PluginDialog dialog(pluginsDir.path(), this);
    dialog.exec();
}

void MainWindowQM58x::closeEvent(QCloseEvent *event)
{
    if (registerMapWindow)
        registerMapWindow->saveAndClose();
    traceWindow->close();
    writeSettings();
    event->accept();
}

// ---- firmware upgrade ----

QString MainWindowQM58x::upgradeResultText(int resultCode)
{
    switch (resultCode) {
    case VTXFirmwareUpgrader::Success:
        return tr("Successfully downloaded firmware!");
    case VTXFirmwareUpgrader::NoConnection:
        return tr("Can't establish connection to bootloader");
    case VTXFirmwareUpgrader::EraseFailed:
        return tr("Can't erase flash memory");
    case VTXFirmwareUpgrader::ProgramFailed:
        return tr("Can't program flash memory");
    case VTXFirmwareUpgrader::StartFailed:
        return tr("Can't start programmed application");
    case VTXFirmwareUpgrader::CannotReadFile:
        return tr("Can't read firmware");
    case VTXFirmwareUpgrader::NoMemory:
        return tr("Not enough memory!");
    default:
        return tr("Failed with error code ") + QString::number(resultCode);
    }
}

void MainWindowQM58x::upgradeFirmware()
{
    QString fileName;
    {
        const DeviceEventHold hold(this);
        fileName = QFileDialog::getOpenFileName(this, tr("Open Firmware File"), QDir::currentPath(),
                                                tr("Firmware Files (*.bin)"));
    }
    // Events that came in meanwhile have been handled: the plugin may be gone.
    if (fileName.isEmpty() || !activePlugin)
        return;

    QString pluginFirmwareFile;
    QString bootloaderKind;
    int startAddress = 0;
    if (!activePlugin->firmwareInfo(pluginFirmwareFile, bootloaderKind, startAddress)) {
        const DeviceEventHold hold(this);
        QMessageBox::warning(this, tr("Firmware Upgrade"), tr("Plugin does not provide Firmware Upgrade mechanism."),
                             QMessageBox::Ok);
        return;
    }

    activePlugin->enterBootloader();

    // The board leaves, comes back as its bootloader and again as the application: none of it
    // reaches the host until the upgrade is over.
    QObject::disconnect(&deviceDetector, nullptr, nullptr, nullptr);

    QApplication::setOverrideCursor(Qt::WaitCursor);

    PicUSBBootloader *bootloader = new PicUSBBootloader;
    VTXFirmwareUpgrader *upgrader = new VTXFirmwareUpgrader(bootloader);

    UpgradeProgressDialog *progress = new UpgradeProgressDialog(this);
    progress->setLabelText(tr("Updating Firmware..."));
    progress->setCancelButton(nullptr);
    progress->setRange(0, 100);
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setValue(0);
    progress->show();
    progress->setAutoClose(false);

    upgrader->firmwareFile = fileName;
    upgrader->startAddress = startAddress;

    QThread *worker = new QThread;
    upgrader->moveToThread(worker);
    worker->start(QThread::InheritPriority);

    // Both cross threads: queued into the GUI thread.
    connect(upgrader, &VTXFirmwareUpgrader::updateProgress, progress, &QProgressDialog::setValue);
    connect(upgrader, &VTXFirmwareUpgrader::updateFinished, progress,
            [progress](int code) { progress->finishUpgrade(code); });

    QMetaObject::invokeMethod(upgrader, "upgradeSlot", Qt::QueuedConnection);

    progress->exec();

    const int resultCode = progress->resultCode;
    QApplication::restoreOverrideCursor();

    QMessageBox::information(this, tr("Firmware Upgrade"),
                             upgradeResultText(resultCode) + QLatin1Char('\n') + reconnectText(), QMessageBox::Ok);

    worker->requestInterruption();
    worker->quit();
    worker->wait();
    delete upgrader;
    delete bootloader;
    delete worker;
    delete progress;

    // The file name stays: the same plugin is not activated again before its board was removed.
    deleteActivePlugin();
    // Nothing identifies the chip any more.
    showChipNotIdentified();

    connectDeviceDetector();

    createCentralMessageLabel();
    centralMessageLabel->setText(reconnectText());
}
