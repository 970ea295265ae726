/*
 * Exercises BoardCommand against a simulated USB HID kit: the command and query text its builders
 * produce and the output reports that text becomes, the parsing of reply bytes, words and version
 * text, board identification by tab-like objects, and the gate that sends a command only when the
 * board kind matches. Each test slot runs between init and cleanup, which install a manual clock
 * and a SimKit as the HID backend and create a fresh USBHIDCommunication. ScriptedBoard answers
 * chosen command bytes with fixed payloads and records whether the command mutex was held. FakeTab
 * mirrors a plugin tab that identifies on connectionChanged and refreshes with its board's query.
 * Most checks count the interrupt-out reports in the kit log.
 */
#include "boardcommand.h"
#include "clock.h"
#include "plugintestsupport.h"
#include "simkit/simboards.h"
#include "simkit/simkit.h"
#include "usbhidcommunication.h"

#include <QLabel>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <memory>

using namespace platform;

namespace {

// A board whose answers the test writes: a reply payload per command byte (03 included), the
// register protocol for the rest. It notes for each report whether the command mutex was held.
class ScriptedBoard : public SimBoard
{
public:
    // Uses the same vendor and product id as a QM583 kit, so the communication object finds and
    // opens it like that board.
    ScriptedBoard()
        : SimBoard(simBoardVendorId(), simKitProductId(SimChip::QM583))
    {
    }

    // Keyed by the command byte payload[0]; a hit is answered with exactly these bytes and skips
    // the base class's register handling.
    std::map<uint8_t, std::vector<uint8_t>> replies;
    // One entry per report handled, in arrival order, so tests can read both how many reports
    // reached the board and the mutex state for each.
    std::vector<std::pair<uint8_t, bool>> seen; // command byte, command mutex held

protected:
    void handleReport(const uint8_t *payload) override
    {
        // tryLock fails while anyone holds the mutex, the sending thread included, so a failure
        // means held; a success must be undone at once so that the probe itself never keeps the
        // lock.
        const bool held = !commandMutex().tryLock();
        if (!held)
            commandMutex().unlock();
        seen.emplace_back(payload[0], held);
        // An unscripted command falls through to SimBoard, so a ScriptedBoard with an empty map
        // behaves like a plain board.
        auto it = replies.find(payload[0]);
        if (it != replies.end())
            reply(it->second);
        else
            SimBoard::handleReport(payload);
    }
};

// The part of a plugin tab that the protocol drives: identification on connectionChanged and a
// refresh that reads its board's query, as the receiver and transmitter tabs do.
class FakeTab : public QObject
{
    Q_OBJECT

public:
    // Connects in the constructor, so only connectionChanged emissions after construction reach
    // this tab; a tab built after connectDevice misses that connection's signal.
    FakeTab(VTXCommunication *c, int b)
        : comm(c), board(b)
    {
        label.setText(QStringLiteral("old"));
        connect(comm, &VTXCommunication::connectionChanged, this, &FakeTab::onConnectionChanged);
    }

    VTXCommunication *comm;
    int board;
    QLabel label;
    int claims = 0;
    int updates = 0;
    int lastUpdateResult = 0;
    QString lastUpdateAnswer;

    uchar refreshQuery() const
    {
        // Receiver tabs refresh with ResonanceCount and transmitter tabs with TransmitterSettings,
        // which lets the tests tell from the kit log which tab refreshed.
        return board == BoardCommand::ReceiverBoard ? BoardCommand::ResonanceCount : BoardCommand::TransmitterSettings;
    }

public slots:
    void onConnectionChanged(bool connected)
    {
        // identify returns true only when the board answers as this tab's kind; only then is the
        // claim counted and the refresh sent, still inside the signal handler.
        if (BoardCommand::identify(comm, connected, board, &label)) {
            ++claims;
            doUpdate();
        }
    }

    void doUpdate()
    {
        ++updates;
        // Stores both the result code and the answer, so tests can check a gated-off query, which
        // returns 0 and leaves the answer empty.
        lastUpdateResult = BoardCommand::sendQuery(comm, board, refreshQuery(), &lastUpdateAnswer);
    }
};

} // namespace

