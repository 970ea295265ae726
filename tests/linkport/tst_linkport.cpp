/*
 * Tests the linkport library in one process with the simulated bridge board, a SimBridge singleton
 * that logs every open, close, request and reply and holds register files, SRAM, ports and ADC
 * readings. Each test calls the exported VTX functions, then compares the logged request bytes,
 * the number of replies read, the board's state and the caller's outputs. init() reconnects with
 * device address 0x20 and selector 4 and clears the log, so every test and data row starts on one
 * open handle with an empty log. Faults given to setFaults make writes or reads fail, cut replies
 * short, spoil echoes or hold replies back; the tests check the result codes and that outputs keep
 * their 0xEE marks. The process must run with QM58X_SIMULATED_KIT=bridge, because the load itself
 * opens the board.
 */
#include "linkport.h"
#include "simbridge.h"
#include "usblink.h"

#include <QtTest>

#include <cstring>
#include <functional>

using namespace linkport;

namespace {

// A call of one function with its outputs rendered as text: "<result> <outputs...>".
using Call = std::function<QString()>;

// Renders bytes as uppercase hex pairs separated by spaces, so {0x31, 0x00} becomes "31 00"; the
// tables compare against text in this form.
QString hex(const uint8_t *data, size_t length)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(length)).toHex(' ').toUpper();
}

// Packet bytes from hex text; a request is 64 bytes, the bytes not given 0.
QByteArray bytes(const char *hexText)
{
    // QByteArray::fromHex skips the spaces, so "0F 00 20" gives the three bytes 0F, 00 and 20.
    return QByteArray::fromHex(hexText);
}
QByteArray packet(const char *hexText)
{
    QByteArray p = bytes(hexText);
    // For "01" this appends 63 zero bytes, giving the full 64-byte request the library sends.
    p.append(64 - p.size(), '\0');
    return p;
}

// Copies a logged packet into a QByteArray so it can be compared with packet() or bytes().
QByteArray toBytes(const std::vector<uint8_t> &data)
{
    return QByteArray(reinterpret_cast<const char *>(data.data()), int(data.size()));
}

// Keeps the log's order, so index 0 is the first request of the call under test.
std::vector<SimPacket> ofKind(const std::vector<SimPacket> &log, SimPacket::Kind kind)
{
    std::vector<SimPacket> out;
    for (const SimPacket &p : log)
        if (p.kind == kind)
            out.push_back(p);
    return out;
}

// Outputs start as marks, so a function that leaves them alone is seen to.
constexpr uint8_t Mark = 0xEE;

// Holds every buffer a transferring call can write, each one pre-filled with a mark so that any
// write shows.
struct Outputs
{
    unsigned char value = Mark;
    unsigned int adc = 0xDEAD;
    // One byte longer than the 63-byte text buffer a caller passes, so a write past the end shows
    // at index 63.
    unsigned char text[64];
    unsigned char data[256];
    unsigned char reply[64];
    Outputs()
    {
        std::memset(text, Mark, sizeof text);
        std::memset(data, Mark, sizeof data);
        std::memset(reply, Mark, sizeof reply);
    }
    // Compares against a freshly built instance, so the marks are defined in one place only.
    bool untouched() const
    {
        const Outputs fresh;
        return value == Mark && adc == fresh.adc && !std::memcmp(text, fresh.text, sizeof text)
               && !std::memcmp(data, fresh.data, sizeof data) && !std::memcmp(reply, fresh.reply, sizeof reply);
    }
};

// Every function that transfers, as a failure sees it.
struct Function
{
    // Picks the column of failures_data that gives the expected code: WithReply calls read a
    // reply, NoReply calls only send, IsConnected yields a bool that the lambda maps to 0 or -1,
    // and Raw is VTXsendPacket.
    enum Kind { WithReply, NoReply, IsConnected, Raw };
    const char *name;
    Kind kind;
    std::function<int(Outputs &)> call;
};

// The outputs the table rows write; each row starts with fresh marks.
Outputs out;

std::vector<Function> transferringFunctions()
{
    // Static, so the capture-less lambdas can reach it; its 130 bytes make VTXblkWrite send three
    // chunks.
    static unsigned char payload[130] = {1, 2, 3};
    // A raw request whose first byte the board echoes back in its reply.
    static unsigned char request[3] = {0x42, 1, 2};
    return {
        {"VTXusbIsConnected", Function::IsConnected, [](Outputs &) { return VTXusbIsConnected() ? 0 : -1; }},
        {"VTXusbFirmwareID", Function::WithReply, [](Outputs &o) { return VTXusbFirmwareID(o.text); }},
        {"VTXusbDebugMsg", Function::WithReply, [](Outputs &o) { return VTXusbDebugMsg(o.text); }},
        {"VTXwriteByte", Function::WithReply, [](Outputs &) { return VTXwriteByte(3, 0x5A); }},
        {"VTXreadByte", Function::WithReply, [](Outputs &o) { return VTXreadByte(3, &o.value); }},
        {"VTXblkWrite", Function::WithReply, [](Outputs &) { return VTXblkWrite(3, payload, 130); }},
        {"VTXblkRead", Function::WithReply, [](Outputs &o) { return VTXblkRead(3, o.data, 20); }},
        {"VTXreadADC", Function::WithReply, [](Outputs &o) { return VTXreadADC(1, &o.adc); }},
        {"VTXreadPort", Function::WithReply, [](Outputs &o) { return VTXreadPort(&o.value, LINKPORT_PORT_B, 0xFF); }},
        {"VTXwritePort", Function::WithReply, [](Outputs &) { return VTXwritePort(1, LINKPORT_PORT_B, 0xFF); }},
        {"VTXsetPortAsInput", Function::WithReply, [](Outputs &) { return VTXsetPortAsInput(LINKPORT_PORT_B, 1); }},
        {"VTXsetPortAsOutput", Function::WithReply, [](Outputs &) { return VTXsetPortAsOutput(LINKPORT_PORT_B, 1); }},
        {"VTXgetPortDirection", Function::WithReply,
         [](Outputs &o) { return VTXgetPortDirection(LINKPORT_PORT_B, &o.value); }},
        {"VTX_SWI_Write_EN1", Function::NoReply, [](Outputs &) { return VTX_SWI_Write_EN1(3, payload, 0x1234); }},
        {"VTX_SWI_Write_EN2", Function::NoReply, [](Outputs &) { return VTX_SWI_Write_EN2(3, payload, 0x1234); }},
        {"VTX_SWI_Write_Address", Function::NoReply, [](Outputs &) { return VTX_SWI_Write_Address(1, 2, 3, 4); }},
        {"VTX_SWI_FLASH", Function::NoReply, [](Outputs &) { return VTX_SWI_FLASH(0x1234); }},
        {"VTXFusePPTrim", Function::WithReply, [](Outputs &) { return VTXFusePPTrim(1, 2); }},
        {"VTXReadSRAM", Function::WithReply, [](Outputs &o) { return VTXReadSRAM(0, 0, o.data, 20); }},
        {"VTXsendPacket", Function::Raw, [](Outputs &o) { return VTXsendPacket(o.reply, 64, request, 3); }},
    };
}

