#pragma once

#include <QString>
#include <QStringList>
#include <QtPlugin>

class QStandardItemModel;
class RegisterMap;
class VTXCommunication;
class VTXMainWindow;
class VTXTrace;

// The contract between the main program and a chip plugin's root object. Host and plugins are
// separate deliverables built from this one declaration: the order of the virtual operations below
// is the binary interface and must never change. The host deletes the root object through the
// virtual destructor to unload a plugin; the library itself stays loaded.
class VTXPluginInterface
{
public:
    virtual ~VTXPluginInterface() {}

    // The ids of the attached board that caused the activation; the plugin builds and connects
    // its communication object for them.
    virtual void setupCommunication(quint16 vendorId, quint16 productId) = 0;
    // The plugin's file name, one entry per tab, then its version entry ("Version ...").
    virtual QStringList pluginInfo() = 0;
    virtual int reserved3() = 0;
    // The object made by setupCommunication; owned by the plugin.
    virtual VTXCommunication *communication() = 0;
    // The chip's register description, relative to the current folder.
    virtual QString registerMapFile() = 0;
    // A register map the host built on communication(); not owned by the plugin.
    virtual void setRegisterMap(RegisterMap *map) = 0;
    // A map of the plugin's own making; null makes the host build one from registerMapFile().
    virtual RegisterMap *registerMap() { return nullptr; }
    // True when the plugin offers a firmware upgrade, starting at startAddress.
    virtual bool firmwareInfo(QString &file, QString &bootloaderKind, int &startAddress) = 0;
    // Sends the board into its bootloader and disconnects from it.
    virtual bool enterBootloader() = 0;
    // Builds the plugin's widgets into a layout on the host's central widget, which is empty
    // and has no layout, and writes the host's chip status label.
    virtual void createWidgets(VTXMainWindow *host) = 0;
    // The main program's trace object; not owned.
    virtual void setTrace(VTXTrace *trace) = 0;
    virtual VTXTrace *pluginTrace() = 0;
    virtual QStandardItemModel *pluginTraceModel() = 0;
    virtual void reserved14(qint32 value) = 0;
    virtual void reserved15(qint32 value) = 0;
};

// The interface identifier: host and every plugin carry this same string, a plugin built with any
// other one is incompatible. Root classes name it in Q_PLUGIN_METADATA(IID ...) and list the
// interface with Q_INTERFACES(VTXPluginInterface).
#define VTXPluginInterface_iid "com.vantorix.VTXPluginInterface/2.1"

Q_DECLARE_INTERFACE(VTXPluginInterface, VTXPluginInterface_iid)