// Test slots share the fixture below; QtTest calls init before and cleanup after every slot and
// every data row.
class TestBoardCommand : public QObject
{
    Q_OBJECT

private:
    // Output reports whose command byte (byte 1) is cmd.
    int sent(uint8_t cmd) const
    {
        // Byte 0 of each logged report is the report id (00 in every expected report below) and
        // byte 1 is the command, so a report needs at least two bytes to be counted.
        int n = 0;
        for (const SimLogEntry &e : kit->log())
            if (e.pipe == SimLogEntry::InterruptOut && e.data.size() > 1 && e.data[1] == cmd)
                ++n;
        return n;
    }
    int outReports() const
    {
        int n = 0;
        // Counts every interrupt-out report whatever its command, which is how a gated command is
        // shown never to reach the queue.
        for (const SimLogEntry &e : kit->log())
            n += e.pipe == SimLogEntry::InterruptOut;
        return n;
    }

    std::unique_ptr<ManualClock> manual;
    std::unique_ptr<ScopedClock> scoped;
    std::unique_ptr<SimKit> kit;
    std::unique_ptr<ScopedHidBackend> backendInstalled;
    USBHIDCommunication *comm = nullptr;

private slots:
    void init()
    {
        // Replaces the real clock so that time-outs expire without waiting; a silent board
        // therefore fails at once instead of stalling the test.
        manual = std::make_unique<ManualClock>(); // time-outs pass at once
        scoped = std::make_unique<ScopedClock>(manual.get());
        kit = std::make_unique<SimKit>();
        // Takes kit.get(), so the kit must outlive this object; cleanup resets them in the reverse
        // order.
        backendInstalled = std::make_unique<ScopedHidBackend>(kit.get());
        // Built after the backend is installed, so its connects go to the simulated kit.
        comm = pluginComm();
    }

    void cleanup()
    {
        // Disconnects and deletes the communication first, while the backend and kit it talks to
        // still exist; the clock goes last because ScopedClock holds a raw pointer to it.
        comm->disconnectDevice();
        delete comm;
        backendInstalled.reset();
        kit.reset();
        scoped.reset();
        manual.reset();
    }

    void builders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The hex length fixes how many leading bytes are compared: "000501f4" has 8 digits, so
        // the first 4 bytes of the report are checked.
        QTest::addColumn<QByteArray>("report"); // the first bytes of the output report, as hex

