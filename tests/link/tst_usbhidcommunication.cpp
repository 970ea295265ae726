/*
 * Tests USBHIDCommunication against a SimKit board installed as the HID backend, with a
 * ManualClock installed as the clock, so time-outs and waits pass in simulated milliseconds. Both
 * stay installed for the life of the test object, and init resets the kit and attaches one board
 * before each test function. Tests set connection properties, connect, run register accesses or
 * text report commands, and then check result codes, register values, the kit's transfer log and
 * the elapsed clock time. The cases cover default and derived properties, report layout on both
 * pipes, late and mute boards, nodes that refuse the open, open and close rules, and parsing of
 * the command strings.
 */
#include "chiddevice.h"
#include "clock.h"
#include "devices/simdevicesource.h"
#include "hid/hidnodeaccess.h"
#include "simkit/simkit.h"
#include "usbhidcommunication.h"
#include "hid/hidbackend.h"

#include <QtTest>

using namespace platform;

namespace {

// Unlike the defaults checked in constructors (ids 1 and 2, control pipe), both report ids are 0
// here and only the pipe varies.
HidConnectionProperties boardProperties(int mode)
{
    HidConnectionProperties p;
    p.productId = 0xC446;
    p.vendorId = BoardVendorId;
    p.inputReportId = 0;
    p.outputReportId = 0;
    p.readCommand = 2;
    p.writeCommand = 1;
    p.transferMode = mode;
    return p;
}

// Expected report: the given leading bytes, then zeros up to length; head({0x00, 0x02, 0x07}) is
// 00 02 07 followed by 62 zeros.
std::vector<uint8_t> head(std::initializer_list<uint8_t> bytes, size_t length = 65)
{
    std::vector<uint8_t> r(length, 0);
    std::copy(bytes.begin(), bytes.end(), r.begin());
    return r;
}

} // namespace

class TestUSBHIDCommunication : public QObject
{
    Q_OBJECT

    ManualClock manual;
    // Declared before the scoped installer that refers to it, so it is built first and destroyed
    // last.
    SimKit kit;
    ScopedClock clockInstalled{&manual};
    ScopedHidBackend backendInstalled{&kit};
    // Kit id of the attached board; attach gives a positive id on success.
    int board = 0;

private slots:
    void init()
    {
        kit.reset();
        // The descriptor is the vendor id in hex and product c446, so this board matches the
        // default properties.
        board = kit.attach("board:" + QString::number(BoardVendorId, 16).toStdString() + ":c446");
        QVERIFY(board > 0);
    }

    void constructors()
    {
        USBHIDCommunication main;
        HidConnectionProperties p{};
        main.getConnectionProperties(&p);
        QCOMPARE(p.productId, 0xC446);
        QCOMPARE(p.vendorId, BoardVendorId);
        QCOMPARE(int(p.inputReportId), 1);
        QCOMPARE(int(p.outputReportId), 2);
        QCOMPARE(int(p.readCommand), 2);
        QCOMPARE(int(p.writeCommand), 1);
        QCOMPARE(p.transferMode, int(HidConnectionProperties::ControlTransfer));
        // The default id is the low byte of the product id.
        QCOMPARE(int(main.deviceId), 0x46);
        QVERIFY(!main.device);

        // From 0x1234A the low byte 0x4A becomes both deviceId and the low byte of the product id,
        // giving 0xC44A; the report ids keep their defaults.
        USBHIDCommunication plugin(0x1234A);
        plugin.getConnectionProperties(&p);
        QCOMPARE(int(plugin.deviceId), 0x4A);
        QCOMPARE(p.productId, 0xC44A);
        QCOMPARE(int(p.outputReportId), 2);
    }

