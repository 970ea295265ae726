#pragma once

#include <QObject>
#include <QString>

class VTXBootloader;

// Writes a raw firmware image into a board's flash through its bootloader, printing its progress
// to standard output. Runs in a worker thread of its own; progress and result are signals.
class VTXFirmwareUpgrader : public QObject
{
    Q_OBJECT

public:
    // Result of an upgrade.
    enum UpgradeResult {
        Success = 0,
        NoConnection = 1,
        EraseFailed = 2,
        ProgramFailed = 3,
        StartFailed = 4,
        CannotReadFile = 5,
        NoMemory = 6,
    };

    // Connection attempts, and the wait after each failed one.
    static constexpr int ConnectAttempts = 16;
    static constexpr int ConnectRetryMs = 1000;

    // The bootloader is not owned.
    explicit VTXFirmwareUpgrader(VTXBootloader *bootloader);
    ~VTXFirmwareUpgrader() override;

signals:
    void updateProgress(int progress);
    void updateFinished(int errorCode);

public slots:
    void upgradeSlot();
    int doUpgrade(QString filename, int address);

public:
    VTXBootloader *bootloader;
    QString firmwareFile;
    int startAddress;
    int resultCode;

private:
    int finish(int code);
};
