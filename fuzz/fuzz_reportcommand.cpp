// The report-command texts that plugins and the bootloader send through transferReport. A small
// HID backend records every transfer and answers every read with a known report; the parse must
// send exactly the reports the text's own rules give, return what they give and answer with them.
//
// Input: byte 0 chooses the link's state (bit 0 not connected, bit 1 writes fail, bit 2 reads
// fail, bit 3 the text is UTF-8 rather than Latin-1); the rest is the command text.
#include "chiddevice.h"
#include "fuzzsupport.h"
#include "hid/hidbackend.h"
#include "usbhidcommunication.h"

#include <QList>

#include <cstring>
#include <memory>
#include <vector>

using namespace platform;

namespace {

constexpr uint16_t ReportLength = 65; // a board's reports, report-id byte included

uint8_t replyByte(int i)
{
    return uint8_t(i * 29 + 7);
}

struct Transfer
{
    enum Pipe { InterruptOut, ControlOut, InterruptIn, ControlIn } pipe;
    QByteArray bytes; // what went out; for a control get the report id asked for

    bool operator==(const Transfer &other) const { return pipe == other.pipe && bytes == other.bytes; }
};

class RecordingBackend : public HidBackend
{
public:
    bool writesFail = false;
    bool readsFail = false;
    QList<Transfer> transfers;

    std::vector<HidInterfaceInfo> enumerate() override
    {
        return {{"fuzz:board", uint16_t(BoardVendorId), 0xC446}};
    }
    int open(const std::string &) override { return opened ? -1 : (opened = true, 3); }
    void close(int) override { opened = false; }
    bool reportLengths(int, HidReportLengths *lengths) override
    {
        lengths->input = ReportLength;
        lengths->output = ReportLength;
        lengths->feature = 0;
        return true;
    }
    int inputBufferCount(int) override { return 64; }
    HidIo write(int, const uint8_t *buffer, size_t length, int) override
    {
        transfers << Transfer{Transfer::InterruptOut, bytes(buffer, length)};
        return writesFail ? HidIo::Failed : HidIo::Ok;
    }
    HidIo read(int, uint8_t *buffer, size_t length, int, size_t *bytesRead) override
    {
        transfers << Transfer{Transfer::InterruptIn, QByteArray()};
        if (readsFail)
            return HidIo::Timeout;
        for (size_t i = 0; i < length; ++i)
            buffer[i] = replyByte(int(i));
        *bytesRead = length;
        return HidIo::Ok;
    }
    bool setOutputReport(int, const uint8_t *buffer, size_t length) override
    {
        transfers << Transfer{Transfer::ControlOut, bytes(buffer, length)};
        return !writesFail;
    }
    bool getInputReport(int, uint8_t *buffer, size_t length) override
    {
        transfers << Transfer{Transfer::ControlIn, bytes(buffer, 1)};
        if (readsFail)
            return false;
        for (size_t i = 1; i < length; ++i)
            buffer[i] = replyByte(int(i));
        return true;
    }

private:
    static QByteArray bytes(const uint8_t *buffer, size_t length)
    {
        return QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(length));
    }
    bool opened = false;
};

// ---- the language, from its rules ----

struct Expected
{
    QList<Transfer> transfers;
};

int digit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Up to two characters from `at` as one hexadecimal number; 0 when either is no digit.
uint8_t hexAt(const QString &text, int at)
{
    int value = 0;
    for (int i = at; i < at + 2 && i < text.size(); ++i) {
        const int d = digit(text.at(i));
        if (d < 0)
            return 0;
        value = value * 16 + d;
    }
    return uint8_t(value);
}

// The text between the first "(" at or after `from` and the first ")" after it (or the end).
QString group(const QString &text, int from, int *end)
{
    const int open = text.indexOf(QLatin1Char('('), from);
    if (open < 0) {
        *end = text.size();
        return QString();
    }
    const int close = text.indexOf(QLatin1Char(')'), open + 1);
    *end = close < 0 ? text.size() : close;
    return text.mid(open + 1, *end - open - 1);
}

QString hexText(const QByteArray &buffer)
{
    return QString::fromLatin1(buffer.toHex());
}

// Board queries whose answer was not read; the link keeps this across commands, and so does the
// model. Their answers come ahead of the next one's.
int unanswered = 0;

// The interrupt read of an answer: as many reports as are owed are taken for the earlier
// queries, then one for this one; a failing read ends it. (This backend never fails a read
// after one that worked, so no report is ever taken on doubt.)
void expectAnswer(const RecordingBackend &link, Expected *expected)
{
    for (;;) {
        expected->transfers << Transfer{Transfer::InterruptIn, QByteArray()};
        if (link.readsFail || unanswered == 0)
            return;
        --unanswered;
    }
}

