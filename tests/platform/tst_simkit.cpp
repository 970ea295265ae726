/*
 * Tests of the SimKit transport itself: board names of the form board:VID:PID, exclusive opening,
 * report lengths, the register read and write protocol, how the report id is stripped before the
 * bytes reach a board, injected faults, reply delays measured against read timeouts, a board
 * pulled while open, text control commands, the control file read by SimDeviceSource, and the
 * per-frame timing model. init empties the kit and attaches one board:fff0:c446, whose id and
 * object every slot uses, and openBoard opens it by path. The ManualClock turns every timeout and
 * wait into virtual time, so durations are checked as clock differences.
 */
#include "clock.h"
#include "devices/simdevicesource.h"
#include "simkit/simkit.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace platform;

namespace {

// Always 65 bytes, the report id followed by the 64-byte payload, with zeros after the given head.
std::vector<uint8_t> report(std::initializer_list<uint8_t> head)
{
    std::vector<uint8_t> r(65, 0);
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

} // namespace

class TestSimKit : public QObject
{
    Q_OBJECT

    ManualClock manual;
    ScopedClock clockInstalled{&manual};
    SimKit kit;
    int id = 0;
    std::shared_ptr<SimBoard> board;

    // Gives -1 when the board is already open, absent or busy (see enumerationAndExclusiveOpen and
    // faults).
    int openBoard() { return kit.open(kit.path(id)); }

private slots:
    void init()
    {
        kit.reset();
        // The name gives the vendor id 0xFFF0 and the product id 0xC446, as
        // enumerationAndExclusiveOpen reads them back.
        id = kit.attach("board:fff0:c446");
        QVERIFY(id > 0);
        board = kit.board(id);
    }

    void enumerationAndExclusiveOpen()
    {
        auto list = kit.enumerate();
        QCOMPARE(int(list.size()), 1);
        QCOMPARE(int(list[0].vendorId), 0xFFF0);
        QCOMPARE(int(list[0].productId), 0xC446);
        const int h = openBoard();
        QVERIFY(h >= 0);
        // While a handle is open a second open of the same board gives -1; after close it succeeds
        // again.
        QCOMPARE(openBoard(), -1); // exclusive
        HidReportLengths l;
        QVERIFY(kit.reportLengths(h, &l));
        QCOMPARE(int(l.input), 65);
        QCOMPARE(int(l.output), 65);
        // Input and output reports are 65 bytes, the report id plus 64 bytes, and there are no
        // feature reports.
        QCOMPARE(int(l.feature), 0);
        QCOMPARE(kit.inputBufferCount(h), 64);
        kit.close(h);
        QVERIFY(openBoard() >= 0);
    }