        QTest::newRow("burst 500") << BoardCommand::wordCommand(BoardCommand::CarrierBurst, 500)
                                   << "SetOutputReport_Interrupt(000501f4)" << QByteArray("000501f4");
        QTest::newRow("preamble 3") << BoardCommand::wordCommand(BoardCommand::PreambleSymbols, 3)
                                    << "SetOutputReport_Interrupt(00060003)" << QByteArray("00060003");
        QTest::newRow("rate code 122") << BoardCommand::wordCommand(BoardCommand::SymbolRate, 122)
                                       << "SetOutputReport_Interrupt(0007007a)" << QByteArray("0007007a");
        QTest::newRow("bootloader") << BoardCommand::byteCommand(BoardCommand::EnterBootloader, 0)
                                    << "SetOutputReport_Interrupt(00EB00)" << QByteArray("00eb00");
        QTest::newRow("measure channel 3") << BoardCommand::byteCommand(BoardCommand::ResonanceMeasure, 3)
                                           << "SetOutputReport_Interrupt(000603)" << QByteArray("000603");
        QTest::newRow("pattern") << BoardCommand::command(BoardCommand::WakeupPattern, "0906050A00000000")
                                 << "SetOutputReport_Interrupt(000A0906050A00000000)"
                                 << QByteArray("000a0906050a00000000");
        QTest::newRow("buzzer on") << BoardCommand::byteCommand(BoardCommand::Buzzer, 1)
                                   << "SetOutputReport_Interrupt(000B01)" << QByteArray("000b01");
        // Queries produce the combination form, whose second parenthesis holds 00 rather than
        // further arguments.
        QTest::newRow("settings query") << BoardCommand::queryText(BoardCommand::TransmitterSettings)
                                        << "SetOutputGetInputCombinationReport_Interrupt(0004)(00)"
                                        << QByteArray("0004");
        QTest::newRow("identification query") << BoardCommand::queryText(BoardCommand::Identify)
                                              << "SetOutputGetInputCombinationReport_Interrupt(0003)(00)"
                                              << QByteArray("0003");
    }

    void builders()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QByteArray, report);
        QCOMPARE(text, expected);

        // A plain SimBoard is enough, because only the first logged output report is inspected,
        // not the board's answer.
        kit->attach(std::make_shared<SimBoard>(simBoardVendorId(), simKitProductId(SimChip::QM583)));
        QCOMPARE(comm->connectDevice(), 0);
        QString answer;
        comm->sendCommand(text, &answer);
        const std::vector<SimLogEntry> log = kit->log();
        QVERIFY(!log.empty());
        QCOMPARE(log.front().pipe, SimLogEntry::InterruptOut);
        const std::vector<uint8_t> &data = log.front().data;
        const QByteArray bytes = QByteArray(reinterpret_cast<const char *>(data.data()), int(data.size()));
        // Each hex row is matched on its first report.size()/2 bytes, then every remaining byte of
        // the report must be zero padding.
        QCOMPARE(bytes.left(report.size() / 2).toHex(), report);
        QCOMPARE(bytes.mid(report.size() / 2).count('\0'), bytes.size() - report.size() / 2);
    }

    void transmitterBoardTakesTheArguments()
    {
        auto board = std::make_shared<SimTransmitterBoard>();
        kit->attach(board);
        // Set by hand so that the transmitter gate lets these commands out without an
        // identification round first.
        comm->boardKind = BoardCommand::TransmitterBoard;
        const int T = BoardCommand::TransmitterBoard;
        QCOMPARE(BoardCommand::send(comm, T, BoardCommand::wordCommand(BoardCommand::CarrierBurst, 500)), 0);
        QCOMPARE(BoardCommand::send(comm, T, BoardCommand::wordCommand(BoardCommand::PreambleSymbols, 3)), 0);
        QCOMPARE(BoardCommand::send(comm, T, BoardCommand::wordCommand(BoardCommand::SymbolRate, 122)), 0);
        QCOMPARE(board->settings().carrierBurst, uint16_t(500));
        QCOMPARE(board->settings().preambleSymbols, uint16_t(3));
        QCOMPARE(board->settings().symbolRateCode, uint16_t(122));

        // The settings record reads back field by field.
        QString answer;
        QCOMPARE(BoardCommand::sendQuery(comm, T, BoardCommand::TransmitterSettings, &answer), 0);
        // replyWord reads two bytes big-endian from the given byte offset of the hex answer,
        // counting the leading 00 as byte 0; offsets 2, 4 and 6 are the three fields in the order
        // they were set.
        QCOMPARE(BoardCommand::replyWord(answer, 2), 500);
        QCOMPARE(BoardCommand::replyWord(answer, 4), 3);
        QCOMPARE(BoardCommand::replyWord(answer, 6), 122);
    }

    void replies_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("byte2");
        QTest::addColumn<int>("word3");
        QTest::addColumn<QString>("version");

        // Byte 2 is the first byte after 00 and the command byte 03; versionText takes bytes from
        // there up to the first zero byte, here six bytes ending before the 0000 tail.
        QTest::newRow("R321.0") << "0003523332312e300000" << 0x52 << 0x3332 << "R321.0";
        QTest::newRow("upper-case digits") << "0003C3B5AB00" << 0xC3 << 0xB5AB << QString::fromLatin1("\xC3\xB5\xAB");
        // A zero byte at offset 2 ends the text before it starts, yet replyWord still reads
        // offsets 3 and 4 as 0x5231.
        QTest::newRow("byte 2 is 00") << "0003005231" << 0x00 << 0x5231 << "";
        QTest::newRow("no terminator") << "0003545431" << 0x54 << 0x5431 << "TT1";
        // Nine hex digits hold four whole bytes and a half; the word at offset 3 needs byte 4,
        // which is incomplete, so it reads as -1, while the text keeps the two whole bytes after
        // 03.
        QTest::newRow("half a byte at the end") << "000354543" << 0x54 << -1 << "TT";
        // A non-hex pair at offset 2 makes both readers return -1 and the version text empty, not
        // a partial value.
        QTest::newRow("not hex") << "0003zz31" << -1 << -1 << "";
        QTest::newRow("empty") << "" << -1 << -1 << "";
    }

    void replies()
    {
        QFETCH(QString, answer);
        QFETCH(int, byte2);
        QFETCH(int, word3);
        QFETCH(QString, version);
        QCOMPARE(BoardCommand::replyByte(answer, 2), byte2);
        QCOMPARE(BoardCommand::replyWord(answer, 3), word3);
        QCOMPARE(BoardCommand::versionText(answer), version);
    }

    void identification_data()
    {
        // Scripted replies are raw payloads for command 03 without the report id; "mute" is a
        // receiver board that never answers.
        QTest::addColumn<QString>("board"); // "receiver", "transmitter", "mute", or a scripted reply in hex
        QTest::addColumn<int>("startKind");
        QTest::addColumn<bool>("disconnectAfter");
        QTest::addColumn<QString>("label"); // both tabs show it
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("receiverClaims");
        QTest::addColumn<int>("transmitterClaims");

        const QString fv = QStringLiteral("Firmware Version: ");
        QTest::newRow("R") << "receiver" << 0 << false << fv + "R321.0" << 1 << 1 << 0;
        QTest::newRow("T") << "transmitter" << 0 << false << fv + "T2.10" << 2 << 0 << 1;
        // When the reply yields no letter, the label gets only the prefix, no tab claims the
        // board, and boardKind keeps the start value 2.
        QTest::newRow("byte 2 = 00") << "0300523100" << 2 << false << fv << 2 << 0 << 0;
        QTest::newRow("unknown letter") << "03513100" << 1 << false << fv + "Q1" << 1 << 0 << 0;
        // Replaces the first two of 126 hex digits with 52, giving byte 52 followed by 62
        // identical bytes and no zero byte, so all 63 bytes become label text and the receiver
        // claims.
        QTest::newRow("no terminator") << "03" + QString(126, QLatin1Char('4')).replace(0, 2, "52") << 0 << false
                                       << fv + "R" + QString(62, QLatin1Char('D')) << 1 << 1 << 0;
        // Without a reply the label keeps the constructor's "old" and the start kind stays 2.
        QTest::newRow("no reply") << "mute" << 2 << false << "old" << 2 << 0 << 0;
        // Disconnecting after a claim clears both labels and resets the kind to 0, while the claim
        // and refresh already counted stay.
        QTest::newRow("disconnect") << "receiver" << 0 << true << "" << 0 << 1 << 0;
        QTest::newRow("disconnect after T") << "transmitter" << 1 << true << "" << 0 << 0 << 1;
    }

    void identification()
    {
        QFETCH(QString, board);
        QFETCH(int, startKind);
        QFETCH(bool, disconnectAfter);
        QFETCH(QString, label);
        QFETCH(int, kind);
        QFETCH(int, receiverClaims);
        QFETCH(int, transmitterClaims);

        if (board == QLatin1String("receiver")) {
            auto b = std::make_shared<SimReceiverBoard>(SimChip::QM583);
            b->setFirmwareVersion("321.0");
            kit->attach(b);
        } else if (board == QLatin1String("transmitter")) {
            auto b = std::make_shared<SimTransmitterBoard>();
            b->setFirmwareVersion("2.10");
            kit->attach(b);
        } else if (board == QLatin1String("mute")) {
            auto b = std::make_shared<SimReceiverBoard>(SimChip::QM583);
            SimFaults f;
            f.mute = true;
            b->setFaults(f);
            kit->attach(b);
        } else {
            auto b = std::make_shared<ScriptedBoard>();
            // The hex row becomes the payload the board answers to 03 with; any other command goes
            // to the register handling.
            const QByteArray bytes = QByteArray::fromHex(board.toLatin1());
            b->replies[BoardCommand::Identify] = std::vector<uint8_t>(bytes.begin(), bytes.end());
            kit->attach(b);
        }
        QCOMPARE(comm->connectDevice(), 0); // before the tabs exist, as the root object connects
        FakeTab receiver(comm, BoardCommand::ReceiverBoard);
        FakeTab transmitter(comm, BoardCommand::TransmitterBoard);
        // Set after connectDevice, whose signal no tab received, so each row's start kind is what
        // the identification calls below see.
        comm->boardKind = startKind;

        // What setRegisterMap does once the tabs exist.
        receiver.onConnectionChanged(true);
        // Both tabs query, and each parses the same answer; at most one of them claims, and only
        // that one sends its refresh query.
        transmitter.onConnectionChanged(true);
        QCOMPARE(sent(BoardCommand::Identify), 2); // one query per tab and connection
        if (disconnectAfter)
            comm->disconnectDevice();

        QCOMPARE(receiver.label.text(), label);
        QCOMPARE(transmitter.label.text(), label);
        QCOMPARE(comm->boardKind, kind);
        QCOMPARE(receiver.claims, receiverClaims);
        QCOMPARE(transmitter.claims, transmitterClaims);
        // The claiming tab refreshed, and could take the command mutex again to do so.
        QCOMPARE(sent(BoardCommand::ResonanceCount), receiverClaims);
        QCOMPARE(sent(BoardCommand::TransmitterSettings), transmitterClaims);
    }

    void gating_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("goesOut");

        const char *senders[] = {"receiver command", "transmitter command", "receiver query", "transmitter query",
                                 "identification", "bootloader"};
        for (const char *s : senders) {
            // Kinds 0 to 2 are tried for every sender: receiver senders go out only at kind 1,
            // transmitter senders only at kind 2, and identification and bootloader at every kind.
            for (int kind = 0; kind <= 2; ++kind) {
                const QString sender = QLatin1String(s);
                const bool goesOut = sender.startsWith(QLatin1String("receiver")) ? kind == 1
                                     : sender.startsWith(QLatin1String("transmitter")) ? kind == 2
                                                                                       : true;
                QTest::addRow("%s, boardKind %d", s, kind) << sender << kind << goesOut;
            }
        }
    }

    void gating()
    {
        QFETCH(QString, sender);
        QFETCH(int, kind);
        QFETCH(bool, goesOut);

        auto board = std::make_shared<ScriptedBoard>();
        // The reply starts with the queried command byte, so after the report id the answer's
        // bytes are 00, q, 11, 22, 33.
        for (uint8_t q : {BoardCommand::Identify, BoardCommand::ResonanceCount, BoardCommand::TransmitterSettings})
            board->replies[q] = {q, 0x11, 0x22, 0x33};
        kit->attach(board);
        QCOMPARE(comm->connectDevice(), 0);
        comm->boardKind = kind;

        const int R = BoardCommand::ReceiverBoard;
        const int T = BoardCommand::TransmitterBoard;
        QString answer = QStringLiteral("stale");
        int result = -99;
        uint8_t cmd = 0;
        bool query = false;
        if (sender == QLatin1String("receiver command")) {
            cmd = BoardCommand::ReceiverStore;
            result = BoardCommand::send(comm, R, BoardCommand::byteCommand(cmd, 0));
        } else if (sender == QLatin1String("transmitter command")) {
            cmd = BoardCommand::TransmitterStore;
            result = BoardCommand::send(comm, T, BoardCommand::byteCommand(cmd, 0));
        } else if (sender == QLatin1String("bootloader")) {
            cmd = BoardCommand::EnterBootloader;
            result = BoardCommand::send(comm, BoardCommand::AnyBoard, BoardCommand::byteCommand(cmd, 0));
        } else {
            query = true;
            cmd = sender == QLatin1String("receiver query")      ? BoardCommand::ResonanceCount
                  : sender == QLatin1String("transmitter query") ? BoardCommand::TransmitterSettings
                                                                 : BoardCommand::Identify;
            const int gate = sender == QLatin1String("receiver query")      ? R
                             : sender == QLatin1String("transmitter query") ? T
                                                                            : BoardCommand::AnyBoard;
            // Identification uses AnyBoard, so no start kind can block it.
            result = BoardCommand::sendQuery(comm, gate, cmd, &answer);
        }

        // A gated-off send still reports success, 0; only the log tells whether it left.
        QCOMPARE(result, 0);
        QCOMPARE(outReports(), goesOut ? 1 : 0); // skipped, never queued
        QCOMPARE(sent(cmd), goesOut ? 1 : 0);
        // Neither the send nor the board's answer changes boardKind here, since no tab is
        // listening.
        QCOMPARE(comm->boardKind, kind);
        if (query) {
            // Offset 3 is 0x22 by the layout above; when the query was held back, no reply was
            // parsed, so the answer gives -1.
            QCOMPARE(BoardCommand::replyByte(answer, 3), goesOut ? 0x22 : -1);
            // The command mutex is held around the query and free again afterwards.
            if (goesOut) {
                QCOMPARE(board->seen.size(), size_t(1));
                QVERIFY(board->seen.front().second);
            }
        } else if (goesOut) {
            QVERIFY(!board->seen.front().second); // a command without reply goes without it
        }
        // Whatever the path, the command mutex must be free once the call returns, or the next
        // command would block.
        QVERIFY(commandMutex().tryLock());
        commandMutex().unlock();
    }

    // The connect that a query makes emits connectionChanged(true) outside the command mutex:
    // the identification it runs in every tab does not wait on the mutex, and the query sends
    // afterwards. setRegisterMap on a disconnected object therefore costs four identification
    // queries: one per tab for the connection it makes, then one per tab for its own calls.
    void nestedIdentification()
    {
        kit->attach(std::make_shared<SimReceiverBoard>(SimChip::QM583));
        FakeTab receiver(comm, BoardCommand::ReceiverBoard);
        FakeTab transmitter(comm, BoardCommand::TransmitterBoard);
        QSignalSpy connections(comm, &VTXCommunication::connectionChanged);
        QVERIFY(!comm->isConnected());

        // The communication is not connected, so this identification's query connects first, and
        // that connect runs both tabs' handlers before the query itself is sent.
        receiver.onConnectionChanged(true);
        QCOMPARE(connections.count(), 1);
        QCOMPARE(sent(BoardCommand::Identify), 3); // nested receiver, nested transmitter, then its own
        QCOMPARE(comm->boardKind, int(BoardCommand::ReceiverBoard));
        // The receiver claims twice, once in the nested handler and once in its own call, and
        // refreshes after each claim; the transmitter never claims.
        QCOMPARE(receiver.claims, 2);
        QCOMPARE(receiver.updates, 2);
        QCOMPARE(receiver.lastUpdateResult, 0);
        QCOMPARE(transmitter.claims, 0);

        // Already connected now, so this adds one query and no second connectionChanged.
        transmitter.onConnectionChanged(true);
        QCOMPARE(sent(BoardCommand::Identify), 4);
        QCOMPARE(connections.count(), 1);
        QCOMPARE(comm->boardKind, int(BoardCommand::ReceiverBoard));
        QVERIFY(receiver.label.text().startsWith(QLatin1String("Firmware Version: R")));
        QCOMPARE(transmitter.label.text(), receiver.label.text());
        QVERIFY(commandMutex().tryLock());
        commandMutex().unlock();
    }

    // The gate is checked again after the connection's identification: a stale transmitter
    // kind that the identification turns into a receiver does not let the transmitter's query out.
    void gateCheckedAfterConnecting()
    {
        kit->attach(std::make_shared<SimReceiverBoard>(SimChip::QM583));
        FakeTab receiver(comm, BoardCommand::ReceiverBoard);
        FakeTab transmitter(comm, BoardCommand::TransmitterBoard);
        // A stale transmitter kind that opens the gate before connecting; the connect's
        // identification then turns it into the receiver kind.
        comm->boardKind = BoardCommand::TransmitterBoard;

        // The query connects, both tabs identify (the two Identify reports), the receiver claims,
        // and the recheck stops the TransmitterSettings report.
        transmitter.doUpdate();
        QCOMPARE(transmitter.lastUpdateResult, 0);
        QVERIFY(transmitter.lastUpdateAnswer.isEmpty());
        QCOMPARE(sent(BoardCommand::TransmitterSettings), 0);
        QCOMPARE(sent(BoardCommand::Identify), 2);
        QCOMPARE(comm->boardKind, int(BoardCommand::ReceiverBoard));
    }

    // Without a board the connect fails once; the failure is reported and nothing is sent.
    void failedConnect_data()
    {
        QTest::addColumn<int>("gate");
        QTest::newRow("identification") << int(BoardCommand::AnyBoard);
        QTest::newRow("transmitter query") << int(BoardCommand::TransmitterBoard);
    }

    void failedConnect()
    {
        QFETCH(int, gate);
        FakeTab receiver(comm, BoardCommand::ReceiverBoard);
        comm->boardKind = BoardCommand::TransmitterBoard;
        QSignalSpy connections(comm, &VTXCommunication::connectionChanged);
        QString answer;
        // With no board attached the connect fails and the error code comes back for both gates,
        // so the gate is not the reason for the failure.
        QCOMPARE(BoardCommand::sendQuery(comm, gate, BoardCommand::TransmitterSettings, &answer),
                 int(VTXCommunication::ConnectionError));
        // The failed connect emits exactly one connectionChanged(false), which the receiver tab
        // handles by resetting boardKind to NoBoard.
        QCOMPARE(connections.count(), 1);
        QCOMPARE(connections.at(0).at(0).toBool(), false);
        QCOMPARE(comm->boardKind, int(BoardCommand::NoBoard)); // the tab saw the disconnection
        QVERIFY(answer.isEmpty());
        // Nothing reached the kit, not even the identification query.
        QCOMPARE(outReports(), 0);
    }
};

// Generates main, which creates a QApplication as the QLabel members need and runs every private
// slot, with its data rows.
QTEST_MAIN(TestBoardCommand)
#include "tst_boardcommand.moc"
