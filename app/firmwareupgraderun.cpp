#include "firmwareupgraderun.h"

#include "vtxbootloader.h"
#include "vtxfirmwareupgrader.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QPainter>
#include <QProgressDialog>
#include <QThread>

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

FirmwareUpgradeRun::FirmwareUpgradeRun(QWidget *window, const QString &firmwareFile, int startAddress)
    : bootloader(std::make_unique<PicUSBBootloader>()),
      upgrader(std::make_unique<VTXFirmwareUpgrader>(bootloader.get())),
      progress(std::make_unique<UpgradeProgressDialog>(window))
{
    progress->setLabelText(tr("Updating Firmware..."));
    progress->setCancelButton(nullptr);
    progress->setRange(0, 100);
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setValue(0);
    progress->show();
    progress->setAutoClose(false);

    upgrader->firmwareFile = firmwareFile;
    upgrader->startAddress = startAddress;

    worker = std::make_unique<QThread>();
    upgrader->moveToThread(worker.get());
    worker->start(QThread::InheritPriority);

    // Both cross threads: queued into the GUI thread.
    UpgradeProgressDialog *dialog = progress.get();
    QObject::connect(upgrader.get(), &VTXFirmwareUpgrader::updateProgress, dialog, &QProgressDialog::setValue);
    QObject::connect(upgrader.get(), &VTXFirmwareUpgrader::updateFinished, dialog,
                     [dialog](int code) { dialog->finishUpgrade(code); });
}

FirmwareUpgradeRun::~FirmwareUpgradeRun()
{
    worker->requestInterruption();
    worker->quit();
    worker->wait();
    upgrader.reset();
    bootloader.reset();
    worker.reset();
    progress.reset();
}

int FirmwareUpgradeRun::exec()
{
    QMetaObject::invokeMethod(upgrader.get(), "upgradeSlot", Qt::QueuedConnection);
    progress->exec();
    return progress->resultCode;
}