// Runs one call named by a step, "readByte 3", "blkRead 0 150", "sram 0 150", "adc 1" or
// "status", with fresh outputs: "<result> <outputs>" (a block as its first and last byte).
QString runStep(const QString &step)
{
    // arg() gives 0 for a missing word, because value() then returns an empty string and toInt()
    // turns it into 0.
    const QStringList w = step.split(' ');
    const auto arg = [&w](int i) { return w.value(i).toInt(); };
    // Resets the global outputs, so every step reports only what its own call wrote.
    out = Outputs();
    if (w[0] == "readByte") {
        const int r = VTXreadByte(uint8_t(arg(1)), &out.value);
        return QString("%1 %2").arg(r).arg(hex(&out.value, 1));
    }
    if (w[0] == "blkRead" || w[0] == "sram") {
        const uint8_t length = uint8_t(arg(2));
        const int r = w[0] == "sram" ? VTXReadSRAM(0, uint8_t(arg(1)), out.data, length)
                                     : VTXblkRead(uint8_t(arg(1)), out.data, length);
        // A block prints only its first and last byte: with length 150 and registers holding their
        // own index, a full read prints "00 95".
        return QString("%1 %2 %3").arg(r).arg(hex(out.data, 1), hex(out.data + length - 1, 1));
    }
    if (w[0] == "adc") {
        const int r = VTXreadADC(uint8_t(arg(1)), &out.adc);
        return QString("%1 %2").arg(r).arg(out.adc);
    }
    // A status step prints only the bool, with no result code.
    if (w[0] == "status")
        return VTXusbIsConnected() ? "true" : "false";
    return "unknown step " + step;
}

// The events of a log as letters: Q a request, R a reply read.
QString eventLetters(const std::vector<SimPacket> &log)
{
    // Open and Close events would show as "?"; backInStep clears the log before each step, so only
    // Q and R are expected there.
    QString letters;
    for (const SimPacket &p : log)
        letters += p.kind == SimPacket::Request ? "Q" : p.kind == SimPacket::Reply ? "R" : "?";
    return letters;
}

} // namespace

// Lets Call and SimBridgeFaults be stored in QTest data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(SimBridgeFaults)

class TestLinkport : public QObject
{
    Q_OBJECT

    SimBridge &board = SimBridge::instance();

    // The log since the last clear, without the open and close events.
    std::vector<SimPacket> requests() const { return ofKind(board.log(), SimPacket::Request); }
    std::vector<SimPacket> replies() const { return ofKind(board.log(), SimPacket::Reply); }

private slots:
    // QVERIFY2 ends the whole run if the variable is wrong. The first event being Open shows that
    // the board was opened before any test called connect.
    void initTestCase()
    {
        // The library was loaded with the process: the load already opened the board.
        QVERIFY2(qgetenv("QM58X_SIMULATED_KIT") == "bridge", "run with QM58X_SIMULATED_KIT=bridge");
        QVERIFY(board.isOpen());
        const auto log = board.log();
        QVERIFY(!log.empty());
        QCOMPARE(log.front().kind, SimPacket::Open);
    }

    // Qt runs this before every test function and every data row. The log is cleared last, so the
    // Close and Open events of this reconnect stay out of what the test inspects, and the setters
    // run before connect because their values survive a reconnect.
    void init()
    {
        VTXusbDisconnect();
        board.reset();
        VTXsetI2CDevAddr(0x20);
        VTXsetInterface(LINKPORT_INTERFACE_4);
        QCOMPARE(VTXlinkportnect(), 0);
        board.clearLog();
    }

