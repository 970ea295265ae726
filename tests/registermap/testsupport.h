#pragma once

#include "clock.h"
#include "simkit/simkit.h"
#include "usbhidcommunication.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace testsupport {

// Writes a fixture file into dir.
inline bool writeFile(const QString &dir, const QString &name, const QByteArray &text)
{
    QFile file(dir + QLatin1Char('/') + name);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A plugin-style communication object (full product id) for a simulated board that does not
// number its reports.
inline std::unique_ptr<USBHIDCommunication> simulatedCommunication(int productId)
{
    auto comm = std::make_unique<USBHIDCommunication>(productId);
    configureBoardConnection(comm.get(), quint16(BoardVendorId), quint16(productId));
    return comm;
}

// The register reports sent to the boards, in order: "R5" reads register 5, "W5=1f" writes 0x1f.
inline QStringList registerTraffic(const platform::SimKit &kit)
{
    QStringList ops;
    for (const platform::SimLogEntry &e : kit.log()) {
        if (e.pipe != platform::SimLogEntry::InterruptOut || e.data.size() < 4)
            continue;
        if (e.data[1] == 0x02)
            ops << QStringLiteral("R%1").arg(int(e.data[2]));
        else if (e.data[1] == 0x01)
            ops << QStringLiteral("W%1=%2").arg(int(e.data[2])).arg(int(e.data[3]), 2, 16, QLatin1Char('0'));
    }
    return ops;
}

inline QStringList writesOnly(const QStringList &ops)
{
    QStringList writes;
    for (const QString &op : ops)
        if (op.startsWith(QLatin1Char('W')))
            writes << op;
    return writes;
}

// Settings of a test run go to a folder of its own; called from the test's initMain.
inline void isolateSettings()
{
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
}

// What the map tests share: the manual clock and the simulated kit as the HID backend, in force
// while the bench exists, a scratch folder as the current folder (the map reads its description
// from there), and a board whose read-only bits match the fixtures' (register 1 bits 7:6,
// register 14 all), opened through a plugin-style communication object.
struct MapBench
{
    platform::ManualClock manual;
    platform::SimKit kit;
    platform::ScopedClock clockInstalled{&manual};
    platform::ScopedHidBackend backendInstalled{&kit};
    std::shared_ptr<platform::SimBoard> board;
    std::unique_ptr<USBHIDCommunication> comm;
    QTemporaryDir dir;
    QString previousDir;

    bool enterBench()
    {
        previousDir = QDir::currentPath();
        return dir.isValid() && QDir::setCurrent(dir.path());
    }
    void leaveBench() { QDir::setCurrent(previousDir); }
    bool attachBoard()
    {
        auto fixtureBoard = std::make_shared<platform::SimBoard>(uint16_t(BoardVendorId), uint16_t(0xC446));
        fixtureBoard->setReadOnlyMask(1, 0xC0);
        fixtureBoard->setReadOnlyMask(14, 0xFF);
        return attachBoard(fixtureBoard, 0xC446);
    }
    // The given board alone on the kit, opened through a plugin-style communication object for
    // productId.
    bool attachBoard(std::shared_ptr<platform::SimBoard> onKit, int productId)
    {
        kit.reset();
        board = std::move(onKit);
        if (kit.attach(board) <= 0)
            return false;
        comm = simulatedCommunication(productId);
        const bool connected = comm->connectDevice() == 0;
        kit.clearLog();
        return connected;
    }
    void detachBoard()
    {
        comm->disconnectDevice();
        comm.reset();
    }
};

} // namespace testsupport