    void reportsOnTheWire_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("outPipe");
        QTest::addColumn<int>("inPipe");
        QTest::newRow("interrupt") << int(HidConnectionProperties::InterruptTransfer)
                                   << int(SimLogEntry::InterruptOut) << int(SimLogEntry::InterruptIn);
        QTest::newRow("control") << int(HidConnectionProperties::ControlTransfer) << int(SimLogEntry::ControlOut)
                                 << int(SimLogEntry::ControlIn);
    }
    void reportsOnTheWire()
    {
        QFETCH(int, mode);
        QFETCH(int, outPipe);
        QFETCH(int, inPipe);
        kit.board(board)->setReg(0x07, 0x5A);
        USBHIDCommunication c;
        const HidConnectionProperties p = boardProperties(mode);
        c.setConnectionProperties(&p);
        QCOMPARE(c.connectDevice(), 0);
        // Lengths, buffer count and read time-out are taken from the opened device.
        QCOMPARE(c.inputLength, 65);
        QCOMPARE(c.outputLength, 65);
        QCOMPARE(c.inputBufferCount, 64);
        QCOMPARE(c.device->readTimeout, 1000);

        uchar v = 0;
        QCOMPARE(c.readByte(0x07, &v), 0);
        QCOMPARE(int(v), 0x5A); // the value travels in byte 2
        QCOMPARE(c.writeByte(0x07, 0xC3), 0);
        QCOMPARE(int(kit.board(board)->reg(0x07)), 0xC3);

        const auto log = kit.log();
        // Three entries: the read's request and reply, then the write's request, which gets no
        // reply.
        QCOMPARE(int(log.size()), 3);
        QCOMPARE(int(log[0].pipe), outPipe);
        // Byte 0 is the output report id 0, byte 1 the read command 2, byte 2 the register.
        QCOMPARE(log[0].data, head({0x00, 0x02, 0x07})); // exactly the output report length
        QCOMPARE(int(log[1].pipe), inPipe);
        QCOMPARE(int(log[2].pipe), outPipe);
        // Write command 1, then register and value.
        QCOMPARE(log[2].data, head({0x00, 0x01, 0x07, 0xC3}));
        c.disconnectDevice();
        QVERIFY(!kit.isOpen(board));
    }

    void reportIdOfAnUnnumberedBoard()
    {
        // The default properties put 2 in byte 0; the boards do not number their reports, so
        // that byte reaches the firmware as the report's first (a read of register 2 here).
        kit.board(board)->setReg(0x02, 0x6B);
        USBHIDCommunication c;
        QCOMPARE(c.connectDevice(), 0);
        uchar v = 0;
        QCOMPARE(c.readByte(1, &v), 0);
        QCOMPARE(int(v), 0x6B);
        const auto log = kit.log();
        // The wire is what the firmware receives: 64 bytes starting with report id 2, then read
        // command 2 and register 1.
        QCOMPARE(int(log[0].wire.size()), 64);
        QCOMPARE(int(log[0].wire[0]), 0x02);
        QCOMPARE(int(log[0].wire[1]), 0x02);
        QCOMPARE(int(log[0].wire[2]), 0x01);
        c.disconnectDevice();
    }

    // Time-outs cost one read time-out each, and an answer that comes after its read gave up is
    // never taken for a later one. Each step: the board's fault (ok, mute, late<ms>), then the
    // access (r<reg>: readRegister, c<reg>: the same read as a report command, idle<ms>: the
    // user waits), its result, the value read ("-": none) and the milliseconds it took.
    void lateAndMuteBoards_data()
    {
        // Example: "late once, next read at once" has r1 give up at 1000 ms; its answer lands 500
        // ms into r2, is dropped, and r2 gets its own 22 at 500 ms; with late2500 both r1 and r2
        // time out and r3 waits the last 500 ms. Reads fail with -2, commands with -3.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("mute: three reads")
            << QStringList{"mute r1 -2 - 1000", "mute r2 -2 - 1000", "mute r3 -2 - 1000"};
        QTest::newRow("mute, then back") << QStringList{"mute r3 -2 - 1000", "mute r3 -2 - 1000", "ok r3 0 33 1000",
                                                        "ok r3 0 33 0"};
        QTest::newRow("late once, next read at once")
            << QStringList{"late1500 r1 -2 - 1000", "ok r2 0 22 500", "ok r3 0 33 0"};
        QTest::newRow("late once, answered while idle")
            << QStringList{"late1500 r1 -2 - 1000", "ok idle600 0 - 600", "ok r2 0 22 0"};
        QTest::newRow("late once, beyond two time-outs")
            << QStringList{"late2500 r1 -2 - 1000", "ok r2 -2 - 1000", "ok r3 0 33 500", "ok r4 0 44 0"};
        QTest::newRow("mute: three commands")
            << QStringList{"mute c1 -3 - 1000", "mute c2 -3 - 1000", "mute c3 -3 - 1000"};
        QTest::newRow("late command, then read") << QStringList{"late1500 c1 -3 - 1000", "ok r2 0 22 500"};
        QTest::newRow("late read, then command") << QStringList{"late1500 r1 -2 - 1000", "ok c2 0 22 500"};
    }
    void lateAndMuteBoards()
    {
        QFETCH(QStringList, steps);
        auto b = kit.board(board);
        // Register r holds 0x11 * r, so r3 reads 33 in hex.
        for (int r = 1; r <= 4; ++r)
            b->setReg(uchar(r), uchar(0x11 * r));
        USBHIDCommunication c;
        const HidConnectionProperties p = boardProperties(HidConnectionProperties::InterruptTransfer);
        c.setConnectionProperties(&p);
        QCOMPARE(c.connectDevice(), 0);
        for (const QString &step : steps) {
            const QStringList f = step.split(' ');
            SimFaults faults;
            // Faults are set again at every step, so "ok" clears the previous step's fault.
            faults.mute = f[0] == "mute";
            if (f[0].startsWith("late"))
                faults.replyDelayMs = f[0].mid(4).toInt();
            b->setFaults(faults);
            const int64_t before = manual.nowUs();
            int result = 0;
            uchar value = 0;
            if (f[1].startsWith("idle")) {
                manual.advanceUs(f[1].mid(4).toLongLong() * 1000);
            } else if (f[1].startsWith('r')) {
                result = c.readRegister(uchar(f[1].mid(1).toInt()), &value, false, 1);
            } else {
                QString answer;
                // Output report id 00, read command 02 and the register as two hex digits, then
                // the Get part.
                result = c.sendCommand(QStringLiteral("SetOutputGetInputCombinationReport_Interrupt(0002%1)(00)")
                                           .arg(f[1].mid(1).toInt(), 2, 16, QLatin1Char('0')),
                                       &answer);
                // Hex characters 4 and 5 are report byte 2, where the value travels.
                value = uchar(answer.mid(4, 2).toUInt(nullptr, 16));
            }
            QVERIFY2(result == f[2].toInt(), qPrintable(step + ": result " + QString::number(result)));
            if (f[3] != "-")
                QVERIFY2(value == f[3].toUInt(nullptr, 16), qPrintable(step + ": value " + QString::number(value, 16)));
            // Elapsed simulated time, converted from microseconds.
            const int64_t tookMs = (manual.nowUs() - before) / 1000;
            QVERIFY2(tookMs == f[4].toInt(), qPrintable(step + ": took " + QString::number(tookMs) + " ms"));
        }
        c.disconnectDevice();
    }

    // A board whose node refuses the open (udev has not granted access): the open is retried
    // only right after the device event source heard it arrive.
    void refusingBoard_data()
    {
        // Example rows: a board there before the start, or heard arriving 2 s ago, gets no
        // retries; just arrived and never granted, it is retried 10 times; granted after 200 ms,
        // it opens after 4 retries of 50 ms each.
        QTest::addColumn<bool>("heardArriving");
        QTest::addColumn<int>("deniedMs"); // -1: always
        QTest::addColumn<int>("ageMs");    // how long the board has been there
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("retries"); // of the first access; later ones: none
        QTest::newRow("there before the start") << false << -1 << 0 << -1 << 0;
        QTest::newRow("arrived 2 s ago") << true << -1 << 2000 << -1 << 0;
        QTest::newRow("just arrived, no udev rule") << true << -1 << 0 << -1 << 10;
        QTest::newRow("just arrived, access after 200 ms") << true << 200 << 0 << 0 << 4;
    }
    void refusingBoard()
    {
        QFETCH(bool, heardArriving);
        QFETCH(int, deniedMs);
        QFETCH(int, ageMs);
        QFETCH(int, result);
        QFETCH(int, retries);

        // Records each requested sleep while still advancing simulated time, so retries can be
        // counted.
        class SleepCounter : public ManualClock
        {
        public:
            QList<int64_t> sleeps;
            void sleepUs(int64_t us) override
            {
                sleeps << us;
                ManualClock::sleepUs(us);
            }
        };
        SleepCounter clock;
        ScopedClock counting{&clock};

        // The init board is removed, so the refusing board is the only match.
        kit.remove(board);
        SimDeviceSource source(kit);
        // Only a watching source hears the arrival, and the freshness check depends on that.
        if (heardArriving)
            QVERIFY(source.watch(DeviceClass::HidInterface, [](const DeviceEvent &) {}) > 0);
        auto refusing = std::make_shared<SimBoard>(uint16_t(BoardVendorId), 0xC446);
        SimFaults f;
        f.accessDeniedMs = deniedMs;
        refusing->setFaults(f);
        board = kit.attach(refusing);
        clock.advanceUs(int64_t(ageMs) * 1000);
        const std::string node = kit.path(board);
        // A node is fresh only when its arrival was heard and it is younger than 2000 ms.
        QCOMPARE(hidNodeIsFresh(node), heardArriving && ageMs < 2000);

        USBHIDCommunication c;
        const HidConnectionProperties p = boardProperties(HidConnectionProperties::InterruptTransfer);
        c.setConnectionProperties(&p);
        // The one expected warning names the node and the rules file.
        if (result != 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot open %1: permission denied.*"
                                                                                 "70-qm58x\\.rules")
                                                                      .arg(QString::fromStdString(node))));
        uchar v = 0;
        QCOMPARE(c.readRegister(1, &v, false, 1), result);
        QCOMPARE(clock.sleeps, QList<int64_t>(retries, 50 * 1000));
        // The next accesses of a board that still refuses tell nothing more, and retry only while
        // its arrival is fresh.
        if (result != 0) {
            clock.sleeps.clear();
            // Any further open warning now fails the test, so the warning appears once per board.
            QTest::failOnWarning(QRegularExpression(QStringLiteral("^Cannot open")));
            for (int i = 0; i < 3; ++i)
                QCOMPARE(c.readRegister(1, &v, false, 1), result);
            if (ageMs == 0 && heardArriving)
                QCOMPARE(clock.sleeps.size(), 3 * retries); // still fresh: each open retries
            else
                QVERIFY(clock.sleeps.isEmpty());
        }
        c.disconnectDevice();
        // The source hears it leave: a node of that name is fresh again only when one arrives.
        kit.remove(board);
        QVERIFY(!hidNodeIsFresh(node));
        noteHidNodeRemoval(node);
    }

    void openAndClose()
    {
        USBHIDCommunication c;
        // With no device this does nothing, and the following accesses fail with -1 without any
        // transfer.
        c.closeDevice(); // never connected: nothing
        QVERIFY(!c.device);
        uchar v = 0;
        QCOMPARE(c.readByte(1, &v), -1);
        QCOMPARE(c.writeByte(1, 1), -1);
        QVERIFY(kit.log().empty()); // untouched

        QCOMPARE(c.openDevice(), 0);
        CHIDDevice *held = c.device;
        // Alone: the held board is not counted, so a second open fails and keeps the handle.
        QCOMPARE(c.openDevice(), -1);
        QCOMPARE(c.device, held);
        QVERIFY(kit.isOpen(board));
        // With a twin present: 0 without opening anything.
        const int twin = kit.attach("board:" + QString::number(BoardVendorId, 16).toStdString() + ":c446");
        QCOMPARE(c.openDevice(), 0);
        QCOMPARE(c.device, held);
        // The twin only makes the count succeed; it is never opened.
        QVERIFY(!kit.isOpen(twin));
        c.disconnectDevice();
        QVERIFY(!c.device);
        QVERIFY(!kit.isOpen(board));

        USBHIDCommunication other;
        HidConnectionProperties p = boardProperties(1);
        // A product id of 0 is matched exactly, and no board has it.
        p.productId = 0; // exact: no wildcard
        other.setConnectionProperties(&p);
        QCOMPARE(other.connectDevice(), -1);
    }

    void pulledBoardStaysConnected()
    {
        USBHIDCommunication c;
        const HidConnectionProperties p = boardProperties(1);
        c.setConnectionProperties(&p);
        QCOMPARE(c.connectDevice(), 0);
        kit.remove(board);
        uchar v = 0;
        // A read of a pulled board fails with -2 and a write with -3, yet the object stays
        // connected until disconnectDevice.
        QCOMPARE(c.readRegister(1, &v, false, 1), -2);
        QCOMPARE(c.writeRegister(1, 1, false, false, 1), -3);
        QVERIFY(c.isConnected());
        c.disconnectDevice();
        QVERIFY(!c.isConnected());
    }

    void reportCommands_data()
    {
        // Example rows: "0G" becomes 00, an odd trailing digit 5 becomes 05, "-1" becomes 00, and
        // an unknown or lowercase command word sends nothing yet returns 0. Register 5 is never
        // given as a read, so that combination gets no answer and returns -3.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("pipe");     // -1: nothing sent
        QTest::addColumn<QString>("sent"); // first bytes of the sent report, hex
        QTest::addColumn<bool>("answered");

        const int intOut = int(SimLogEntry::InterruptOut);
        const int ctlOut = int(SimLogEntry::ControlOut);
        QTest::newRow("set interrupt") << "SetOutputReport_Interrupt(00EB00)" << 0 << intOut << "00eb00" << false;
        QTest::newRow("not a hex pair") << "SetOutputReport_Control(0G12)" << 0 << ctlOut << "0012" << false;
        QTest::newRow("odd length") << "SetOutputReport_Interrupt(00015)" << 0 << intOut << "000105" << false;
        QTest::newRow("sign is not a digit") << "SetOutputReport_Interrupt(00-1)" << 0 << intOut << "0000" << false;
        QTest::newRow("no command word") << "Read(0002)" << 0 << -1 << "" << false;
        QTest::newRow("case matters") << "setoutputreport_interrupt(0001)" << 0 << -1 << "" << false;
        QTest::newRow("combination") << "SetOutputGetInputCombinationReport_Interrupt(000207)(00)" << 0 << intOut
                                     << "000207" << true;
        QTest::newRow("combination without an answer") << "SetOutputGetInputCombinationReport_Interrupt(0005)(00)" << -3
                                                       << intOut << "0005" << false;
        // The board fails every transfer: the Set fails, nothing is read.
        QTest::newRow("combination set fails") << "!SetOutputGetInputCombinationReport_Interrupt(000207)(00)" << -3
                                               << -1 << "" << false;
    }
    void reportCommands()
    {
        QFETCH(QString, command);
        QFETCH(int, result);
        QFETCH(int, pipe);
        QFETCH(QString, sent);
        QFETCH(bool, answered);
        kit.board(board)->setReg(0x07, 0x99);
        USBHIDCommunication c;
        const HidConnectionProperties p = boardProperties(1);
        c.setConnectionProperties(&p);
        QCOMPARE(c.connectDevice(), 0);
        kit.clearLog();
        // A leading '!' makes the board fail every transfer and is stripped before sending.
        if (command.startsWith('!')) {
            SimFaults f;
            f.transferFailure = true;
            kit.board(board)->setFaults(f);
            command.remove(0, 1);
        }
        QString answer = "kept";
        QCOMPARE(c.sendCommand(command, &answer), result);
        const auto log = kit.log();
        if (pipe < 0) {
            QVERIFY(log.empty());
        } else {
            QVERIFY(!log.empty());
            QCOMPARE(int(log[0].pipe), pipe);
            QCOMPARE(int(log[0].data.size()), 65); // padded to the report length with zeros
            const QByteArray bytes(reinterpret_cast<const char *>(log[0].data.data()), int(log[0].data.size()));
            QVERIFY(bytes.toHex().startsWith(sent.toLatin1()));
            // Everything after the given bytes is zero.
            QCOMPARE(bytes.mid(sent.size() / 2), QByteArray(65 - sent.size() / 2, '\0'));
        }
        if (answered) {
            // The answer is 2000 hex characters: the 65-byte report as 130 characters (id 00,
            // command 02, value 99), then zeros.
            QCOMPARE(answer.size(), 2000);
            QVERIFY(answer.startsWith("000299"));
            QCOMPARE(answer.mid(130), QString(1870, '0'));
        } else {
            QCOMPARE(answer, QString("kept"));
        }
        c.disconnectDevice();
    }

    void getForms()
    {
        kit.board(board)->setReg(0x03, 0xAB);
        USBHIDCommunication c;
        const HidConnectionProperties p = boardProperties(1);
        c.setConnectionProperties(&p);

        // No board: the connect fails and nothing is transferred.
        kit.remove(board);
        QString answer = "kept";
        // sendCommand tries to connect first and fails with -1, leaving the answer unchanged.
        QCOMPARE(c.sendCommand("GetInputReport_Interrupt(7f)", &answer), -1);
        QCOMPARE(answer, QString("kept"));
        // A Get form on the disconnected transport still answers the report id and zeros.
        QCOMPARE(c.transferReport("GetInputReport_Interrupt(7f)", &answer), -1);
        // Example: the argument "7f" gives answer "7f" followed by 1998 zeros; an empty argument
        // gives 2000 zeros.
        QCOMPARE(answer, QString("7f") + QString(1998, '0'));
        QCOMPARE(c.transferReport("GetInputReport_Control()", &answer), -1);
        QCOMPARE(answer, QString(2000, '0'));

        board = kit.attach("board:" + QString::number(BoardVendorId, 16).toStdString() + ":c446");
        kit.board(board)->setReg(0x03, 0xAB);
        QCOMPARE(c.connectDevice(), 0);
        // The Set queues the board's answer for register 3, which the interrupt Get then reads.
        QCOMPARE(c.sendCommand("SetOutputReport_Interrupt(000203)", nullptr), 0);
        QCOMPARE(c.sendCommand("GetInputReport_Interrupt()", &answer), 0);
        QCOMPARE(answer.size(), 2000);
        QVERIFY(answer.startsWith("0002ab"));
        // Nothing more to read: the read times out, and the answer stays.
        answer = "kept";
        QCOMPARE(c.sendCommand("GetInputReport_Interrupt(00)", &answer), -3);
        QCOMPARE(answer, QString("kept"));
        // Control pipe: the board prepares the answer for GET_REPORT.
        QCOMPARE(c.sendCommand("SetOutputReport_Control(000203)", nullptr), 0);
        QCOMPARE(c.sendCommand("GetInputReport_Control(00)", &answer), 0);
        QVERIFY(answer.startsWith("0002ab"));
        c.disconnectDevice();
    }

    void longArgument()
    {
        USBHIDCommunication c;
        const HidConnectionProperties p = boardProperties(0);
        c.setConnectionProperties(&p);
        QCOMPARE(c.connectDevice(), 0);
        kit.clearLog();
        // Over 2000 characters: only the first 1000 bytes are taken; the report itself is the
        // device's output report length.
        const QString arg = "00" + QString(2500, QChar('1'));
        QCOMPARE(c.sendCommand("SetOutputReport_Control(" + arg + ")", nullptr), 0);
        const auto log = kit.log();
        QCOMPARE(int(log.size()), 1);
        QCOMPARE(int(log[0].data.size()), 65);
        QCOMPARE(int(log[0].data[64]), 0x11);
        c.disconnectDevice();
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestUSBHIDCommunication)
#include "tst_usbhidcommunication.moc"
