/*
 * Qt tests that drive the simulated boards of a SimKit over their HID pipes and check the replies,
 * the per-chip register tables, the receiver and transmitter commands and the switch to and from a
 * bootloader. Each slot attaches a board by name, opens it, and talks to it through send, drain
 * and query, which put the payload after a zero report id in a report of SimReportPayload + 1
 * bytes. The ManualClock is installed before the kit is built, so timed-out reads only move
 * virtual time. init empties the kit and clears the bootloader factory before every slot, and the
 * data-driven slots take their rows from a matching _data slot through QFETCH.
 */
#include "clock.h"
#include "qm58x_config.h"
#include "simkit/simboards.h"

#include <QtTest>

#include <map>
#include <set>

using namespace platform;

using Bytes = std::vector<uint8_t>;
// Registers Bytes with Qt's meta-type system so it can serve as a QTest data column, as the
// payload column of replyCount_data does.
Q_DECLARE_METATYPE(Bytes)
using Uses = QList<QPair<int, int>>;

namespace {

// Each int is narrowed to its low 8 bits, so rows can give addresses and values as plain ints
// inside braces without narrowing errors; 0x1F4 would become 0xF4.
Bytes bytes(std::initializer_list<int> list)
{
    Bytes b;
    for (int v : list)
        b.push_back(uint8_t(v));
    return b;
}

// A bootloader stand-in whose start packet (55 02) hands the bus back to the application.
class ReturningBootloader : public SimBootloaderBoard
{
public:
    using SimBootloaderBoard::SimBootloaderBoard;

protected:
    // Only a payload starting 55 02 does anything. The switch back is handed to afterReport, whose
    // callback receives the kit and this board's id, rather than being run inside the report
    // handler. Every other payload is ignored and gets no answer.
    void handleReport(const uint8_t *payload) override
    {
        if (payload[0] == 0x55 && payload[1] == 0x02)
            afterReport([](SimKit &kit, int id) { simLeaveBootloader(kit, id); });
    }
};

} // namespace

class TestSimBoards : public QObject
{
    Q_OBJECT

    ManualClock manual;
    // Members are built in declaration order, so the clock is installed before the kit is
    // constructed and removed only after the kit is destroyed.
    ScopedClock clockInstalled{&manual};
    SimKit kit;

    // Sends one output report (report id 0, then the payload) on the interrupt pipe.
    void send(int handle, const Bytes &payload)
    {
        // Byte 0 stays 0 as the report id and the payload goes from byte 1 on. The payload must be
        // at most SimReportPayload bytes, and whatever it leaves unused is zero.
        Bytes r(SimReportPayload + 1, 0);
        std::copy(payload.begin(), payload.end(), r.begin() + 1);
        // A write that is not Ok fails the current slot through QCOMPARE, which returns from this
        // helper only; the caller runs on.
        QCOMPARE(kit.write(handle, r.data(), r.size(), 1000), HidIo::Ok);
    }
    // Every input report the board answers, until a read runs out.
    std::vector<Bytes> drain(int handle)
    {
        std::vector<Bytes> replies;
        for (;;) {
            // Filled with 0xEE so that any byte the read leaves untouched stands out; the buffer
            // is then cut to the length actually read.
            Bytes in(SimReportPayload + 1, 0xEE);
            size_t got = 0;
            // The loop ends at the first read that is not Ok. A read with nothing queued times
            // out, and with the manual clock that timeout only advances virtual time.
            if (kit.read(handle, in.data(), in.size(), 1000, &got) != HidIo::Ok)
                return replies;
            in.resize(got);
            replies.push_back(in);
        }
    }
    Bytes query(int handle, const Bytes &payload)
    {
        send(handle, payload);
        const std::vector<Bytes> replies = drain(handle);
        // No reply and several replies are both failures. qFail does not stop the caller, so an
        // all-0xEE report of full length is returned so that callers can still index it.
        if (replies.size() != 1) {
            QTest::qFail("a query is answered by exactly one input report", __FILE__, __LINE__);
            return Bytes(SimReportPayload + 1, 0xEE);
        }
        return replies.front();
    }
    int readRegister(int handle, int address)
    {
        const Bytes r = query(handle, bytes({0x02, address}));
        // A register answer is report id, command, value, so the value sits at index 2. A reply
        // too short to hold it gives -1, which never equals a register value.
        return r.size() > 2 ? r[2] : -1;
    }
    // A register write is not answered (see the "rx register write" row), so it is only sent,
    // never drained.
    void writeRegister(int handle, int address, int value) { send(handle, bytes({0x01, address, value})); }