    // One row per function: the request it sends, byte for byte, and what it takes from the reply.
    void requestsAndReplies_data()
    {
        // request holds the exact bytes of the single request; replyCount is how many replies the
        // call reads, 0 for calls that only send.
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("replyCount");
        QTest::addColumn<QString>("result");
        SimBridge &b = board;

        // The status request is the single byte 01, padded to 64, and it reads one reply.
        QTest::newRow("VTXusbIsConnected") << Call([] { return QString::number(VTXusbIsConnected()); })
                                           << packet("01") << 1 << "1";
        QTest::newRow("VTXusbFirmwareID") << Call([&b] {
            b.setFirmwareText("FW 2.1");
            return QString("%1 %2").arg(VTXusbFirmwareID(out.text)).arg(reinterpret_cast<char *>(out.text));
        }) << packet("04") << 1 << "0 FW 2.1";
        QTest::newRow("VTXusbDebugMsg") << Call([&b] {
            b.setDebugText("stack ok");
            return QString("%1 %2").arg(VTXusbDebugMsg(out.text)).arg(reinterpret_cast<char *>(out.text));
        }) << packet("05") << 1 << "0 stack ok";
        QTest::newRow("VTXwriteByte") << Call([&b] {
            // The request reads as command 0F (selector 4), device address 20 from init, 00 for a
            // write, register 03, count 01 and the value 5A; the reg() lookup confirms the board
            // stored 0x5A.
            return QString("%1 %2").arg(VTXwriteByte(3, 0x5A)).arg(b.reg(0x0F, 3), 2, 16, QChar('0'));
        }) << packet("0F 00 20 00 03 01 5A") << 1 << "0 5a";
        QTest::newRow("VTXreadByte") << Call([&b] {
            b.setReg(0x0F, 7, 0xA5);
            // A read differs from a write only in byte 3 (01) and carries no value byte.
            return QString("%1 %2").arg(VTXreadByte(7, &out.value)).arg(out.value, 2, 16, QChar('0'));
        }) << packet("0F 00 20 01 07 01") << 1 << "0 a5";
        QTest::newRow("VTXblkWrite") << Call([&b] {
            unsigned char d[5] = {9, 8, 7, 6, 5};
            const int r = VTXblkWrite(0x10, d, 5);
            // Five bytes written from 0x10 reach 0x14, so register 0x14 must hold the last byte,
            // 5.
            return QString("%1 %2").arg(r).arg(b.reg(0x0F, 0x14));
        }) << packet("0F 00 20 00 10 05 09 08 07 06 05") << 1 << "0 5";
        QTest::newRow("VTXblkRead") << Call([&b] {
            b.setReg(0x0F, 0x10, 0x31);
            b.setReg(0x0F, 0x12, 0x33);
            const int r = VTXblkRead(0x10, out.data, 3);
            // Register 0x11 was never set and reads 00; the fourth byte stays EE, showing the call
            // writes only the 3 bytes asked for.
            return QString("%1 %2").arg(r).arg(hex(out.data, 4));
        }) << packet("0F 00 20 01 10 03") << 1 << "0 31 00 33 EE";
        QTest::newRow("VTXreadADC FF C0") << Call([&b] {
            b.setAdcReading(2, 0xFFC0);
            // The channel goes in byte 2. The result is the reading shifted right by six: 0xFFC0
            // >> 6 = 1023, and in the next row 0x007F >> 6 = 1.
            return QString("%1 %2").arg(VTXreadADC(2, &out.adc)).arg(out.adc);
        }) << packet("03 00 02") << 1 << "0 1023";
        QTest::newRow("VTXreadADC low bits ignored") << Call([&b] {
            b.setAdcReading(9, 0x007F);
            return QString("%1 %2").arg(VTXreadADC(9, &out.adc)).arg(out.adc);
        }) << packet("03 00 09") << 1 << "0 1";
        QTest::newRow("VTXreadPort") << Call([&b] {
            // Pins 0-1 are outputs driving 01; the inputs read 0C.
            b.setPortInputs(1, 0x0C);
            VTXsetPortAsOutput(LINKPORT_PORT_B, 0x03);
            VTXwritePort(0x01, LINKPORT_PORT_B, 0xFF);
            b.clearLog();
            // Masking with 0x0F, outputs 01 on pins 0-1 combined with inputs 0C on pins 2-3 give
            // 0D. The log is cleared first so that only this read's request is compared.
            return QString("%1 %2").arg(VTXreadPort(&out.value, LINKPORT_PORT_B, 0x0F)).arg(out.value, 2, 16, QChar('0'));
        }) << packet("06 00 01 01 0F") << 1 << "0 0d";
        QTest::newRow("VTXreadPort low 8 bits of the port") << Call([] {
            // Port 0x1702 travels as 02 in byte 3: only the low byte of the port value is sent.
            return QString::number(VTXreadPort(&out.value, Port(0x1702), 0x01));
        }) << packet("06 00 01 02 01") << 1 << "0";
        QTest::newRow("VTXwritePort") << Call([&b] {
            const int r = VTXwritePort(0xAA, LINKPORT_PORT_C, 0xF0);
            // The request carries the mask (F0) before the value (AA); with mask 0xF0 only the
            // upper nibble of 0xAA reaches port C, giving a0.
            return QString("%1 %2").arg(r).arg(b.portOutputs(2), 2, 16, QChar('0'));
        }) << packet("06 00 00 02 F0 AA") << 1 << "0 a0";
        QTest::newRow("VTXsetPortAsInput") << Call([&b] {
            VTXsetPortAsOutput(LINKPORT_PORT_A, 0xFF);
            b.clearLog();
            const int r = VTXsetPortAsInput(LINKPORT_PORT_A, 0x0F);
            // Starting from all outputs, switching pins 0x0F to inputs leaves direction f0: the
            // call clears the bits it is given.
            return QString("%1 %2").arg(r).arg(b.portDirection(0), 2, 16, QChar('0'));
        }) << packet("06 00 02 00 0F") << 1 << "0 f0";
        QTest::newRow("VTXsetPortAsOutput") << Call([&b] {
            const int r = VTXsetPortAsOutput(LINKPORT_PORT_A, 0x30);
            return QString("%1 %2").arg(r).arg(b.portDirection(0), 2, 16, QChar('0'));
        }) << packet("06 00 03 00 30") << 1 << "0 30";
        QTest::newRow("VTXgetPortDirection") << Call([&b] {
            VTXsetPortAsOutput(LINKPORT_PORT_B, 0x5C);
            b.clearLog();
            return QString("%1 %2").arg(VTXgetPortDirection(LINKPORT_PORT_B, &out.value)).arg(out.value, 2, 16, QChar('0'));
        }) << packet("06 00 04 01") << 1 << "0 5c";
        // These single-wire commands read no reply. Address 0x1234 is split into 12 at byte 2 and
        // 34 at byte 4, followed by the length 03 and the data.
        QTest::newRow("VTX_SWI_Write_EN1") << Call([] {
            unsigned char d[3] = {1, 2, 3};
            return QString::number(VTX_SWI_Write_EN1(3, d, 0x1234));
        }) << packet("C0 00 12 00 34 03 01 02 03") << 0 << "0";
        QTest::newRow("VTX_SWI_Write_EN2") << Call([] {
            unsigned char d[2] = {0xAB, 0xCD};
            return QString::number(VTX_SWI_Write_EN2(2, d, 0xFF80));
        }) << packet("C1 00 FF 00 80 02 AB CD") << 0 << "0";
        // The request places the fourth argument (04) before the third (03).
        QTest::newRow("VTX_SWI_Write_Address") << Call([] { return QString::number(VTX_SWI_Write_Address(1, 2, 3, 4)); })
                                               << packet("C5 00 01 02 04 03") << 0 << "0";
        // Only the low 16 bits of 0x51234 are sent, as 12 34.
        QTest::newRow("VTX_SWI_FLASH") << Call([] { return QString::number(VTX_SWI_FLASH(0x51234)); })
                                       << packet("C2 00 00 00 12 34") << 0 << "0";
        QTest::newRow("VTXFusePPTrim") << Call([] { return QString::number(VTXFusePPTrim(0xAB, 0xCD)); })
                                       << packet("0E 00 00 00 AB CD") << 1 << "0";
        QTest::newRow("VTXReadSRAM") << Call([&b] {
            for (int i = 0; i < 4; ++i)
                b.setSram(uint16_t(0x1234 + i), uint8_t(9 - i));
            // Arguments 0x12 and 0x34 address SRAM from 0x1234, but the request carries the second
            // argument first (34 12); four bytes are written and the fifth keeps EE.
            const int r = VTXReadSRAM(0x12, 0x34, out.data, 4);
            return QString("%1 %2").arg(r).arg(hex(out.data, 5));
        }) << packet("CC 00 20 34 12 04") << 1 << "0 09 08 07 06 EE";
        QTest::newRow("VTXsendPacket") << Call([] {
            unsigned char request[3] = {0x42, 0x01, 0x02};
            const int r = VTXsendPacket(out.reply, 64, request, 3);
            return QString("%1 %2").arg(r).arg(hex(out.reply, 2));
        }) << bytes("42 01 02") << 1 << "0 42 00";
    }
    void requestsAndReplies()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, request);
        QFETCH(int, replyCount);
        QFETCH(QString, result);
        // The lambdas write to the global out, so it is reset before each row's call.
        out = Outputs();
        QCOMPARE(call(), result);
        const auto sent = requests();
        // Each function must send exactly one request, even those that split data into chunks,
        // since every row stays within one packet.
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(toBytes(sent[0].data).toHex(' '), request.toHex(' '));
        QCOMPARE(int(replies().size()), replyCount);
    }

    // The device address and the selector are stored as given and shape the later requests.
    void settersShapeRequests()
    {
        // The setters only store their values: the requests below carry address FE in byte 2, and
        // selector 5 turns the register command into C4.
        QCOMPARE(VTXsetI2CDevAddr(0xFE), 0);
        QCOMPARE(VTXsetInterface(LINKPORT_INTERFACE_5), 0);
        QCOMPARE(int(requests().size()), 0); // the setters send nothing
        unsigned char d[2];
        QCOMPARE(VTXblkRead(0x40, d, 2), 0);
        QCOMPARE(VTXReadSRAM(1, 2, d, 2), 0);
        const auto sent = requests();
        QCOMPARE(int(sent.size()), 2);
        QCOMPARE(toBytes(sent[0].data), packet("C4 00 FE 01 40 02"));
        // SRAM requests use their own command CC regardless of the selector, yet still carry the
        // stored device address FE.
        QCOMPARE(toBytes(sent[1].data), packet("CC 00 FE 02 01 02"));
        // The values survive a reconnect.
        QCOMPARE(VTXlinkportnect(), 0);
        // This reconnect skips init, so the stored address and selector must outlive the Close and
        // Open.
        QCOMPARE(VTXwriteByte(1, 2), 0);
        QCOMPARE(toBytes(requests().back().data), packet("C4 00 FE 00 01 01 02"));
    }

    // The register command of each selector, and which functions take it (-1: none, the function
    // returns 0 and sends nothing).
    void interfaceSets_data()
    {
        // A -1 column means the selector does not take that function; rows -1 and 0x7FFFFFFF show
        // that values outside 0 to 7 take none of them.
        QTest::addColumn<int>("selector");
        QTest::addColumn<int>("writeByte");
        QTest::addColumn<int>("readByte");
        QTest::addColumn<int>("blkWrite");
        QTest::addColumn<int>("blkRead");
        QTest::newRow("0") << 0 << 0x02 << 0x02 << 0x02 << 0x02;
        QTest::newRow("1") << 1 << 0xC3 << 0xC3 << -1 << -1;
        QTest::newRow("2") << 2 << -1 << -1 << -1 << -1;
        QTest::newRow("3") << 3 << -1 << -1 << 0x0D << 0x0D;
        QTest::newRow("4") << 4 << 0x0F << 0x0F << 0x0F << 0x0F;
        QTest::newRow("5") << 5 << 0xC4 << 0xC4 << 0xC4 << 0xC4;
        QTest::newRow("6") << 6 << 0xC6 << -1 << 0xC6 << -1;
        QTest::newRow("7") << 7 << -1 << -1 << -1 << -1;
        QTest::newRow("-1") << -1 << -1 << -1 << -1 << -1;
        QTest::newRow("0x7FFFFFFF") << 0x7FFFFFFF << -1 << -1 << -1 << -1;
    }
    void interfaceSets()
    {
        QFETCH(int, selector);
        QFETCH(int, writeByte);
        QFETCH(int, readByte);
        QFETCH(int, blkWrite);
        QFETCH(int, blkRead);
        // The int is cast straight to the enum, so the test can pass values the enum does not
        // name.
        QCOMPARE(VTXsetInterface(Interface(selector)), 0);
        // 70 bytes is more than one packet holds, so a block call that takes the selector sends
        // more than one request, and every one must carry the command.
        unsigned char d[70];
        std::memset(d, Mark, sizeof d);
        const std::pair<int, std::function<int()>> cases[] = {
            {writeByte, [] { return VTXwriteByte(1, 2); }},
            {readByte, [&d] { return VTXreadByte(1, d); }},
            {blkWrite, [&d] { return VTXblkWrite(1, d, 70); }},
            {blkRead, [&d] { return VTXblkRead(1, d, 70); }},
        };
        int i = 0;
        for (const auto &c : cases) {
            board.clearLog();
            QCOMPARE(c.second(), 0);
            const auto sent = requests();
            // For a function the selector does not take, the whole log must be empty, not just its
            // requests: no reply is read either.
            if (c.first < 0) {
                QVERIFY2(board.log().empty(), qPrintable(QString("function %1 sent something").arg(i)));
            } else {
                QVERIFY(!sent.empty());
                for (const SimPacket &p : sent)
                    QCOMPARE(int(p.data[0]), c.first);
            }
            ++i;
        }
        // Whatever a read that sends nothing was given stays.
        if (readByte < 0 && blkRead < 0)
            QCOMPARE(int(d[0]), int(Mark));
    }

    // 130 bytes go out as 58, 58 and 14, each packet with the whole block's header; one reply.
    void blockWriteChunks()
    {
        // Byte 5 of the header is the total length 0x82 (130) in every chunk, and each chunk's
        // data starts at byte 6, leaving 58 bytes per 64-byte packet.
        unsigned char d[130];
        for (int i = 0; i < 130; ++i)
            d[i] = uint8_t(0x80 + i);
        QCOMPARE(VTXblkWrite(0x10, d, 130), 0);
        const auto sent = requests();
        QCOMPARE(int(sent.size()), 3);
        const int chunks[3] = {58, 58, 14};
        int offset = 0;
        for (int k = 0; k < 3; ++k) {
            QByteArray expected = packet("0F 00 20 00 10 82");
            // The data is placed over the zero padding from byte 6; the last chunk fills 14 bytes
            // and leaves the rest zero.
            expected.replace(6, chunks[k], reinterpret_cast<const char *>(d + offset), chunks[k]);
            QCOMPARE(toBytes(sent[k].data).toHex(' '), expected.toHex(' '));
            offset += chunks[k];
        }
        // One reply, read after the last packet.
        const auto log = board.log();
        // Three requests and one reply: the reply is read only after the last chunk.
        QCOMPARE(int(log.size()), 4);
        QCOMPARE(log.back().kind, SimPacket::Reply);
        for (int i = 0; i < 130; ++i)
            QCOMPARE(int(board.reg(0x0F, uint8_t(0x10 + i))), int(d[i]));

        // A length of 0 still sends one request and reads one reply.
        board.clearLog();
        // A null pointer is accepted together with a length of 0.
        QCOMPARE(VTXblkWrite(0x10, nullptr, 0), 0);
        QCOMPARE(int(requests().size()), 1);
        QCOMPARE(toBytes(requests()[0].data), packet("0F 00 20 00 10 00"));
        QCOMPARE(int(replies().size()), 1);
    }

    // Each reply carries up to 58 bytes, so the reply count is the length divided by 58, rounded
    // up, with at least one: 59 needs 2, 130 needs 3, and 255 needs 5 because 4 × 58 = 232.
    void blockAndSramReads_data()
    {
        QTest::addColumn<bool>("sram");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("replyCount");
        QTest::newRow("block 58") << false << 58 << 1;
        QTest::newRow("block 59") << false << 59 << 2;
        QTest::newRow("block 0") << false << 0 << 1;
        QTest::newRow("block 255") << false << 255 << 5;
        QTest::newRow("sram 130") << true << 130 << 3;
        QTest::newRow("sram 0") << true << 0 << 1;
    }
    void blockAndSramReads()
    {
        QFETCH(bool, sram);
        QFETCH(int, length);
        QFETCH(int, replyCount);
        for (int i = 0; i < 256; ++i) {
            // Registers and SRAM get different patterns, so data taken from the wrong store would
            // not match.
            board.setReg(0x0F, uint8_t(i), uint8_t(i ^ 0x5A));
            board.setSram(uint16_t(0x0300 + i), uint8_t(i ^ 0xA5));
        }
        Outputs o;
        // Arguments 0x03 and 0x00 address SRAM from 0x0300, where the pattern was written.
        const int r = sram ? VTXReadSRAM(0x03, 0x00, o.data, uint8_t(length)) : VTXblkRead(0, o.data, uint8_t(length));
        QCOMPARE(r, 0);
        const auto sent = requests();
        QCOMPARE(int(sent.size()), 1);
        // Byte 5 holds the whole length, so one request covers a read of any size.
        QCOMPARE(int(sent[0].data[5]), length);
        QCOMPARE(int(replies().size()), replyCount);
        for (int i = 0; i < length; ++i)
            QCOMPARE(int(o.data[i]), sram ? i ^ 0xA5 : i ^ 0x5A);
        if (length < 256)
            QCOMPARE(int(o.data[length]), int(Mark)); // not a byte more
    }

    // A text that fills the reply to its end has no zero byte: its 62 characters are taken and
    // ended with one.
    void textWithoutTerminator()
    {
        // Text in a reply starts at byte 2, leaving 62 bytes in a 64-byte packet; the board's
        // longer text is cut there, the call adds a zero at index 62, and index 63 is not written.
        const std::string text(62, 'T');
        board.setFirmwareText(text + "beyond the packet");
        Outputs o;
        QCOMPARE(VTXusbFirmwareID(o.text), 0);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(o.text)), QByteArray::fromStdString(text));
        QCOMPARE(int(o.text[62]), 0);
        QCOMPARE(int(o.text[63]), int(Mark)); // the caller's buffer holds 63 bytes
    }

    // Every failure gives its code and leaves the outputs as they were.
    void failures_data()
    {
        // Each row gives the code expected from each kind of function. A failed write gives 4 for
        // all kinds. A failed read gives 5, but 0 for NoReply calls, which never read. A wrong
        // echo gives 1 only to calls that check it. An empty reply gives 5 to WithReply calls
        // while the raw call takes it as it comes. Without a connection every kind gives 3.
        QTest::addColumn<SimBridgeFaults>("faults");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("withReply");
        QTest::addColumn<int>("noReply");
        QTest::addColumn<int>("raw");
        SimBridgeFaults f;
        f.failWrite = true;
        QTest::newRow("write fails") << f << true << 4 << 4 << 4;
        f = SimBridgeFaults();
        f.failRead = true;
        QTest::newRow("read fails") << f << true << 5 << 0 << 5;
        f = SimBridgeFaults();
        f.wrongEcho = true;
        QTest::newRow("wrong echo") << f << true << 1 << 0 << 0;
        f = SimBridgeFaults();
        f.shortReply = 0;
        QTest::newRow("empty reply") << f << true << 5 << 0 << 0;
        QTest::newRow("not connected") << SimBridgeFaults() << false << 3 << 3 << 3;
    }
    void failures()
    {
        QFETCH(SimBridgeFaults, faults);
        QFETCH(bool, connected);
        QFETCH(int, withReply);
        QFETCH(int, noReply);
        QFETCH(int, raw);
        // The not-connected row drops the handle once, before any function runs.
        if (!connected)
            QCOMPARE(VTXusbDisconnect(), 0);
        for (const Function &f : transferringFunctions()) {
            // The faults are set again before every function, so each call meets the same fault.
            board.setFaults(faults);
            Outputs o;
            const int r = f.call(o);
            const int expected = f.kind == Function::IsConnected ? -1
                                 : f.kind == Function::WithReply ? withReply
                                 : f.kind == Function::NoReply   ? noReply
                                                                 : raw;
            QVERIFY2(r == expected, qPrintable(QString("%1 gave %2, not %3").arg(f.name).arg(r).arg(expected)));
            // Outputs are checked only when a call fails; a call that succeeds may write them.
            if (r != 0)
                QVERIFY2(o.untouched(), f.name);
        }
    }

    // A reply short of what a function takes from it gives 5 and leaves the output; one byte
    // more and it is enough. VTXsendPacket takes what comes.
    void shortReplies_data()
    {
        // needed is the number of reply bytes the call reads: 1 for the echo, 7 for a register
        // value, 5 for the ADC, 6 for port values, and 64 for a full chunk of 58 data bytes.
        QTest::addColumn<Call>("call");
        QTest::addColumn<int>("needed");
        QTest::newRow("echo") << Call([] { return QString::number(VTXwriteByte(1, 2)); }) << 1;
        // The bool is mapped to 0 or 5 so that it fits the same pattern as the other rows.
        QTest::newRow("status") << Call([] { return QString::number(VTXusbIsConnected() ? 0 : 5); }) << 1;
        QTest::newRow("register value") << Call([] {
            return QString("%1 %2").arg(VTXreadByte(1, &out.value)).arg(out.value);
        }) << 7;
        QTest::newRow("ADC") << Call([] { return QString("%1 %2").arg(VTXreadADC(1, &out.adc)).arg(out.adc); }) << 5;
        QTest::newRow("port") << Call([] {
            return QString("%1 %2").arg(VTXreadPort(&out.value, LINKPORT_PORT_A, 0xFF)).arg(out.value);
        }) << 6;
        QTest::newRow("direction") << Call([] {
            return QString("%1 %2").arg(VTXgetPortDirection(LINKPORT_PORT_A, &out.value)).arg(out.value);
        }) << 6;
        // "no message" from byte 2 and its zero byte: 2 + 10 + 1.
        QTest::newRow("text") << Call([] {
            return QString("%1 %2").arg(VTXusbDebugMsg(out.text)).arg(hex(out.text, 2));
        }) << 13;
        QTest::newRow("block chunk") << Call([] {
            return QString("%1 %2").arg(VTXblkRead(0, out.data, 58)).arg(hex(out.data, 58));
        }) << 64;
        QTest::newRow("sram of 0") << Call([] { return QString::number(VTXReadSRAM(0, 0, out.data, 0)); }) << 1;
    }
    void shortReplies()
    {
        QFETCH(Call, call);
        QFETCH(int, needed);
        SimBridgeFaults f;
        // A reply one byte short must fail with 5; a reply of exactly the needed length must
        // succeed.
        f.shortReply = needed - 1;
        board.setFaults(f);
        out = Outputs();
        const QString failed = call();
        // Rows that print no output give "5" on its own, without a trailing space.
        QVERIFY2(failed.startsWith("5 ") || failed == "5", qPrintable(failed));
        QVERIFY(out.untouched());
        f.shortReply = needed;
        board.setFaults(f);
        const QString enough = call();
        QVERIFY2(enough.startsWith("0 ") || enough == "0", qPrintable(enough));
    }

    // Block data that arrived before a failing reply stays in the caller's buffer.
    void partialBlocks_data()
    {
        QTest::addColumn<bool>("sram");
        QTest::addColumn<SimBridgeFaults>("faults");
        QTest::addColumn<int>("result");
        SimBridgeFaults f;
        f.failRead = true;
        // passReads counts the replies delivered normally before the fault applies, so here the
        // first chunk arrives and the second is lost.
        f.passReads = 1;
        QTest::newRow("block, second reply lost") << false << f << 5;
        QTest::newRow("sram, second reply lost") << true << f << 5;
        f = SimBridgeFaults();
        f.wrongEcho = true;
        f.passReads = 2;
        QTest::newRow("block, third reply with a wrong echo") << false << f << 1;
        f = SimBridgeFaults();
        f.shortReply = 10;
        f.passReads = 1;
        QTest::newRow("sram, second reply short") << true << f << 5;
    }
    void partialBlocks()
    {
        QFETCH(bool, sram);
        QFETCH(SimBridgeFaults, faults);
        QFETCH(int, result);
        for (int i = 0; i < 256; ++i) {
            board.setReg(0x0F, uint8_t(i), uint8_t(i));
            board.setSram(uint16_t(i), uint8_t(i));
        }
        board.setFaults(faults);
        Outputs o;
        const int r = sram ? VTXReadSRAM(0, 0, o.data, 150) : VTXblkRead(0, o.data, 150);
        QCOMPARE(r, result);
        // Whole chunks delivered before the failure stay in the buffer: with passReads 2, bytes 0
        // to 115 hold their data and the rest keep the mark.
        const int kept = 58 * faults.passReads;
        for (int i = 0; i < 150; ++i)
            QCOMPARE(int(o.data[i]), i < kept ? i : int(Mark));
    }

    // A request that cannot be sent ends the chunked write there.
    void chunkedWriteFails()
    {
        unsigned char d[130] = {};
        SimBridgeFaults f;
        f.failWrite = true;
        // One write passes: it is taken by the first chunk of VTXblkWrite, so the second chunk
        // fails and VTX_SWI_Write_EN1 then fails on its first chunk, leaving one logged request in
        // total.
        f.passWrites = 1;
        board.setFaults(f);
        QCOMPARE(VTXblkWrite(0, d, 130), 4);
        QCOMPARE(VTX_SWI_Write_EN1(130, d, 0), 4);
        QCOMPARE(int(requests().size()), 1);
        QCOMPARE(int(replies().size()), 0); // no reply is waited for
    }

    // A reply that comes after its read gave up, and the chunks a cut block still owes, wait on
    // the pipe: the next request takes them first, so each later call gets its own reply.
    void backInStep_data()
    {
        // In the first row readByte 2 sends its request (Q) and gives up with 5 when the reply is
        // late. readByte 3 then reads that reply before its own request (RQR) and still returns
        // its own register 03.
        QTest::addColumn<int>("passReads"); // replies before the one that comes late
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QStringList>("events"); // each step's
        QTest::newRow("late register reply")
            << 1 << QStringList{"readByte 1", "readByte 2", "readByte 3", "readByte 4"}
            << QStringList{"0 01", "5 EE", "0 03", "0 04"} << QStringList{"QR", "Q", "RQR", "QR"};
        // A cut 150-byte read still owes two chunks; the next call reads both (RR) before its own
        // request, and the block read repeated afterwards gets all three chunks, ending at 0x95.
        QTest::newRow("block cut after its first chunk")
            << 1 << QStringList{"blkRead 0 150", "readByte 3", "readByte 4", "blkRead 0 150"}
            << QStringList{"5 00 EE", "0 03", "0 04", "0 00 95"} << QStringList{"QR", "RRQR", "QR", "QRRR"};
        QTest::newRow("sram cut after its first chunk")
            << 1 << QStringList{"sram 0 150", "readByte 3", "sram 0 150"}
            << QStringList{"5 00 EE", "0 03", "0 00 95"} << QStringList{"QR", "RRQR", "QRRR"};
        QTest::newRow("late status, then another command")
            << 0 << QStringList{"status", "adc 1", "readByte 4"} << QStringList{"false", "0 513", "0 04"}
            << QStringList{"Q", "RQR", "QR"};
    }
    void backInStep()
    {
        QFETCH(int, passReads);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, results);
        QFETCH(QStringList, events);
        // Each register and SRAM byte holds its own address, so the printed first and last bytes
        // show which offsets arrived.
        for (int i = 0; i < 256; ++i) {
            board.setReg(0x0F, uint8_t(i), uint8_t(i));
            board.setSram(uint16_t(i), uint8_t(i));
        }
        SimBridgeFaults f;
        f.lateReads = 1;
        f.passReads = passReads;
        board.setFaults(f);
        QStringList gotResults;
        QStringList gotEvents;
        for (const QString &step : steps) {
            board.clearLog();
            gotResults << runStep(step);
            gotEvents << eventLetters(board.log());
        }
        QCOMPARE(gotResults, results);
        QCOMPARE(gotEvents, events);
    }

    // A board that keeps sending does not hold a call for ever: past what any call leaves, the
    // request is not sent (4); the next call takes the rest and works.
    void pipeThatDoesNotEmpty()
    {
        // Raw SRAM reads of 255 bytes take one of their five replies each: 17 leave 68 waiting.
        unsigned char request[6] = {0xCC, 0x00, 0x20, 0x00, 0x00, 0xFF};
        // Register 3 is set so that the final read, once it gets its own reply, can prove that by
        // returning 0x33.
        board.setReg(0x0F, 3, 0x33);
        Outputs o;
        for (int i = 0; i < 17; ++i)
            QCOMPARE(VTXsendPacket(o.reply, 64, request, 6), 0);
        SimBridgeFaults f;
        f.lateReads = 1;
        board.setFaults(f);
        board.clearLog();
        // The late reply of this read joins the 68 left by the raw reads.
        QCOMPARE(runStep("readByte 1"), QString("5 EE")); // 69 waiting now
        // This read takes 64 waiting replies and then stops with 4 without sending; that leaves 69
        // - 64 = 5, which the next read takes before its own request and reply.
        QCOMPARE(runStep("readByte 2"), QString("4 EE"));
        QCOMPARE(eventLetters(board.log()), QString("Q") + QString(64, 'R'));
        board.clearLog();
        QCOMPARE(runStep("readByte 3"), QString("0 33"));
        QCOMPARE(eventLetters(board.log()), QString(5, 'R') + "QR");
    }

    void sendPacketChecks_data()
    {
        // result 6 marks an argument the call refuses before any transfer; sent is the number of
        // requests expected.
        QTest::addColumn<bool>("withReply");
        QTest::addColumn<int>("replyLength");
        QTest::addColumn<bool>("withRequest");
        QTest::addColumn<int>("requestLength");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("sent");
        // The reply length must be exactly 64; the request length must lie within 1 to 64 (0 alone
        // means read only), and both buffers must be present.
        QTest::newRow("reply length 63") << true << 63 << true << 3 << 6 << 0;
        QTest::newRow("reply length 65") << true << 65 << true << 3 << 6 << 0;
        QTest::newRow("request length 65") << true << 64 << true << 65 << 6 << 0;
        QTest::newRow("request length -1") << true << 64 << true << -1 << 6 << 0;
        QTest::newRow("no reply buffer") << false << 64 << true << 3 << 6 << 0;
        QTest::newRow("no request buffer") << true << 64 << false << 3 << 6 << 0;
        QTest::newRow("request of 64") << true << 64 << true << 64 << 0 << 1;
        QTest::newRow("request of 1") << true << 64 << true << 1 << 0 << 1;
    }
    void sendPacketChecks()
    {
        QFETCH(bool, withReply);
        QFETCH(int, replyLength);
        QFETCH(bool, withRequest);
        QFETCH(int, requestLength);
        QFETCH(int, result);
        QFETCH(int, sent);
        Outputs o;
        // 65 bytes, so that the length-65 row points at real bytes; the values 0x30 + i make the
        // board's echo 0x30.
        unsigned char request[65];
        for (int i = 0; i < 65; ++i)
            request[i] = uint8_t(0x30 + i);
        QCOMPARE(VTXsendPacket(withReply ? o.reply : nullptr, replyLength, withRequest ? request : nullptr,
                               requestLength),
                 result);
        const auto log = requests();
        QCOMPARE(int(log.size()), sent);
        if (sent) {
            QCOMPARE(toBytes(log[0].data), QByteArray(reinterpret_cast<char *>(request), requestLength));
            QCOMPARE(int(o.reply[0]), 0x30); // the board's echo
        } else {
            QVERIFY(board.log().empty());
            QVERIFY(o.untouched());
        }
    }

    // A request length of 0 only reads a reply: here the second of a two-reply block read.
    void sendPacketReadsOnly()
    {
        Outputs o;
        // A block read of 59 registers produces two replies; the first raw call takes one and
        // leaves the second waiting.
        unsigned char request[6] = {0x0F, 0x00, 0x20, 0x01, 0x00, 59};
        QCOMPARE(VTXsendPacket(o.reply, 64, request, 6), 0);
        board.clearLog();
        QCOMPARE(VTXsendPacket(o.reply, 64, nullptr, 0), 0);
        QCOMPARE(int(requests().size()), 0);
        QCOMPARE(int(replies().size()), 1);
        // Nothing left to read: the transfer fails.
        QCOMPARE(VTXsendPacket(o.reply, 64, nullptr, 0), 5);

        // The raw exchange takes a short reply as it is; bytes not sent keep the caller's.
        SimBridgeFaults f;
        f.shortReply = 2;
        board.setFaults(f);
        std::memset(o.reply, Mark, sizeof o.reply);
        unsigned char status[1] = {0x77};
        QCOMPARE(VTXsendPacket(o.reply, 64, status, 1), 0);
        // A reply cut to 2 bytes fills only the echo and one byte; the third byte keeps its mark.
        QCOMPARE(hex(o.reply, 3), QString("77 00 EE"));
    }

    // Not connected, the setters, VTXusbDisconnect and the register functions with a selector
    // outside their set still answer 0; everything that transfers answers 3.
    void notConnectedSettersAndSelectors()
    {
        // A second disconnect with no handle still answers 0.
        QCOMPARE(VTXusbDisconnect(), 0);
        QCOMPARE(VTXusbDisconnect(), 0);
        QCOMPARE(VTXsetI2CDevAddr(1), 0);
        QCOMPARE(VTXsetInterface(LINKPORT_INTERFACE_6), 0);
        unsigned char v = Mark;
        // Selector 6 takes neither register reads nor block reads, so these return 0 without
        // needing a connection. VTXwriteByte does take selector 6 and must transfer, which gives
        // 3.
        QCOMPARE(VTXreadByte(1, &v), 0);
        QCOMPARE(int(v), int(Mark));
        QCOMPARE(VTXblkRead(1, &v, 1), 0);
        QCOMPARE(VTXwriteByte(1, 1), 3);
        QVERIFY(!VTXusbIsConnected());
        QCOMPARE(VTXsendPacket(&v, 64, nullptr, 0), 3);
    }

    // A second connect closes the first handle before it opens again; the board takes one open
    // at a time, so a handle left open would make it fail.
    void connectTwice()
    {
        // Each connect logs a Close and then an Open, so two connects give four events.
        QCOMPARE(VTXlinkportnect(), 0);
        QCOMPARE(VTXlinkportnect(), 0);
        const auto log = board.log();
        QCOMPARE(int(log.size()), 4);
        QCOMPARE(log[0].kind, SimPacket::Close);
        QCOMPARE(log[1].kind, SimPacket::Open);
        QCOMPARE(log[2].kind, SimPacket::Close);
        QCOMPARE(log[3].kind, SimPacket::Open);
        QVERIFY(VTXusbIsConnected());

        // With the board gone the open fails, and the old handle is closed all the same.
        board.setPlugged(false);
        // The open fails with 2, but the old handle is already closed, so the following read
        // answers 3 (not connected) instead of 4.
        QCOMPARE(VTXlinkportnect(), 2);
        QVERIFY(!board.isOpen());
        board.setPlugged(true);
        unsigned char v = Mark;
        QCOMPARE(VTXreadByte(1, &v), 3);
        QCOMPARE(VTXlinkportnect(), 0);
        QCOMPARE(VTXreadByte(1, &v), 0);
    }

    // A board pulled while open fails every transfer on the handle still held.
    void boardPulledWhileOpen()
    {
        // The library still holds its handle, so the read fails on the transfer with 4 and not
        // with 3; the status call then answers false as well.
        board.setPlugged(false);
        unsigned char v = Mark;
        QCOMPARE(VTXreadByte(1, &v), 4);
        QVERIFY(!VTXusbIsConnected());
        QCOMPARE(int(v), int(Mark));
    }

    // The simulated board answers like the firmware: one register file per register command, and
    // what a write puts there a read gives back.
    void simulatedFirmware()
    {
        unsigned char d[200];
        for (int i = 0; i < 200; ++i)
            d[i] = uint8_t(i * 3);
        QCOMPARE(VTXblkWrite(0x20, d, 200), 0);
        unsigned char back[200] = {};
        QCOMPARE(VTXblkRead(0x20, back, 200), 0);
        QVERIFY(!std::memcmp(d, back, 200));
        unsigned char v = 0;
        // Register 0x21 was written with d[1] = 1 × 3 = 3.
        QCOMPARE(VTXreadByte(0x21, &v), 0);
        QCOMPARE(int(v), 3);
        // Another selector, another register file.
        VTXsetInterface(LINKPORT_INTERFACE_0);
        // Selector 0 uses command 0x02, whose register file still holds 0 at 0x21; writing 0x99
        // there leaves the 0x0F file unchanged.
        QCOMPARE(VTXreadByte(0x21, &v), 0);
        QCOMPARE(int(v), 0);
        QCOMPARE(VTXwriteByte(0x21, 0x99), 0);
        QCOMPARE(int(board.reg(0x02, 0x21)), 0x99);
        QCOMPARE(int(board.reg(0x0F, 0x21)), 3);
        // The single-wire commands leave nothing on the pipe for the next call to take.
        QCOMPARE(VTX_SWI_FLASH(1), 0);
        QVERIFY(VTXusbIsConnected());
        // The replies add up as 1 for the 200-byte write, 4 for the 200-byte read (58 bytes each),
        // 1 for each of the two register reads and the register write, and 1 for the status call;
        // the flash command adds none.
        QCOMPARE(int(replies().size()), 1 + 4 + 1 + 1 + 1 + 1);
    }

    // A caller that runs for long on the simulated board keeps only the latest events.
    void logKeepsTheLatest()
    {
        // Each status call logs a request and a reply, so these calls alone fill the limit and the
        // read's two events push the oldest ones out.
        for (size_t i = 0; i < SimBridge::LogLimit / 2; ++i)
            QVERIFY(VTXusbIsConnected());
        unsigned char v = 0;
        QCOMPARE(VTXreadByte(1, &v), 0);
        const auto log = board.log();
        QVERIFY(log.size() <= SimBridge::LogLimit);
        QVERIFY(log.size() > SimBridge::LogLimit / 2);
        QCOMPARE(log.back().kind, SimPacket::Reply);
        // The second-to-last event is the read's own request, showing that the newest events are
        // the ones kept.
        QCOMPARE(toBytes(log[log.size() - 2].data), packet("0F 00 20 01 01 01"));
    }

    void kitNames_data()
    {
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<bool>("bridge");
        QTest::newRow("alone") << QByteArray("bridge") << true;
        // The name must match a whole comma-separated item; spaces and tabs around it are ignored,
        // while "bridges" and "board:bridge" do not match.
        QTest::newRow("in a list") << QByteArray("qm583-receiver, bridge ,transmitter") << true;
        QTest::newRow("last, with a tab") << QByteArray("qm583-receiver,\tbridge") << true;
        QTest::newRow("other boards") << QByteArray("qm583-receiver,transmitter") << false;
        QTest::newRow("a longer name") << QByteArray("bridges") << false;
        QTest::newRow("part of a name") << QByteArray("board:bridge") << false;
        QTest::newRow("empty") << QByteArray("") << false;
    }
    void kitNames()
    {
        QFETCH(QByteArray, names);
        QFETCH(bool, bridge);
        QCOMPARE(kitNamesBridge(names.constData()), bridge);
    }

    // A simulated kit without the bridge board has no bridge board: the real devices are not tried.
    void kitWithoutBridge()
    {
        qputenv("QM58X_SIMULATED_KIT", "qm583-receiver");
        // The variable is restored before the checks, because a failing QCOMPARE returns at once
        // and would leave the wrong kit for the tests that follow.
        const int r = VTXlinkportnect();
        qputenv("QM58X_SIMULATED_KIT", "bridge");
        QCOMPARE(r, 2);
        QVERIFY(!board.isOpen());
        QCOMPARE(VTXlinkportnect(), 0);
    }

    // Pipe n is the n-th endpoint descriptor of interface 0's alternate setting 1.
    void pipeEndpoints()
    {
        // Builds a config descriptor by hand, so the endpoint lookup can be tested without a
        // device. Arguments are the interface number, the alternate setting and a zero-based
        // endpoint index; the result is the endpoint address or -1.
        libusb_endpoint_descriptor alt0[1] = {};
        alt0[0].bEndpointAddress = 0x81;
        libusb_endpoint_descriptor alt1[4] = {};
        const uint8_t addresses[4] = {0x82, 0x86, 0x02, 0x88};
        for (int i = 0; i < 4; ++i)
            alt1[i].bEndpointAddress = addresses[i];
        libusb_interface_descriptor settings[2] = {};
        settings[0].bInterfaceNumber = 0;
        settings[0].bAlternateSetting = 0;
        settings[0].bNumEndpoints = 1;
        settings[0].endpoint = alt0;
        settings[1].bInterfaceNumber = 0;
        settings[1].bAlternateSetting = 1;
        settings[1].bNumEndpoints = 4;
        settings[1].endpoint = alt1;
        libusb_endpoint_descriptor other[3] = {};
        other[2].bEndpointAddress = 0x05;
        libusb_interface_descriptor otherSetting = {};
        otherSetting.bInterfaceNumber = 1;
        otherSetting.bAlternateSetting = 1;
        otherSetting.bNumEndpoints = 3;
        otherSetting.endpoint = other;
        // Interface 1 comes first: the number counts, not the place.
        libusb_interface interfaces[2] = {};
        interfaces[0].altsetting = &otherSetting;
        interfaces[0].num_altsetting = 1;
        interfaces[1].altsetting = settings;
        interfaces[1].num_altsetting = 2;
        libusb_config_descriptor config = {};
        config.bNumInterfaces = 2;
        config.interface = interfaces;

        QCOMPARE(pipeEndpoint(&config, 0, 1, 1), 0x86);
        QCOMPARE(pipeEndpoint(&config, 0, 1, 2), 0x02);
        QCOMPARE(pipeEndpoint(&config, 0, 1, 0), 0x82);
        QCOMPARE(pipeEndpoint(&config, 0, 1, 4), -1); // no fifth endpoint
        QCOMPARE(pipeEndpoint(&config, 0, 1, -1), -1);
        QCOMPARE(pipeEndpoint(&config, 0, 0, 1), -1); // setting 0 has one endpoint
        QCOMPARE(pipeEndpoint(&config, 0, 2, 1), -1); // no setting 2
        QCOMPARE(pipeEndpoint(&config, 1, 1, 2), 0x05);
        QCOMPARE(pipeEndpoint(&config, 2, 1, 1), -1);
        QCOMPARE(pipeEndpoint(nullptr, 0, 1, 1), -1);
    }
};

// Builds a main() without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestLinkport)
#include "tst_linkport.moc"