int expectTransfer(const QString &command, QString *answer, bool connected, const RecordingBackend &link,
                   Expected *expected)
{
    const bool getControl = command.contains(QLatin1String("GetInputReport_Control"));
    const bool setControl = !getControl && command.contains(QLatin1String("SetOutputReport_Control"));
    const bool getInterrupt = !getControl && !setControl && command.contains(QLatin1String("GetInputReport_Interrupt"));
    const bool setInterrupt = !getControl && !setControl && !getInterrupt &&
                              command.contains(QLatin1String("SetOutputReport_Interrupt"));
    const bool combination = !getControl && !setControl && !getInterrupt && !setInterrupt &&
                             command.contains(QLatin1String("SetOutputGetInputCombinationReport_Interrupt"));
    int end = 0;

    if (getControl || getInterrupt) {
        QByteArray buffer(HidBufferSize, '\0');
        buffer[0] = char(hexAt(group(command, 0, &end), 0));
        if (!connected) {
            *answer = hexText(buffer);
            return VTXCommunication::ConnectionError;
        }
        if (getControl) {
            expected->transfers << Transfer{Transfer::ControlIn, buffer.left(1)};
            if (link.readsFail)
                return VTXCommunication::WriteError;
            for (int i = 1; i < ReportLength; ++i)
                buffer[i] = char(replyByte(i));
        } else {
            expectAnswer(link, expected);
            if (link.readsFail)
                return VTXCommunication::WriteError;
            for (int i = 0; i < ReportLength; ++i)
                buffer[i] = char(replyByte(i));
        }
        *answer = hexText(buffer);
        return VTXCommunication::NoError;
    }

    if (setControl || setInterrupt) {
        const QString bytes = group(command, 0, &end);
        QByteArray buffer(HidBufferSize, '\0');
        for (int i = 0; 2 * i < bytes.size() && i < HidBufferSize; ++i)
            buffer[i] = char(hexAt(bytes, 2 * i));
        if (!connected)
            return VTXCommunication::ConnectionError;
        // Both pipes take the device's output report length.
        expected->transfers << Transfer{setControl ? Transfer::ControlOut : Transfer::InterruptOut,
                                        buffer.left(ReportLength)};
        return link.writesFail ? VTXCommunication::WriteError : VTXCommunication::NoError;
    }

    if (combination) {
        if (!connected)
            return VTXCommunication::ConnectionError;
        const QString first = group(command, 0, &end);
        const QString second = group(command, end, &end);
        // While answers are owed, a query first takes what is queued, without waiting; this
        // backend always has a report, so the driver's 64 buffers are read.
        if (unanswered > 0) {
            for (int n = 0; n < 64; ++n) {
                expected->transfers << Transfer{Transfer::InterruptIn, QByteArray()};
                if (link.readsFail)
                    break;
                if (unanswered > 0)
                    --unanswered;
            }
        }
        if (expectTransfer(QLatin1String("SetOutputReport_Interrupt(") + first + QLatin1Char(')'), answer, connected,
                           link, expected) != 0)
            return VTXCommunication::WriteError;
        QString scratch;
        if (expectTransfer(QLatin1String("GetInputReport_Interrupt(") + second + QLatin1Char(')'), &scratch, connected,
                           link, expected) != 0) {
            ++unanswered;
            return VTXCommunication::WriteError;
        }
        *answer = scratch;
        return VTXCommunication::NoError;
    }
    return VTXCommunication::NoError;
}

RecordingBackend backend;
std::unique_ptr<USBHIDCommunication> link;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    HidBackend::setInstance(&backend);
    link = std::make_unique<USBHIDCommunication>();
    if (link->connectDevice() != 0) {
        std::fprintf(stderr, "the recording backend does not open\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString command = (mode & 8) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);

    const bool connected = !(mode & 1);
    backend.writesFail = mode & 2;
    backend.readsFail = mode & 4;
    backend.transfers.clear();
    link->connected = connected;

    const QString before = QStringLiteral("answer before");
    QString answer = before;
    const int result = link->transferReport(command, &answer);
    link->connected = true;

    Expected expected;
    QString expectedAnswer = before;
    const int expectedResult = expectTransfer(command, &expectedAnswer, connected, backend, &expected);

    FUZZ_CHECK(result == 0 || result == VTXCommunication::ConnectionError || result == VTXCommunication::WriteError,
               "a result the language does not have");
    FUZZ_CHECK(result == expectedResult, "another result than the text gives");
    FUZZ_CHECK(backend.transfers == expected.transfers, "other transfers than the text gives");
    FUZZ_CHECK(answer == expectedAnswer, "another answer than the text gives");
    return 0;
}
