#include "mainwindowqm58x.h"

#include "chooseplugindialog.h"
#include "firmwareupgraderun.h"
#include "plugindialog.h"
#include "registermap.h"
#include "vtxaboutdialog.h"
#include "vtxcommunication.h"
#include "vtxfirmwareupgrader.h"
#include "vtxplugininterface.h"
#include "vtxtracedcommunication.h"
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
#include <QStringList>

namespace {

// Removed from a plugin's file name to give the window title.
QString pluginTitleSuffix()
{
    return QLatin1String("_plugin") + PluginHost::suffix();
}

QString reconnectText()
{
    return QStringLiteral("Please disconnect and reconnect your DemoBoard to re-establish communication!");
}

// An open window may be minimised or lost behind the main window, which fills a small screen:
// its menu entry brings it back in front, with the keyboard.
void bringToFront(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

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

class MainWindowQM58x::DeviceDetectorPause
{
public:
    explicit DeviceDetectorPause(MainWindowQM58x *window) : window(window)
    {
        QObject::disconnect(&window->deviceDetector, nullptr, nullptr, nullptr);
    }
    ~DeviceDetectorPause() { window->connectDeviceDetector(); }
    DeviceDetectorPause(const DeviceDetectorPause &) = delete;
    DeviceDetectorPause &operator=(const DeviceDetectorPause &) = delete;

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
      traceWindowComm(nullptr),
      pluginHost(pluginsDir),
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
    if (!choosePluginFile(name, &chosenFile))
        return;

    // A board that went while the user was choosing is not activated; its removal comes next.
    if (removalPending(devicePath, vendorId, productId))
        return;

    if (!chosenFile.isEmpty()) {
        activeVendorId = vendorId;
        activeProductId = productId;
        activatePlugin(chosenFile);
        chipDetectionAct->setEnabled(true);
        usbStatusLabel->setStyleSheet(QLatin1String(greenStatusStyle));
    } else {
        setCentralMessage(tr("Failed to load plugin ") + name);
        usbStatusLabel->setStyleSheet(QLatin1String(greenStatusStyle));
    }
}

bool MainWindowQM58x::choosePluginFile(const QString &name, QString *file)
{
    const QStringList candidates = pluginHost.candidates(name);
    if (!PluginHost::isChoiceName(name)) {
        *file = candidates.value(0);
        return true;
    }
    if (candidates.isEmpty()) {
        QMessageBox::critical(this, tr("Choose Plugin"), tr("New device detected, but no plugins have been installed."));
        setCentralMessage(tr("No plugins found."));
        usbStatusLabel->setStyleSheet(QLatin1String(greenStatusStyle));
        return false;
    }
    if (candidates.size() == 1) {
        *file = candidates.first();
    } else {
        ChoosePluginDialog dialog(candidates, *file, this);
        dialog.exec();
    }
    return true;
}

void MainWindowQM58x::handleDeviceRemoved(quint16 vendorId, quint16 productId)
{
    const QString name = deviceList.value(qMakePair(vendorId, productId));
    // Any "PluginDialog" device stands for whichever plugin was chosen.
    const bool unload = PluginHost::isChoiceName(name) || PluginHost::isFileOf(name, activePluginFile);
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
    VTXPluginInterface *plugin = pluginHost.load(file);
    if (pluginHost.state() == PluginHost::NotLoadable)
        return false; // the active plugin stays

    deleteActivePlugin();

    activePlugin = plugin;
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

    handOverToTraceWindow(buildRegisterMap());
    showActivePlugin(file);
}

bool MainWindowQM58x::buildRegisterMap()
{
    dropRegisterMap();

    registerMapWindow = activePlugin->registerMap();
    const bool hostBuilt = !registerMapWindow;
    if (hostBuilt) {
        const QString path = activePlugin->registerMapFile();
        try {
            registerMapWindow = new RegisterMap(this, pluginComm, path, nullptr);
        } catch (const QString &error) {
            registerMapWindow = nullptr;
            QMessageBox::warning(this, tr("Register Map"), error, QMessageBox::Ok);
            regMapAct->setEnabled(false);
        }
        // A map built while super-user mode is on starts with the mode's dock, as the one before.
        if (registerMapWindow && superUser)
            registerMapWindow->onModeChanged(true);
        if (registerMapWindow)
            activePlugin->setRegisterMap(registerMapWindow);
    }

    if (registerMapWindow) {
        connect(readoutAct, SIGNAL(triggered()), registerMapWindow, SLOT(readOnce()));
        regMapAct->setEnabled(true);
    }
    return hostBuilt && registerMapWindow;
}

void MainWindowQM58x::handOverToTraceWindow(bool hostBuiltMap)
{
    if (!pluginComm)
        return;
    // The plugin's object traces into the plugin's own trace core, which records nothing: the
    // window's accesses reach this program's trace buffer through an object of its own build.
    traceWindowComm = new VTXTracedCommunication(pluginComm);
    std::function<QList<quint8>()> addresses;
    // A map of the plugin's making is another deliverable's class: it cannot be asked.
    if (hostBuiltMap) {
        RegisterMap *map = registerMapWindow;
        addresses = [map] { return map->registerAddresses(); };
    }
    traceWindow->setDeviceAccess(traceWindowComm, addresses);
}

void MainWindowQM58x::showActivePlugin(const QString &file)
{
    QString title = file;
    title.remove(pluginTitleSuffix(), Qt::CaseSensitive);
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
    // Before anything of the plugin goes: the window must not keep a pointer into it. Its
    // player, too, finds no object then, also in the middle of a run.
    if (traceWindow)
        traceWindow->setDeviceAccess(nullptr, {});
    delete traceWindowComm;
    traceWindowComm = nullptr;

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
        usbStatusLabel->setStyleSheet(QLatin1String(greenStatusStyle));
        return;
    }
    usbStatusLabel->setStyleSheet(QLatin1String(redStatusStyle));
    showChipNotIdentified();
    autoUpdate(false);
}

void MainWindowQM58x::showChipNotIdentified()
{
    chipStatusLabel->setStyleSheet(QLatin1String(redStatusStyle));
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
        bringToFront(registerMapWindow);
}

void MainWindowQM58x::viewTraceWindow()
{
    bringToFront(traceWindow);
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

    {
        // The board leaves, comes back as its bootloader and again as the application: none of
        // it reaches the host until the upgrade is over.
        const DeviceDetectorPause pause(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        {
            FirmwareUpgradeRun run(this, fileName, startAddress);
            const int resultCode = run.exec();
            QApplication::restoreOverrideCursor();
            QMessageBox::information(this, tr("Firmware Upgrade"),
                                     upgradeResultText(resultCode) + QLatin1Char('\n') + reconnectText(),
                                     QMessageBox::Ok);
        }

        // The file name stays: the same plugin is not activated again before its board was removed.
        deleteActivePlugin();
        // Nothing identifies the chip any more.
        showChipNotIdentified();
    }

    createCentralMessageLabel();
    centralMessageLabel->setText(reconnectText());
}