    // attach returns the new board id, or 0 for a name it does not know. The id is stored even
    // when it is 0, and -1 comes back when nothing could be opened.
    int attachOpen(const std::string &name, int *id = nullptr)
    {
        const int b = kit.attach(name);
        if (id)
            *id = b;
        return b > 0 ? kit.open(kit.path(b)) : -1;
    }
    template<class Board>
    std::shared_ptr<Board> boardAt(int id)
    {
        // Null when the board is missing or is not of type Board, so callers can QVERIFY the
        // result.
        return std::dynamic_pointer_cast<Board>(kit.board(id));
    }

private slots:
    void init()
    {
        // Runs before every slot. The empty factory is the one under which bootloaderSwitch gets a
        // SimBootloaderBoard. bootloaderFactory installs its own factories, and this call keeps
        // them from leaking into later slots.
        kit.reset();
        setSimBootloaderFactory({});
    }

    // The list carries spaces around its names; all three still come out, in their listed order,
    // as a QM581 receiver, a transmitter with product id 0xC446 and one with 0xC42A.
    void namesFromEnvironment()
    {
        // The names are registered when the library loads, before the process kit exists.
        qputenv("QM58X_SIMULATED_KIT", " qm581-receiver, transmitter ,qm582-transmitter");
        SimKit &process = SimKit::instance();
        const std::vector<int> ids = process.boardIds();
        QCOMPARE(int(ids.size()), 3);
        auto receiver = std::dynamic_pointer_cast<SimReceiverBoard>(process.board(ids[0]));
        QVERIFY(receiver);
        QCOMPARE(int(receiver->chip()), int(SimChip::QM581));
        auto transmitter = std::dynamic_pointer_cast<SimTransmitterBoard>(process.board(ids[1]));
        QVERIFY(transmitter);
        QCOMPARE(int(transmitter->productId()), 0xC446);
        QCOMPARE(int(process.board(ids[2])->productId()), 0xC42A);
        // Empties the process-wide kit again. The fixture's own kit then refuses an unknown chip
        // and a name with a capital letter, answering 0 for both.
        process.reset();
        QCOMPARE(kit.attach("qm584-receiver"), 0);
        QCOMPARE(kit.attach("Transmitter"), 0);
    }

