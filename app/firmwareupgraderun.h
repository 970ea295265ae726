#pragma once

#include <QCoreApplication>
#include <QString>

#include <memory>

class PicUSBBootloader;
class QThread;
class QWidget;
class UpgradeProgressDialog;
class VTXFirmwareUpgrader;

// One firmware upgrade of the host window: the bootloader client, the upgrader on it in a worker
// thread of its own, and the modal progress dialog on the window. They are made together and go
// together: the worker is stopped and joined before anything it runs is deleted.
class FirmwareUpgradeRun
{
    Q_DECLARE_TR_FUNCTIONS(FirmwareUpgradeRun)

public:
    // Everything is made and the worker waits; nothing is sent before exec.
    FirmwareUpgradeRun(QWidget *window, const QString &firmwareFile, int startAddress);
    ~FirmwareUpgradeRun();
    FirmwareUpgradeRun(const FirmwareUpgradeRun &) = delete;
    FirmwareUpgradeRun &operator=(const FirmwareUpgradeRun &) = delete;

    // Runs the upgrade in the worker behind the modal progress dialog until it ends; its
    // UpgradeResult.
    int exec();

private:
    std::unique_ptr<PicUSBBootloader> bootloader;
    std::unique_ptr<VTXFirmwareUpgrader> upgrader;
    std::unique_ptr<UpgradeProgressDialog> progress;
    std::unique_ptr<QThread> worker;
};
