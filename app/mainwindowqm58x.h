#pragma once

#include "devicelist.h"
#include "pluginhost.h"
#include "vtxdevicedetector.h"
#include "vtxmainwindow.h"
#include "vtxtrace.h"

#include <QDir>
#include <QList>
#include <QString>

class QCloseEvent;
class QLabel;
class RegisterMap;
class VTXCommunication;
class VTXPluginInterface;
class VTXTracedCommunication;
class VTXTraceWindow;

// The program's main window: the framework window made into the host of the chip plugins. It
// watches the boards of the device list, activates the matching plugin when one is attached,
// builds the register map window on the plugin's communication object and unloads the plugin
// when its board goes. One plugin is active at a time.
class MainWindowQM58x : public VTXMainWindow, public VTXTraceModule
{
    Q_OBJECT

public:
    MainWindowQM58x();
    ~MainWindowQM58x() override;

    // The older bridge board, watched beside the boards of the device list.
    static constexpr quint16 bridgeBoardVendorId = 0x0547;
    static constexpr quint16 bridgeBoardProductId = 0x2131;

    // The first line of the upgrade's result message for an upgrade result code.
    static QString upgradeResultText(int resultCode);

    void updateStatusBar() override;

signals:
    // Declared for the plugins' communication objects; nothing emits it.
    void deviceNodeChanged();

public slots:
    void reset() override;
    void viewRegMap() override;
    void viewTraceWindow() override;
    void autoUpdate(bool on) override;
    void readoutRegisters() override;
    void onConnectionStateChangedApplication(bool connected);
    void upgradeFirmware() override;
    void usbDeviceAttached(QString devicePath, quint16 vendorID, quint16 productID);
    void usbDeviceRemoved(QString devicePath, quint16 vendorID, quint16 productID);
    void aboutPlugins();

protected:
    void setupPlugins();
    void createCentralMessageLabel();
    void setupDeviceDetection();
    bool loadPlugin(const QString &file);
    void activatePlugin(const QString &file);

    void closeEvent(QCloseEvent *event) override;

    QDir pluginsDir;
    VTXCommunication *pluginComm;
    RegisterMap *registerMapWindow;
    VTXTraceWindow *traceWindow;
    DeviceList deviceList;
    quint16 activeVendorId;
    quint16 activeProductId;
    VTXPluginInterface *activePlugin;
    QString activePluginFile;
    QLabel *centralMessageLabel;
    VTXDeviceDetector deviceDetector;

private:
    // A device arrival or removal waiting for the host to be free.
    struct DeviceEvent
    {
        QString path;
        quint16 vendorId;
        quint16 productId;
        bool arrived;
    };
    // Holds device events back while the host runs an activation or a modal dialog of its own;
    // they are handled, in order, once the outermost hold ends.
    class DeviceEventHold;
    // Keeps the detector's signals from the host for a scope; they reach it again on every way
    // out.
    class DeviceDetectorPause;

    void findPluginsDir();
    void handleDeviceAttached(const QString &devicePath, quint16 vendorId, quint16 productId);
    // The plugin file for a device list name: empty when there is none or the user chose none.
    // False when a choice found no plugin at all, which it has reported.
    bool choosePluginFile(const QString &name, QString *file);
    void handleDeviceRemoved(quint16 vendorId, quint16 productId);
    // Activates the first listed device still present, as a start-up does.
    void activatePresentDevice();
    void handlePendingDeviceEvents();
    bool removalPending(const QString &devicePath, quint16 vendorId, quint16 productId) const;
    // Drops the register map and the host's hold on the plugin's communication object, then
    // deletes the plugin.
    void deleteActivePlugin();
    // Takes the trace window's access to the plugin away, then disconnects and deletes the
    // register map.
    void dropRegisterMap();
    // Builds the register map of an activation on the plugin's communication object, unless the
    // plugin brings its own. True when the map is of the host's build.
    bool buildRegisterMap();
    // Gives the trace window and its player the plugin's communication object and, from a map of
    // the host's build, the register list of "Chip Status".
    void handOverToTraceWindow(bool hostBuiltMap);
    // The window title, the about dialog's plugin version and the firmware entry of the Help menu
    // for the plugin just activated from file.
    void showActivePlugin(const QString &file);
    void setCentralMessage(const QString &text);
    // The chip label as it stands with no plugin: "Not identified" on red.
    void showChipNotIdentified();
    void connectDeviceDetector();

    // What the trace window holds of the active plugin's communication object; owned.
    VTXTracedCommunication *traceWindowComm;
    // Works in pluginsDir.
    PluginHost pluginHost;
    QList<DeviceEvent> pendingDeviceEvents;
    int deviceEventHolds;
};
