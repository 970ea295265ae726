#pragma once

#include "vtxcommunication.h"
#include "vtxplugininterface.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QGridLayout;
class QLabel;
class QTabWidget;
class ReceiverTab;
class TransmitterTab;
class USBHIDCommunication;
struct ReceiverTabDescription;
struct TransmitterTabDescription;

// What a chip plugin brings of its own to the root object all chip plugins share.
struct ChipPluginDescription
{
    const char *chipName;       // "QM583": chip label, window title, firmware image
    const char *pluginBaseName; // "QM583_plugin": file name, register description
    const char *version;        // "Version 3.0.2"
    const ReceiverTabDescription &(*receiverTab)();
    const TransmitterTabDescription &(*transmitterTab)();
};

// The root object of a chip plugin: owns the plugin's communication object, builds the receiver
// and transmitter tabs and the banner into the host window, and keeps the host's chip label.
class ChipPlugin : public QObject, public VTXPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(VTXPluginInterface)

public:
    explicit ChipPlugin(const ChipPluginDescription &description);
    ~ChipPlugin() override;

    void setupCommunication(quint16 vendorId, quint16 productId) override;
    QStringList pluginInfo() override;
    int reserved3() override;
    VTXCommunication *communication() override;
    QString registerMapFile() override;
    void setRegisterMap(RegisterMap *map) override;
    bool firmwareInfo(QString &file, QString &bootloaderKind, int &startAddress) override;
    bool enterBootloader() override;
    void createWidgets(VTXMainWindow *host) override;
    void setTrace(VTXTrace *trace) override;
    VTXTrace *pluginTrace() override;
    QStandardItemModel *pluginTraceModel() override;
    void reserved14(qint32 value) override;
    void reserved15(qint32 value) override;

    // The register description and the firmware image for an executable in applicationDir: a
    // build folder named Debug or Release (any case) looks in the source tree.
    static QString registerMapPath(const QString &applicationDir, const QString &pluginBaseName);
    static QString firmwarePath(const QString &applicationDir, const QString &chipName);

public slots:
    void updateStatusBar(VTXCommunication::Error error);

public:
    quint16 boardVendorId;
    quint16 boardProductId;
    USBHIDCommunication *comm;
    VTXMainWindow *hostWindow;
    QGridLayout *gridLayout;
    RegisterMap *regMap;
    VTXTrace *hostTrace;
    QTabWidget *tabWidget;
    bool chipLabelPending;
    ReceiverTab *receiverTab;
    TransmitterTab *transmitterTab;
    // Kept here: the receiver form has a QLabel named "label" of its own, so the banner is never
    // looked up by name.
    QLabel *banner;

private:
    // Translated in the context of the concrete root class.
    QString chipText(const char *text) const;
    void showChipName();

    const ChipPluginDescription &description_;
};
