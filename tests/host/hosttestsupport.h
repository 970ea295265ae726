#pragma once

#include "modalcloser.h"

#include "clock.h"
#include "devices/deviceeventsource.h"
#include "hid/hidbackend.h"
#include "mainwindowqm58x.h"
#include "simkit/simboards.h"
#include "simkit/simbootloader.h"
#include "simkit/simkit.h"
#include "vtxtrace.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVariant>
#include <QtTest>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// The host window with its members in reach.
class TestWindow : public MainWindowQM58x
{
public:
    using MainWindowQM58x::aboutDialog;
    using MainWindowQM58x::activePlugin;
    using MainWindowQM58x::activePluginFile;
    using MainWindowQM58x::activeProductId;
    using MainWindowQM58x::activeVendorId;
    using MainWindowQM58x::centralMessageLabel;
    using MainWindowQM58x::chipDetectionAct;
    using MainWindowQM58x::deviceDetector;
    using MainWindowQM58x::deviceList;
    using MainWindowQM58x::firmwareAct;
    using MainWindowQM58x::helpMenu;
    using MainWindowQM58x::pluginComm;
    using MainWindowQM58x::pluginsDir;
    using MainWindowQM58x::readoutAct;
    using MainWindowQM58x::regMapAct;
    using MainWindowQM58x::registerMapWindow;
    using MainWindowQM58x::superUserAct;
    using MainWindowQM58x::traceWindow;
    using MainWindowQM58x::usbStatusLabel;
};

// The calls the fixture plugins recorded (and the tests' own marks), in order, without the
// constructions, which depend on the root objects earlier tests left behind.
inline QStringList hostCalls()
{
    QStringList calls;
    for (const QString &call : qApp->property("fixtureCalls").toStringList())
        if (!call.endsWith(QLatin1String(": constructed")))
            calls << call;
    return calls;
}

inline int constructions(const QString &plugin)
{
    return int(qApp->property("fixtureCalls").toStringList().count(plugin + QLatin1String(": constructed")));
}

inline void clearCalls()
{
    qApp->setProperty("fixtureCalls", QStringList());
}

inline void markCall(const QString &mark)
{
    QStringList calls = qApp->property("fixtureCalls").toStringList();
    calls << mark;
    qApp->setProperty("fixtureCalls", calls);
}

inline quintptr fixtureAddress(const char *plugin, const char *what)
{
    return qApp->property(QByteArray(plugin) + '.' + what).value<quintptr>();
}

// Lets the simulated kit's device events reach the host.
inline void pump()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Lets the window system's events in until the condition holds; the test's time-out is the
// only bound.
inline void waitUntil(const std::function<bool()> &condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// One listed device: its simulated board and its device list entry.
struct ListedDevice
{
    quint16 productId;
    QString plugin;
};

// The working folder, settings, clock and simulated kit of a host test; the clock and the kit are
// in force while the environment exists.
class HostTestEnvironment
{
public:
    bool setUp()
    {
        if (!work.isValid() || !config.isValid())
            return false;
        // Before the first QSettings: every setting lands in the temporary folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QDir::setCurrent(work.path());
        initTrace();
        return true;
    }

    // Before each test: no boards, the default bootloader, no recorded calls, no device list.
    void reset()
    {
        kit.reset();
        platform::setSimBootloaderFactory({});
        clearCalls();
        QFile::remove(QStringLiteral("usb_vid_pid_list.xml"));
    }

    void writeDeviceList(const QList<ListedDevice> &devices)
    {
        QFile file(QStringLiteral("usb_vid_pid_list.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        QTextStream out(&file);
        out << "<usb_vid_pid_list><Vendor><Vid>" << QString::number(vendorId(), 16) << "</Vid>";
        for (const ListedDevice &d : devices)
            out << "<Device><Pid>" << QString::number(d.productId, 16) << "</Pid><Plugin>" << d.plugin
                << "</Plugin></Device>";
        out << "</Vendor></usb_vid_pid_list>";
    }

    static quint16 vendorId() { return platform::simBoardVendorId(); }

    // A board answering the register protocol only, with the boards' vendor id.
    int attachPlain(quint16 productId)
    {
        return kit.attach(QStringLiteral("board:%1:%2")
                              .arg(vendorId(), 4, 16, QLatin1Char('0'))
                              .arg(productId, 4, 16, QLatin1Char('0'))
                              .toStdString());
    }

    // The path the detector reports for a board.
    QString usbPath(int id) const
    {
        auto board = kit.board(id);
        return QString::fromStdString(platform::deviceInterfacePath(platform::DeviceClass::UsbDevice,
                                                                    board->vendorId(), board->productId(),
                                                                    kit.path(id)))
            .toLower();
    }

    // The present board with this product id, or 0.
    int boardWith(quint16 productId)
    {
        for (const platform::HidInterfaceInfo &info : kit.enumerate()) {
            if (info.productId != productId)
                continue;
            for (int id : kit.boardIds())
                if (kit.path(id) == info.path)
                    return id;
        }
        return 0;
    }

    QTemporaryDir work;
    QTemporaryDir config;
    platform::ManualClock clock;
    platform::SimKit kit;
    platform::ScopedClock clockInstalled{&clock};
    platform::ScopedHidBackend backendInstalled{&kit};
};

// Register reads (02 rr) sent to one board in the kit's log.
inline int registerReads(const platform::SimKit &kit, int board)
{
    int n = 0;
    for (const platform::SimLogEntry &e : kit.log())
        n += e.board == board && e.pipe == platform::SimLogEntry::InterruptOut && e.data.size() > 1 && e.data[1] == 0x02;
    return n;
}

// Picks the file in a file dialog and accepts it; false for any other widget.
inline bool chooseFile(QWidget *widget, const QString &file)
{
    QFileDialog *dialog = qobject_cast<QFileDialog *>(widget);
    if (!dialog)
        return false;
    // selectFile leaves a file name box that has the focus as it is.
    if (QWidget *focus = dialog->focusWidget())
        focus->clearFocus();
    dialog->selectFile(file);
    static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept, protected there
    return true;
}

// The simulated bootloader, holding its first packet back until the test lets it through.
class GatedBootloader : public platform::SimBootloader
{
public:
    using SimBootloader::SimBootloader;

    void open()
    {
        std::lock_guard<std::mutex> lock(gate);
        opened = true;
        changed.notify_all();
    }

protected:
    bool handleOutputReport(const uint8_t *report, size_t length) override
    {
        {
            // The test opens the gate once it has seen the dialog, however long that takes.
            std::unique_lock<std::mutex> lock(gate);
            changed.wait(lock, [this]() { return opened; });
        }
        return SimBootloader::handleOutputReport(report, length);
    }

private:
    std::mutex gate;
    std::condition_variable changed;
    bool opened = false;
};