    void boardNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::newRow("plain") << "board:1234:c42a" << true;
        // A vendor id longer than four hex digits and characters after the product id both make
        // attach return 0.
        QTest::newRow("vid too large") << "board:12345:c42a" << false;
        QTest::newRow("trailing junk") << "board:1234:c42ax" << false;
        QTest::newRow("unknown") << "toaster" << false;
    }
    void boardNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        QCOMPARE(kit.attach(name.toStdString()) > 0, known);
    }

    void registerProtocol()
    {
        const int h = openBoard();
        board->setReadOnlyMask(0x14, 0xC0);
        board->setReg(0x14, 0x80);

        auto w = report({0x00, 0x01, 0x14, 0x7F});
        QCOMPARE(kit.write(h, w.data(), w.size(), 1000), HidIo::Ok);
        QCOMPARE(int(board->pendingReplies()), 0); // a write is not answered
        // (0x80 & 0xC0) | (0x7F & 0x3F) = 0x80 | 0x3F = 0xBF: the top two bits keep the 0x80 set
        // above, and the rest take the written 0x7F.
        QCOMPARE(int(board->reg(0x14)), 0xBF);     // read-only bits kept

        auto r = report({0x00, 0x02, 0x14});
        QCOMPARE(kit.write(h, r.data(), r.size(), 1000), HidIo::Ok);
        QCOMPARE(int(board->pendingReplies()), 1);
        uint8_t in[100] = {};
        size_t got = 0;
        // The answer is a full 65-byte report: report id 0, the echoed 0x02, then the register
        // value.
        QCOMPARE(kit.read(h, in, sizeof in, 1000, &got), HidIo::Ok);
        QCOMPARE(int(got), 65);
        QCOMPARE(int(in[0]), 0);
        QCOMPARE(int(in[1]), 0x02);
        QCOMPARE(int(in[2]), 0xBF);

        // Exactly one report per read request: the next read runs out.
        const int64_t before = manual.nowUs();
        // The timed-out read spends its whole 1000 ms, 1,000,000 µs, on the manual clock.
        QCOMPARE(kit.read(h, in, sizeof in, 1000, &got), HidIo::Timeout);
        QCOMPARE(manual.nowUs() - before, int64_t(1000000));

        // A board that does not number its reports has no id to strip from a report whose byte
        // 0 is not 0: its firmware gets the report from byte 0 on (here an unknown command).
        auto unnumbered = report({0x7F, 0x01, 0x10, 0x55});
        QCOMPARE(kit.write(h, unnumbered.data(), unnumbered.size(), 1000), HidIo::Ok);
        // The 0x7F at byte 0 is read as the command and is unknown, so register 0x10 is not
        // written and nothing is answered.
        QCOMPARE(int(board->reg(0x10)), 0);
        QCOMPARE(int(board->pendingReplies()), 0);

        // The control pipe speaks the same protocol.
        QVERIFY(kit.setOutputReport(h, r.data(), r.size()));
        uint8_t ctl[65] = {};
        QVERIFY(kit.getInputReport(h, ctl, sizeof ctl));
        QCOMPARE(int(ctl[2]), 0xBF);
        // After the one prepared answer has been taken, getInputReport returns false.
        QVERIFY(!kit.getInputReport(h, ctl, sizeof ctl)); // nothing prepared

        const auto log = kit.log();
        // Six entries: the two writes, the answer that was read, the unnumbered write, the
        // control-pipe write and the control-pipe read. The timed-out read and the failed
        // getInputReport add none.
        QCOMPARE(int(log.size()), 6);
        QCOMPARE(int(log[0].pipe), int(SimLogEntry::InterruptOut));
        // data is the host's report with its report id, so the written value 0x7F sits at index 3.
        QCOMPARE(int(log[0].data[3]), 0x7F);
        QCOMPARE(int(log[1].pipe), int(SimLogEntry::InterruptOut));
        QCOMPARE(int(log[2].pipe), int(SimLogEntry::InterruptIn));
        QCOMPARE(int(log[2].data[2]), 0xBF);
        // An input entry has no wire bytes.
        QVERIFY(log[2].wire.empty());
        QCOMPARE(int(log[3].pipe), int(SimLogEntry::InterruptOut));
        QCOMPARE(int(log[4].pipe), int(SimLogEntry::ControlOut));
        QCOMPARE(int(log[5].pipe), int(SimLogEntry::ControlIn));
    }

    // What reaches a board is what the kernel would put on the wire for the host's report.
    void wireBytes_data()
    {
        // The report id is cut only for a board that does not number its reports and only when
        // byte 0 is 0, which leaves 64 bytes. A report starting 0x55 reaches such a board from
        // byte 0 on, still 64 bytes long. A numbering board gets all 65 bytes unchanged. Both
        // pipes behave alike.
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<bool>("control");
        QTest::addColumn<QByteArray>("report"); // the head of a 65-byte report
        QTest::addColumn<QByteArray>("wire");   // the head of what the board got
        QTest::addColumn<int>("wireLength");
        for (bool control : {false, true}) {
            const char *pipe = control ? ", control pipe" : "";
            QTest::addRow("register report, byte 0 = 0%s", pipe) << false << control << QByteArray("00020714")
                                                                  << QByteArray("020714") << 64;
            QTest::addRow("bootloader packet%s", pipe) << false << control << QByteArray("55010001000003aabbcc")
                                                       << QByteArray("55010001000003aabbcc") << 64;
            QTest::addRow("numbered device%s", pipe) << true << control << QByteArray("03020714")
                                                     << QByteArray("03020714") << 65;
        }
    }
    // A custom board records the wire bytes it gets and then passes them to the base handling, so
    // the register protocol still runs.
    void wireBytes()
    {
        QFETCH(bool, numbered);
        QFETCH(bool, control);
        QFETCH(QByteArray, report);
        QFETCH(QByteArray, wire);
        QFETCH(int, wireLength);

        class WireBoard : public SimBoard
        {
        public:
            // The vendor and product ids are the ones the fixture board uses; only numbered_ tells
            // the boards apart.
            WireBoard(bool numbered) : SimBoard(0xFFF0, 0xC446), numbered_(numbered) {}
            bool numbersReports() const override { return numbered_; }
            QByteArray got;

        protected:
            bool handleOutputReport(const uint8_t *wire, size_t length) override
            {
                got = QByteArray(reinterpret_cast<const char *>(wire), int(length));
                // Calling the base keeps the normal firmware, which queues the answer to the
                // register read.
                return SimBoard::handleOutputReport(wire, length);
            }

        private:
            bool numbered_;
        };
        auto wireBoard = std::make_shared<WireBoard>(numbered);
        const int wid = kit.attach(wireBoard);
        const int h = kit.open(kit.path(wid));
        QVERIFY(h >= 0);
        QByteArray full = QByteArray::fromHex(report);
        full.append(65 - full.size(), '\0');
        const auto *data = reinterpret_cast<const uint8_t *>(full.constData());
        if (control)
            QVERIFY(kit.setOutputReport(h, data, size_t(full.size())));
        else
            QCOMPARE(kit.write(h, data, size_t(full.size()), 1000), HidIo::Ok);
        // Each pair of hex digits is one byte, so wire.size() / 2 is the byte count; "020714" is 3
        // bytes, and 61 zeros pad it to 64.
        const QByteArray expected = QByteArray::fromHex(wire) + QByteArray(wireLength - wire.size() / 2, '\0');
        QCOMPARE(wireBoard->got, expected);
        const auto log = kit.log();
        QCOMPARE(int(log.size()), 1);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(log[0].wire.data()), int(log[0].wire.size())), expected);
        // data holds the host's full 65-byte report, whatever was stripped on the wire.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(log[0].data.data()), int(log[0].data.size())), full);
        // Either way the firmware read register 0x07 (the numbered board after its id byte).
        if (!report.startsWith("55"))
            QCOMPARE(int(wireBoard->pendingReplies()), 1);
        kit.close(h);
    }

    void lateReply_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("waitedMs");
        QTest::newRow("in time") << 300 << int(HidIo::Ok) << 300;
        QTest::newRow("at the deadline") << 1000 << int(HidIo::Ok) << 1000;
        QTest::newRow("too late") << 1001 << int(HidIo::Timeout) << 1000;
    }
    // replyDelayMs holds the answer back. The read waits up to its 1000 ms: a delay of 300 ms is
    // answered after 300 ms, a delay equal to the deadline still counts as in time, and one past
    // it times out after the full 1000 ms.
    void lateReply()
    {
        QFETCH(int, delayMs);
        QFETCH(int, expected);
        QFETCH(int, waitedMs);
        SimFaults f;
        f.replyDelayMs = delayMs;
        board->setFaults(f);
        const int h = openBoard();
        auto r = report({0x00, 0x02, 0x01});
        QCOMPARE(kit.write(h, r.data(), r.size(), 1000), HidIo::Ok);
        uint8_t in[65];
        size_t got = 0;
        const int64_t before = manual.nowUs();
        QCOMPARE(int(kit.read(h, in, sizeof in, 1000, &got)), expected);
        QCOMPARE(manual.nowUs() - before, int64_t(waitedMs) * 1000);
    }

    void faults()
    {
        SimFaults f;
        f.absent = true;
        board->setFaults(f);
        // An absent board is not listed and cannot be opened.
        QVERIFY(kit.enumerate().empty());
        QCOMPARE(openBoard(), -1);

        f = SimFaults();
        f.busy = true;
        board->setFaults(f);
        QCOMPARE(int(kit.enumerate().size()), 1);
        // A busy board is listed but cannot be opened.
        QCOMPARE(openBoard(), -1);

        f = SimFaults();
        f.mute = true;
        board->setFaults(f);
        int h = openBoard();
        auto r = report({0x00, 0x02, 0x01});
        // A mute board accepts the write but never answers, so the read times out.
        QCOMPARE(kit.write(h, r.data(), r.size(), 1000), HidIo::Ok);
        uint8_t in[65];
        size_t got = 0;
        QCOMPARE(kit.read(h, in, sizeof in, 1000, &got), HidIo::Timeout);

        f = SimFaults();
        f.transferFailure = true;
        board->setFaults(f);
        // The handle opened under the mute fault stays in use, and the new faults apply to it at
        // once.
        QCOMPARE(kit.write(h, r.data(), r.size(), 1000), HidIo::Failed);
        QCOMPARE(kit.read(h, in, sizeof in, 1000, &got), HidIo::Failed);

        f = SimFaults();
        f.verifyMismatch = true;
        board->setFaults(f);
        auto w = report({0x00, 0x01, 0x05, 0x40});
        QCOMPARE(kit.write(h, w.data(), w.size(), 1000), HidIo::Ok);
        // Under verifyMismatch, writing 0x40 leaves 0x41 in the register.
        QCOMPARE(int(board->reg(0x05)), 0x41);
    }

    // Pulling an open board makes every call on its handle fail, even with an answer queued, and a
    // later attach of the same name makes a new board. Only the departure and the re-arrival reach
    // the listener, because it is removed before the second removal.
    void pulledWhileOpen()
    {
        std::vector<SimDeviceEvent> events;
        const int token = kit.addListener([&](const SimDeviceEvent &e) { events.push_back(e); });
        const int h = openBoard();
        auto r = report({0x00, 0x02, 0x01});
        QCOMPARE(kit.write(h, r.data(), r.size(), 1000), HidIo::Ok); // an answer is waiting
        kit.remove(id);
        QVERIFY(kit.enumerate().empty());
        uint8_t in[65];
        size_t got = 0;
        QCOMPARE(kit.read(h, in, sizeof in, 1000, &got), HidIo::Failed);
        QCOMPARE(kit.write(h, r.data(), r.size(), 1000), HidIo::Failed);
        QVERIFY(!kit.getInputReport(h, in, sizeof in));
        kit.close(h);
        // Once removed and closed, the kit has no board under the old id.
        QVERIFY(!kit.board(id));

        const int again = kit.attach("board:fff0:c446");
        kit.removeListener(token);
        kit.remove(again);
        QCOMPARE(int(events.size()), 2);
        QVERIFY(!events[0].arrived);
        QCOMPARE(int(events[0].productId), 0xC446);
        QVERIFY(events[1].arrived);
    }

    void controlLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        // Product ids are written as lowercase hex without the 0x. The board attached in init is
        // always listed first.
        QTest::addColumn<QStringList>("present"); // product ids, in the kit's order
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("attach") << QStringList{"attach board:fff0:c441"} << QStringList{"c446", "c441"}
                                << QStringList();
        QTest::newRow("remove by name") << QStringList{"remove board:fff0:c446"} << QStringList() << QStringList();
        // Of two boards of one name the one attached last goes.
        QTest::newRow("remove the last of a name")
            << QStringList{"attach board:fff0:c441", "attach board:fff0:c446", "remove board:fff0:c446"}
            << QStringList{"c446", "c441"} << QStringList();
        // Blank lines are accepted with no message, and spaces and a trailing carriage return
        // around the command are ignored.
        QTest::newRow("blank and spaced") << QStringList{"", "   ", "  attach   board:fff0:c42a \r"}
                                          << QStringList{"c446", "c42a"} << QStringList();
        QTest::newRow("refused")
            << QStringList{"attach toaster", "remove board:fff0:c441", "unplug board:fff0:c446", "remove",
                           "attach board:fff0:c441 now"}
            << QStringList{"c446"}
            << QStringList{"no simulated board is called \"toaster\"",
                           "no board called \"board:fff0:c441\" is attached",
                           "not a command: \"unplug board:fff0:c446\" (attach NAME or remove NAME)",
                           "not a command: \"remove\" (attach NAME or remove NAME)",
                           "not a command: \"attach board:fff0:c441 now\" (attach NAME or remove NAME)"};
    }
    // control returns false and fills in the message for every line it refuses. Accepted lines
    // leave no message.
    void controlLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, present);
        QFETCH(QStringList, refused);
        // The board of init() was attached by its name too.
        QStringList messages;
        for (const QString &line : lines) {
            std::string message;
            if (!kit.control(line.toStdString(), &message))
                messages << QString::fromStdString(message);
        }
        QCOMPARE(messages, refused);
        QStringList ids;
        for (const HidInterfaceInfo &i : kit.enumerate())
            ids << QString::number(i.productId, 16);
        QCOMPARE(ids, present);
    }

    void controlFile()
    {
        // Lines appended to the control file while the source runs plug boards in and out; what
        // the file held before it started is not run, a line waits for its end.
        QTemporaryDir dir;
        // The file lies in a temporary directory that is deleted when dir goes out of scope.
        const QString path = dir.filePath(QStringLiteral("kit"));
        auto append = [&path](const QByteArray &text) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write(text);
        };
        append("attach board:fff0:c441\n");
        // The control file is named through the environment before the sources are built.
        qputenv("QM58X_SIMULATED_KIT_CONTROL", QFile::encodeName(path));
        SimDeviceSource source(kit);
        SimDeviceSource second(kit); // started later: it leaves the file to the first
        // Unset again, so later slots and sources do not pick up the file.
        qunsetenv("QM58X_SIMULATED_KIT_CONTROL");
        QStringList seen;
        source.watch(DeviceClass::UsbDevice, [&seen](const DeviceEvent &e) {
            seen << (e.arrived ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(e.device.productId, 16);
        });
        second.watch(DeviceClass::UsbDevice, [](const DeviceEvent &) {});

        // The first poll only takes the file's current end, so the earlier attach of c441 never
        // runs; the empty list at the end shows it.
        source.pollControl();
        // The text after the last newline is an unfinished line and waits for its end.
        append("remove board:fff0:c446\nattach board:fff0");
        source.pollControl();
        // Pending events are processed before the check, so the removal has reached the watcher.
        QCoreApplication::processEvents();
        QCOMPARE(seen, QStringList{"-c446"});
        append(":c42a\n");
        source.pollControl();
        // The second source leaves the file to the first, so this poll runs nothing and c42a is
        // attached once.
        second.pollControl();
        QCoreApplication::processEvents();
        QCOMPARE(seen, (QStringList{"-c446", "+c42a"}));

        // Written anew, the file is read from its start; the timer looks by itself.
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("remove board:fff0:c42a\n");
        }
        // QTRY_COMPARE keeps the event loop running until the value matches or it gives up, so the
        // source's own timer does the polling here.
        QTRY_COMPARE(seen, (QStringList{"-c446", "+c42a", "-c42a"}));
        QVERIFY(kit.enumerate().empty());
    }

    // The timing model is off until setTimingModel(true), so ten writes leave the manual clock
    // where it was.
    void timingModelOff()
    {
        const int h = openBoard();
        auto w = report({0x00, 0x01, 0x05, 0x40});
        const int64_t before = manual.nowUs();
        for (int i = 0; i < 10; ++i)
            QCOMPARE(kit.write(h, w.data(), w.size(), 1000), HidIo::Ok);
        QCOMPARE(manual.nowUs(), before); // off by default: no time passes
    }

    // One interrupt transfer per 1 ms frame. Each row runs `transfers` transfers on a clock of its
    // own that starts at 0, `leadUs` into the first frame, with `gapUs` of idle time before every
    // later transfer, and compares the wait of each transfer.
    void timingModel_data()
    {
        QTest::addColumn<int>("leadUs");
        QTest::addColumn<int>("gapUs");
        QTest::addColumn<int>("earlyUs"); // the clock wakes this much before each wait is over
        QTest::addColumn<bool>("reads");  // register reads (request out, answer in) instead of writes
        QTest::addColumn<QList<int>>("waitsUs");

        // From a frame start every write waits a whole 1000 µs frame.
        QTest::newRow("back to back from a frame start") << 0 << 0 << 0 << false << QList<int>{1000, 1000, 1000, 1000};
        // The first transfer takes the rest of the free frame it starts in.
        QTest::newRow("back to back from mid-frame") << 300 << 0 << 0 << false << QList<int>{700, 1000, 1000, 1000};
        QTest::newRow("reads back to back") << 300 << 0 << 0 << true << QList<int>{700, 1000, 1000, 1000};
        // An idle bus costs nothing: the transfer after the gap takes the frame it arrives in.
        QTest::newRow("after a gap") << 0 << 5300 << 0 << false << QList<int>{1000, 700, 700};
        QTest::newRow("after whole idle frames") << 0 << 2000 << 0 << false << QList<int>{1000, 1000, 1000};
        // Lead 250 gives a first wait of 750, ending at 1000. The gap of 1950 then lands at 2950,
        // 50 µs before the next frame, and the same holds for the third.
        QTest::newRow("after a gap, late in its frame") << 250 << 1950 << 0 << false << QList<int>{750, 50, 50};
        // A transfer asked for while the frame under way is taken goes into the next frame.
        QTest::newRow("frame under way taken") << 0 << 0 << 200 << false << QList<int>{1000, 1200, 1200};
    }
    void timingModel()
    {
        QFETCH(int, leadUs);
        QFETCH(int, gapUs);
        QFETCH(int, earlyUs);
        QFETCH(bool, reads);
        QFETCH(QList<int>, waitsUs);

        // Records every wait asked of it and wakes earlyUs before each one is over.
        class WaitClock : public ManualClock
        {
        public:
            int64_t earlyUs = 0;
            QList<int> waits;
            // The requested wait is recorded unchanged, but the clock moves earlyUs less, so the
            // next transfer starts inside the frame still under way.
            void sleepUs(int64_t us) override
            {
                waits << int(us);
                ManualClock::sleepUs(us - earlyUs);
            }
        };
        WaitClock waitClock;
        waitClock.earlyUs = earlyUs;
        // Replaces the fixture's manual clock for this slot only, so each row starts from time 0.
        ScopedClock waiting{&waitClock};

        const int h = openBoard();
        kit.setTimingModel(true);
        // Puts the first transfer leadUs into its frame; 300 leaves 700 µs until the frame ends.
        waitClock.advanceUs(leadUs);
        auto w = report({0x00, 0x01, 0x05, 0x40});
        auto r = report({0x00, 0x02, 0x05});
        uint8_t in[65];
        size_t got = 0;
        for (int i = 0; i < waitsUs.size(); ++i) {
            if (i > 0)
                waitClock.advanceUs(gapUs);
            // In the read rows even steps send the register read request and odd steps read its
            // answer, so every transfer of either kind takes a frame.
            if (!reads)
                QCOMPARE(kit.write(h, w.data(), w.size(), 1000), HidIo::Ok);
            else if (i % 2 == 0)
                QCOMPARE(kit.write(h, r.data(), r.size(), 1000), HidIo::Ok);
            else
                QCOMPARE(kit.read(h, in, sizeof in, 1000, &got), HidIo::Ok);
        }
        // The waits the kit asked of the clock, in order, must match the row.
        QCOMPARE(waitClock.waits, waitsUs);
        kit.close(h);
    }
};

// Builds main() around a QCoreApplication, with no GUI, and runs the TestSimKit slots.
QTEST_GUILESS_MAIN(TestSimKit)
#include "tst_simkit.moc"