    // The bare name "transmitter" gets the same product id as qm583-transmitter. The letter column
    // is the kind byte of the identify answer: R for a receiver, T for a transmitter.
    void identification_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("productId");
        QTest::addColumn<char>("letter");
        QTest::newRow("qm583-receiver") << "qm583-receiver" << 0xC446 << 'R';
        QTest::newRow("qm581-receiver") << "qm581-receiver" << 0xC441 << 'R';
        QTest::newRow("qm582-receiver") << "qm582-receiver" << 0xC42A << 'R';
        QTest::newRow("transmitter") << "transmitter" << 0xC446 << 'T';
        QTest::newRow("qm583-transmitter") << "qm583-transmitter" << 0xC446 << 'T';
        QTest::newRow("qm581-transmitter") << "qm581-transmitter" << 0xC441 << 'T';
        QTest::newRow("qm582-transmitter") << "qm582-transmitter" << 0xC42A << 'T';
    }
    void identification()
    {
        QFETCH(QString, name);
        QFETCH(int, productId);
        QFETCH(char, letter);
        int id = 0;
        const int h = attachOpen(name.toStdString(), &id);
        QVERIFY(h >= 0);
        const auto list = kit.enumerate();
        QCOMPARE(int(list.size()), 1);
        QCOMPARE(int(list[0].vendorId), int(uint16_t(QM58X_BOARD_VENDOR_ID)));
        QCOMPARE(int(list[0].productId), productId);

        // The identify answer fills the whole report: report id 0, the echoed command 03, the kind
        // letter, then the version text "1.00" ending in a NUL.
        const Bytes r = query(h, bytes({0x03}));
        QCOMPARE(int(r.size()), 65);
        const Bytes head = bytes({0x00, 0x03, letter, '1', '.', '0', '0', 0x00});
        QVERIFY(std::equal(head.begin(), head.end(), r.begin()));

        // A version text of the firmware's own, as the receiver tab decodes it.
        boardAt<SimFirmwareBoard>(id)->setFirmwareVersion("321.0");
        const Bytes v = query(h, bytes({0x03}));
        // The hex bytes are the ASCII codes of "321.0". Index 2 holds the letter, indexes 3 to 7
        // hold the five characters and index 8 holds the NUL.
        const Bytes expected = bytes({0x00, 0x03, letter, 0x33, 0x32, 0x31, 0x2E, 0x30, 0x00});
        QVERIFY(std::equal(expected.begin(), expected.end(), v.begin()));
        // From index 9 on everything is zero, so the longer text leaves none of its own bytes
        // behind and the firmware pads the rest.
        QVERIFY(std::all_of(v.begin() + 9, v.end(), [](uint8_t b) { return b == 0; }));
    }

    // The replies column is the number of input reports a single command produces. Zero means the
    // board takes the command silently or ignores it.
    void replyCount_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Bytes>("payload");
        QTest::addColumn<int>("replies");
        const char *rx = "qm583-receiver";
        QTest::newRow("rx identify") << rx << bytes({0x03}) << 1;
        QTest::newRow("rx register read") << rx << bytes({0x02, 0x07}) << 1;
        QTest::newRow("rx count") << rx << bytes({0x07}) << 1;
        QTest::newRow("rx register write") << rx << bytes({0x01, 0x03, 0x22}) << 0;
        // addRow formats each name, giving "rx 05 00" to "rx 05 05": none of these arguments is
        // answered.
        for (int a = 0; a <= 5; ++a)
            QTest::addRow("rx 05 %02x", a) << rx << bytes({0x05, a}) << 0;
        QTest::newRow("rx measure ch 3") << rx << bytes({0x06, 0x03}) << 0;
        QTest::newRow("rx measure stop") << rx << bytes({0x06, 0x00}) << 0;
        QTest::newRow("rx store") << rx << bytes({0x08, 0x00}) << 0;
        // A receiver stays silent on the transmitter's settings and buzzer queries.
        QTest::newRow("rx transmitter query 04") << rx << bytes({0x04}) << 0;
        QTest::newRow("rx transmitter query 0C") << rx << bytes({0x0C}) << 0;
        QTest::newRow("rx unknown") << rx << bytes({0x55, 0x02}) << 0;
        // An empty payload still sends a full report of zeros after the report id, and it is not
        // answered.
        QTest::newRow("rx empty") << rx << bytes({}) << 0;
        const char *tx = "transmitter";
        QTest::newRow("tx identify") << tx << bytes({0x03}) << 1;
        QTest::newRow("tx settings") << tx << bytes({0x04}) << 1;
        QTest::newRow("tx buzzer") << tx << bytes({0x0C}) << 1;
        QTest::newRow("tx register read") << tx << bytes({0x02, 0x00}) << 1;
        QTest::newRow("tx burst") << tx << bytes({0x05, 0x01, 0xF4}) << 0;
        QTest::newRow("tx preamble") << tx << bytes({0x06, 0x00, 0x03}) << 0;
        // On a transmitter 0x07 with arguments is the rate setting, which answers nothing, while
        // on a receiver the bare 0x07 count query answers once.
        QTest::newRow("tx rate (receiver's count query)") << tx << bytes({0x07, 0x00, 0x7A}) << 0;
        QTest::newRow("tx length") << tx << bytes({0x08, 0x20}) << 0;
        QTest::newRow("tx mode") << tx << bytes({0x09, 0x01}) << 0;
        QTest::newRow("tx pattern") << tx << bytes({0x0A, 5, 6, 9, 10, 0, 0, 0, 0}) << 0;
        QTest::newRow("tx buzzer on") << tx << bytes({0x0B, 0x01}) << 0;
        QTest::newRow("tx store") << tx << bytes({0x0D, 0x00}) << 0;
        QTest::newRow("tx restore") << tx << bytes({0x0E, 0x00}) << 0;
        QTest::newRow("tx unknown") << tx << bytes({0x10}) << 0;
    }
    // Each payload goes over both pipes: the interrupt pipe through write and read, then the
    // control pipe through setOutputReport and getInputReport. Both must give the same number of
    // replies.
    void replyCount()
    {
        QFETCH(QString, name);
        QFETCH(Bytes, payload);
        QFETCH(int, replies);
        int id = 0;
        const int h = attachOpen(name.toStdString(), &id);
        QVERIFY(h >= 0);
        send(h, payload);
        QCOMPARE(int(drain(h).size()), replies);

        // The control pipe is answered alike.
        Bytes r(SimReportPayload + 1, 0);
        std::copy(payload.begin(), payload.end(), r.begin() + 1);
        QVERIFY(kit.setOutputReport(h, r.data(), r.size()));
        int got = 0;
        Bytes in(SimReportPayload + 1);
        // getInputReport returns false once no answer is prepared, so the loop counts exactly the
        // answers the board prepared.
        while (kit.getInputReport(h, in.data(), in.size()))
            ++got;
        QCOMPARE(got, replies);
        // Once both pipes have been read dry, nothing stays queued on the board.
        QCOMPARE(int(kit.board(id)->pendingReplies()), 0);
    }

    // A board put back after it was pulled starts without the answers it had queued.
    void replugDropsQueuedAnswers()
    {
        int id = 0;
        const int h = attachOpen("qm583-receiver", &id);
        QVERIFY(h >= 0);
        std::shared_ptr<SimBoard> board = kit.board(id);
        // setReg puts the value straight into the board, without a bus write.
        board->setReg(9, 0x5A);
        send(h, bytes({0x02, 9}));
        // The read is sent but never drained, so its answer stays queued while the board is
        // pulled.
        QCOMPARE(int(board->pendingReplies()), 1);
        // The board is removed while its handle is still open. The handle is closed only
        // afterwards.
        kit.remove(id);
        kit.close(h);

        // The same board object is attached again and gets a new id. Its registers survive, since
        // 0x5A reads back, but the queued answer is gone.
        const int back = kit.attach(board);
        const int h2 = kit.open(kit.path(back));
        QVERIFY(h2 >= 0);
        QCOMPARE(int(board->pendingReplies()), 0);
        QCOMPARE(readRegister(h2, 9), 0x5A);
    }

    void registerTables_data()
    {
        // What the receiver controls and operations of each chip write, (register, mask); a
        // register with mask 0 exists but is read-only.
        QTest::addColumn<int>("chip");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Uses>("uses");
        // The uses all three chips share. Register 3, for example, is covered by 0x07 | 0x38 |
        // 0x40 | 0x80 = 0xFF, so every bit of it must be writable.
        const Uses shared = {
            {3, 0x07}, {3, 0x38}, {3, 0x40}, {3, 0x80},         // envelope, slices, hysteresis
            {4, 0x0F}, {4, 0x30}, {4, 0xC0},                    // gain, damper, off time
            {5, 0xF0}, {5, 0x0F}, {6, 0xF0}, {6, 0x0F},         // pattern
            {7, 0x1F}, {7, 0xE0}, {8, 0x07},                    // rate, time-out, artificial wake-up
            {1, 0x01}, {1, 0x02}, {1, 0x04}, {1, 0x10}, {1, 0x20}, {1, 0x40}, {1, 0x80},
            {2, 0x03}, {2, 0x80},                               // tolerance, threshold reduction
        };
        // Only the QM583 adds register 14, with mask 0, and registers 16 to 19.
        QTest::newRow("QM583") << int(SimChip::QM583) << "qm583-receiver"
                               << shared + Uses{
                                      {0, 0x02}, {0, 0x04}, {0, 0x08}, {0, 0x30}, {0, 0x40}, {0, 0x80},
                                      {1, 0x08}, {2, 0x0C}, {2, 0x20}, {14, 0x00}, {16, 0x80},
                                      {17, 0x1F}, {18, 0x1F}, {19, 0x1F}};
        QTest::newRow("QM581") << int(SimChip::QM581) << "qm581-receiver"
                               << shared + Uses{{0, 0x20}, {0, 0x01}, {0, 0x0C}};
        QTest::newRow("QM582") << int(SimChip::QM582) << "qm582-receiver"
                               << shared + Uses{
                                      {0, 0x02}, {0, 0x04}, {0, 0x08}, {0, 0x30}, {0, 0x01}};
    }
    // Two checks. First, the OR of the listed masks per register must equal the writable bits of
    // the chip table. Comparing whole maps also catches a register present on one side only: a use
    // with mask 0 still creates its key. Second, every address from 0 to 255 is read, written with
    // all ones and written with all zeros over the bus.
    void registerTables()
    {
        QFETCH(int, chip);
        QFETCH(QString, name);
        QFETCH(Uses, uses);
        const SimChip c = SimChip(chip);
        std::map<int, int> writable;
        for (const auto &u : uses)
            writable[u.first] |= u.second;
        std::map<int, int> tableWritable;
        for (const SimChipRegister &r : simChipRegisters(c))
            tableWritable[r.address] = ~r.readOnlyMask & 0xFF;
        QCOMPARE(tableWritable, writable);

        // Over the bus: defaults, and writes of all ones and all zeros keep the read-only bits.
        const int h = attachOpen(name.toStdString());
        QVERIFY(h >= 0);
        for (int a = 0; a < 256; ++a) {
            // An address missing from the table counts as default 0 and fully read-only, so it
            // reads 0 whatever is written to it.
            const SimChipRegister *r = simChipRegister(c, uint8_t(a));
            const int def = r ? r->defaultValue : 0;
            const int ro = r ? r->readOnlyMask : 0xFF;
            QCOMPARE(readRegister(h, a), def);
            writeRegister(h, a, 0xFF);
            // Read-only bits keep the default and writable bits take the write. With default 0x80
            // and read-only mask 0xC0, writing 0xFF reads back 0x80 | 0x3F = 0xBF, and writing
            // 0x00 reads back 0x80.
            QCOMPARE(readRegister(h, a), (def & ro) | (0xFF & ~ro));
            writeRegister(h, a, 0x00);
            QCOMPARE(readRegister(h, a), def & ro);
        }
    }

    void defaultsDecode_data()
    {
        QTest::addColumn<int>("chip");
        QTest::newRow("QM583") << int(SimChip::QM583);
        QTest::newRow("QM581") << int(SimChip::QM581);
        QTest::newRow("QM582") << int(SimChip::QM582);
    }
    // Checks that each chip's default register values decode to items the receiver tab can show,
    // and that they match the default transmitter settings. The value lambda dereferences the
    // table entry unchecked, so every address it is given must exist for that chip.
    void defaultsDecode()
    {
        QFETCH(int, chip);
        const SimChip c = SimChip(chip);
        auto value = [c](int address) { return int(simChipRegister(c, uint8_t(address))->defaultValue); };

        // Fields whose width allows more values than the control has items.
        const int lowPower = c == SimChip::QM581 ? (value(0) >> 5) & 1 : (value(0) >> 4) & 3;
        QVERIFY(lowPower < (c == SimChip::QM581 ? 2 : 3));
        QVERIFY((value(2) & 3) < 3); // frequency detection tolerance
        const int gain = value(4) & 0x0F;
        QVERIFY(gain == 0 || (gain >= 4 && gain % 2 == 0)); // selected and not rewritten
        const int rate = value(7) & 0x1F;
        // The rate field is 5 bits wide. Its valid range starts at 3 because the transmitter
        // comparison below maps rate 3 to index 0.
        QVERIFY(rate >= 3 && rate <= 31);
        // 16-bit patterns (QM583: register 0 bit 7 clear): every nibble a chip symbol.
        if (c == SimChip::QM583)
            QCOMPARE(value(0) & 0x80, 0);
        const std::set<int> symbols = {0x5, 0x6, 0x9, 0xA};
        for (int a : {5, 6}) {
            QVERIFY(symbols.count(value(a) >> 4));
            QVERIFY(symbols.count(value(a) & 0x0F));
        }
        // The QM583 display-clock box writes register 2 bits 3:2 from register 16 bit 7.
        if (c == SimChip::QM583)
            QCOMPARE(value(2) & 0x0C, (value(16) & 0x80) ? 0x0C : 0);

        // A fresh kit is tuned to itself: the transmitter's pattern and symbol rate.
        const SimTransmitterSettings tx;
        // The nibble order is register 6 high, 6 low, 5 high, 5 low. It must equal the first four
        // symbols of the default transmitter pattern.
        const Bytes pattern = {uint8_t(value(6) >> 4), uint8_t(value(6) & 0xF), uint8_t(value(5) >> 4),
                               uint8_t(value(5) & 0xF)};
        QVERIFY(std::equal(pattern.begin(), pattern.end(), tx.pattern.begin()));
        QCOMPARE(int(tx.patternLength), 0x10);
        // 0.000008 × 32768 = 0.262144, so y is the symbol rate code scaled by that factor.
        const double y = tx.symbolRateCode * 0.000008 * 32768;
        // y is rounded, with an exact half going down, and then 4 is taken off. For a code of 31,
        // y = 8.126…, which rounds to 8 and gives an index of 4: the index of a receiver rate
        // field of 7.
        const int txIndex = int(y) + (y - int(y) > 0.5 ? 1 : 0) - 4;
        QCOMPARE(txIndex, rate - 3);
    }

    void receiverActions_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"qm583-receiver", "qm581-receiver", "qm582-receiver"})
            QTest::newRow(name) << name;
    }
    // Every chip's receiver board takes the receiver tab's commands alike.
    void receiverActions()
    {
        QFETCH(QString, name);
        int id = 0;
        const int h = attachOpen(name.toStdString(), &id);
        auto board = boardAt<SimReceiverBoard>(id);
        // Four arguments are sent but only three actions are recorded, so one of them records
        // none. None of these changes the measurement channel.
        for (int a : {0x00, 0x01, 0x03, 0x09})
            send(h, bytes({0x05, a}));
        send(h, bytes({0x06, 0x04})); // no such channel
        using A = SimReceiverBoard::Action;
        QCOMPARE(board->actions(), (std::vector<A>{A::ClearWake, A::ResetRssi, A::ClearFalseWakeup}));
        QCOMPARE(board->measurementChannel(), 0);

        // Preset: the chip's defaults come back, the flash copy is untouched.
        writeRegister(h, 3, 0xC7);
        writeRegister(h, 7, 0xFF);
        send(h, bytes({0x05, 0x04}));
        QCOMPARE(readRegister(h, 3), 0x01);
        QCOMPARE(readRegister(h, 7), 0x07);

        // Store: the registers as they stand go to flash; another argument stores nothing.
        writeRegister(h, 3, 0x55);
        // An argument other than 0 stores nothing. The flash copy still holds 0x01 because the
        // preset does not touch flash.
        send(h, bytes({0x08, 0x01}));
        QCOMPARE(int(board->flashRegister(3)), 0x01);
        // Argument 0 copies the live registers to flash: register 3 becomes 0x55 and register 7
        // the 0x07 left by the preset. The live registers stay as they were.
        send(h, bytes({0x08, 0x00}));
        QCOMPARE(int(board->flashRegister(3)), 0x55);
        QCOMPARE(int(board->flashRegister(7)), 0x07);
        QCOMPARE(readRegister(h, 3), 0x55);
        QCOMPARE(board->actions().back(), A::StoreSettings);
    }

    // The command column is the argument of a 0x05 command. Register 14 reads 0x80 after a
    // calibration that succeeded and 0x40 after one that failed. The QM581 and QM582 have no
    // register 14, so it reads 0 there whatever the outcome.
    void calibration_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("register14");
        QTest::addColumn<int>("kind");
        using C = SimReceiverBoard::Calibration;
        QTest::newRow("SPI ok") << "qm583-receiver" << 0x02 << true << 0x80 << int(C::OverSpi);
        QTest::newRow("SPI failed") << "qm583-receiver" << 0x02 << false << 0x40 << int(C::OverSpi);
        QTest::newRow("LC ok") << "qm583-receiver" << 0x05 << true << 0x80 << int(C::WithLcAntenna);
        QTest::newRow("LC failed") << "qm583-receiver" << 0x05 << false << 0x40 << int(C::WithLcAntenna);
        QTest::newRow("QM581 has no register 14") << "qm581-receiver" << 0x02 << true << 0x00 << int(C::OverSpi);
        QTest::newRow("QM582 has no register 14") << "qm582-receiver" << 0x02 << true << 0x00 << int(C::OverSpi);
    }
    void calibration()
    {
        QFETCH(QString, name);
        QFETCH(int, command);
        QFETCH(bool, succeeds);
        QFETCH(int, register14);
        QFETCH(int, kind);
        int id = 0;
        const int h = attachOpen(name.toStdString(), &id);
        auto board = boardAt<SimReceiverBoard>(id);
        QCOMPARE(int(board->lastCalibration()), int(SimReceiverBoard::Calibration::None));
        QCOMPARE(readRegister(h, 14), 0);
        // A first run with the opposite outcome comes first, so that the checked value can only
        // come from the second run.
        board->setCalibrationSucceeds(!succeeds);
        send(h, bytes({0x05, command})); // a second run replaces the first result
        board->setCalibrationSucceeds(succeeds);
        send(h, bytes({0x05, command}));
        QCOMPARE(readRegister(h, 14), register14);
        QCOMPARE(int(board->lastCalibration()), kind);
        // Register 14 is fully read-only, mask 0 in registerTables, and a chip without it reads 0,
        // so this write changes nothing on any row.
        writeRegister(h, 14, 0x00); // read-only for the host
        QCOMPARE(readRegister(h, 14), register14);
        send(h, bytes({0x05, 0x04})); // the preset clears it
        QCOMPARE(readRegister(h, 14), 0);
    }

    // Every row fits count = round(256 MHz / hz), capped at 0xFFFF, with 0 when there is no
    // resonance. For example 256e6 / 1000 = 256000, which caps to 0xFFFF, and 256e6 / 125030 =
    // 2047.51, which rounds to 2048.
    void resonance_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<int>("count");
        QTest::newRow("125 kHz") << 125000.0 << 2048;
        QTest::newRow("12.8 kHz") << 12800.0 << 20000;
        QTest::newRow("256 MHz") << 256e6 << 1;
        QTest::newRow("rounded") << 125030.0 << 2048; // 2047.51
        QTest::newRow("saturated") << 1000.0 << 0xFFFF;
        QTest::newRow("no resonance") << 0.0 << 0;
    }
    void resonance()
    {
        QFETCH(double, hz);
        QFETCH(int, count);
        int id = 0;
        const int h = attachOpen("qm583-receiver", &id);
        auto board = boardAt<SimReceiverBoard>(id);
        QCOMPARE(board->resonanceFrequency(1), SimReceiverBoard::DefaultResonanceHz);
        // Nothing measured yet: count 0.
        Bytes idle(SimReportPayload + 1, 0);
        idle[1] = 0x07;
        // Before any measurement the count answer is the echoed 0x07 followed by zeros: channel 0,
        // count 0.
        QCOMPARE(query(h, bytes({0x07})), idle);

        board->setResonanceFrequency(2, hz);
        // Channel 1 keeps the default frequency, and its count comes out at 2048.
        send(h, bytes({0x06, 0x01}));
        Bytes r = query(h, bytes({0x07}));
        QCOMPARE(int(r[2]), 1);
        // The count answer holds the channel at index 2 and a big-endian 16-bit count at indexes 3
        // and 4.
        QCOMPARE(r[3] << 8 | r[4], 2048);
        send(h, bytes({0x06, 0x02}));
        r = query(h, bytes({0x07}));
        QCOMPARE(int(r[2]), 2);
        QCOMPARE(r[3] << 8 | r[4], count);
        QCOMPARE(int(board->measurementCount()), count);
        // Argument 0 stops measuring. The answer then drops back to channel 0 with count 0.
        send(h, bytes({0x06, 0x00}));
        r = query(h, bytes({0x07}));
        QCOMPARE(int(r[2]), 0);
        QCOMPARE(r[3] << 8 | r[4], 0);
    }

    void transmitterCommands()
    {
        int id = 0;
        const int h = attachOpen("qm581-transmitter", &id);
        auto board = boardAt<SimTransmitterBoard>(id);
        // The settings answer after report id 0 and the echoed 0x04. Each setter below rewrites
        // its own field of it: 05 01 F4, for instance, turns indexes 2 and 3 into 01 F4, which is
        // the carrierBurst of 500 checked further down.
        const Bytes defaults = bytes({0x00, 0x04, 0x00, 0xFA, 0x00, 0x03, 0x00, 0x1F, 0x10, 0x00,
                                      0x09, 0x06, 0x05, 0x0A, 0x00, 0x00, 0x00, 0x00});
        Bytes r = query(h, bytes({0x04}));
        QVERIFY(std::equal(defaults.begin(), defaults.end(), r.begin()));
        // Index 2 of the buzzer answer is the buzzer state, on (1) by default.
        QCOMPARE(query(h, bytes({0x0C}))[2], uint8_t(1));

        send(h, bytes({0x05, 0x01, 0xF4}));
        send(h, bytes({0x06, 0x00, 0x0A}));
        send(h, bytes({0x07, 0x00, 0x7A}));
        send(h, bytes({0x08, 0x20}));
        send(h, bytes({0x09, 0x01}));
        send(h, bytes({0x0A, 0x0A, 0x09, 0x06, 0x05, 0x05, 0x06, 0x09, 0x0A}));
        send(h, bytes({0x0B, 0x00}));
        const Bytes changed = bytes({0x00, 0x04, 0x01, 0xF4, 0x00, 0x0A, 0x00, 0x7A, 0x20, 0x01,
                                     0x0A, 0x09, 0x06, 0x05, 0x05, 0x06, 0x09, 0x0A});
        r = query(h, bytes({0x04}));
        QVERIFY(std::equal(changed.begin(), changed.end(), r.begin()));
        QCOMPARE(query(h, bytes({0x0C}))[2], uint8_t(0));
        QVERIFY(!board->buzzerOn());
        // The setters change only the live settings. The flash copy still equals a default
        // SimTransmitterSettings.
        QVERIFY(board->flashSettings() == SimTransmitterSettings());

        // Store keeps the settings; restore brings the defaults back into both.
        send(h, bytes({0x0D, 0x01}));
        QVERIFY(board->flashSettings() == SimTransmitterSettings());
        send(h, bytes({0x0D, 0x00}));
        QVERIFY(board->flashSettings() == board->settings());
        QCOMPARE(int(board->flashSettings().carrierBurst), 500);
        // Restore also turns the buzzer back on, which the 0x0B 0x00 command had turned off.
        send(h, bytes({0x0E, 0x00}));
        QVERIFY(board->settings() == SimTransmitterSettings());
        QVERIFY(board->flashSettings() == SimTransmitterSettings());
        r = query(h, bytes({0x04}));
        QVERIFY(std::equal(defaults.begin(), defaults.end(), r.begin()));
        QVERIFY(board->buzzerOn());
    }

    void bootloaderSwitch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("receiver") << "qm582-receiver";
        QTest::newRow("transmitter") << "transmitter";
    }
    // Only the payload EB 00 switches. The application board leaves, with a departure event
    // carrying its old path and product id, and a bootloader arrives with the same vendor id and
    // product id 0. The bootloader holds the application object, and simLeaveBootloader puts that
    // object back unchanged under a new id.
    void bootloaderSwitch()
    {
        QFETCH(QString, name);
        std::vector<SimDeviceEvent> events;
        const int token = kit.addListener([&](const SimDeviceEvent &e) { events.push_back(e); });
        int id = 0;
        const int h = attachOpen(name.toStdString(), &id);
        const std::shared_ptr<SimBoard> application = kit.board(id);
        const uint16_t vid = application->vendorId();
        const uint16_t pid = application->productId();
        application->setReg(5, 0x66);
        // Drops the arrival event of the attach, so only the switch's own events are counted.
        events.clear();

        send(h, bytes({0xEB, 0x01})); // not the switch
        // EB 01 leaves the board in place and answers nothing.
        QCOMPARE(kit.boardIds(), std::vector<int>{id});
        send(h, bytes({0xEB, 0x00}));
        QVERIFY(drain(h).empty());
        QCOMPARE(int(events.size()), 2);
        QVERIFY(!events[0].arrived);
        QCOMPARE(events[0].path, kit.path(id));
        QCOMPARE(int(events[0].productId), int(pid));
        QVERIFY(events[1].arrived);
        QCOMPARE(int(events[1].vendorId), int(vid));
        QCOMPARE(int(events[1].productId), 0);
        const auto list = kit.enumerate();
        QCOMPARE(int(list.size()), 1);
        QCOMPARE(int(list[0].productId), 0);
        QCOMPARE(list[0].path, events[1].path);
        // The handle on the board that left is dead.
        Bytes r(SimReportPayload + 1, 0);
        // The old handle points at the board that left, so writing on it fails.
        QCOMPARE(kit.write(h, r.data(), r.size(), 1000), HidIo::Failed);
        kit.close(h);

        const int boot = kit.boardIds().front();
        auto bootloader = boardAt<SimBootloaderBoard>(boot);
        QVERIFY(bootloader);
        QCOMPARE(bootloader->application(), application);

        events.clear();
        const int back = simLeaveBootloader(kit, boot);
        QVERIFY(back > 0);
        QCOMPARE(kit.boardIds(), std::vector<int>{back});
        QCOMPARE(kit.board(back), application);
        QCOMPARE(int(events.size()), 2);
        QVERIFY(!events[0].arrived);
        QCOMPARE(int(events[0].productId), 0);
        QVERIFY(events[1].arrived);
        QCOMPARE(int(events[1].productId), int(pid));
        const int h2 = kit.open(kit.path(back));
        QVERIFY(h2 >= 0);
        // Register 5 still holds the 0x66 set before the switch, and the identify command is
        // answered again with its 0x03 echo.
        QCOMPARE(readRegister(h2, 5), 0x66); // the board came back as it left
        QCOMPARE(query(h2, bytes({0x03}))[1], uint8_t(0x03));
        // simLeaveBootloader answers 0 when the board at the id is not a bootloader.
        QCOMPARE(simLeaveBootloader(kit, back), 0); // not a bootloader
        kit.removeListener(token);
    }

    void bootloaderFactory()
    {
        // The factory wraps the leaving application in a ReturningBootloader, whose start packet
        // hands the bus back.
        setSimBootloaderFactory([](std::shared_ptr<SimBoard> application) {
            return std::make_shared<ReturningBootloader>(std::move(application));
        });
        int id = 0;
        int h = attachOpen("qm583-transmitter", &id);
        auto application = boardAt<SimTransmitterBoard>(id);
        // The buzzer is turned off before the switch, so the check after the return shows the
        // settings were kept.
        send(h, bytes({0x0B, 0x00}));
        send(h, bytes({0xEB, 0x00}));
        kit.close(h);
        const int boot = kit.boardIds().front();
        QVERIFY(boardAt<ReturningBootloader>(boot));

        // The bootloader's start packet brings the board back, settings and flash copy intact.
        h = kit.open(kit.path(boot));
        // handleReport schedules the switch back. After the close exactly one board is left, the
        // application object itself.
        send(h, bytes({0x55, 0x02}));
        kit.close(h);
        QCOMPARE(int(kit.boardIds().size()), 1);
        const int back = kit.boardIds().front();
        // The board is held as a SimTransmitterBoard and the kit hands out SimBoard pointers, so
        // one side is cast before the compare.
        QCOMPARE(kit.board(back), std::static_pointer_cast<SimBoard>(application));
        QVERIFY(!application->buzzerOn());

        // No bootloader: the board leaves and nothing takes its place.
        setSimBootloaderFactory([](std::shared_ptr<SimBoard>) { return nullptr; });
        h = kit.open(kit.path(back));
        send(h, bytes({0xEB, 0x00}));
        QVERIFY(kit.enumerate().empty());
        kit.close(h);
        QCOMPARE(simEnterBootloader(kit, back), 0); // gone already
    }
};

// Builds main() around a QCoreApplication, with no GUI, and runs the TestSimBoards slots.
QTEST_GUILESS_MAIN(TestSimBoards)
#include "tst_simboards.moc"
