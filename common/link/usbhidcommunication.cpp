/*
 * Provides the register-level link to a board over HID. USBHIDCommunication opens a CHIDDevice by
 * vendor and product id and sends read and write commands as output reports. Answers come back
 * either by control transfer (set and get report) or by interrupt reads. In interrupt mode answers
 * queue up, so unansweredRequests counts requests whose answers may still arrive, and
 * strayAnswerPossible marks a queue that may hold one. drainAnswers and readAnswer use both to
 * pair an answer with the request just sent. transferReport takes text commands carrying hex bytes
 * and returns answers as hex text.
 */
#include "usbhidcommunication.h"

#include "chiddevice.h"
#include "clock.h"
#include "hexdigit.h"
#include "qm58x_config.h"

#include <algorithm>
#include <cstring>


const int BoardVendorId = QM58X_BOARD_VENDOR_ID;

namespace {

constexpr int MainProgramProductId = 0xC446;

// The defaults are control transfers with output report id 2 and input report id 1.
// configureBoardConnection sets both ids to 0 and switches to interrupt transfers while keeping
// the command bytes.
HidConnectionProperties defaultProperties(int productId)
{
    HidConnectionProperties p;
    p.productId = productId;
    p.vendorId = BoardVendorId;
    p.inputReportId = 1;
    p.outputReportId = 2;
    p.readCommand = 2;
    p.writeCommand = 1;
    p.transferMode = HidConnectionProperties::ControlTransfer;
    return p;
}

// Two characters as one hex byte; anything but two hex digits reads as 0.
uchar hexPair(const QString &text, int at)
{
    // "f3" gives 15*16+3 = 243. Fewer than two characters read as what is there: "a" alone gives
    // 10, and an empty pair gives 0.
    const QString pair = text.mid(at, 2);
    uint v = 0;
    for (QChar c : pair) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return 0;
        v = v * 16 + uint(d);
    }
    return uchar(v);
}

// The text between the first "(" at or after `from` and the first ")" after it; `end` is set to
// the position of that ")" (or the text's length).
QString argument(const QString &command, int from, int *end)
{
    // For example, "Cmd(0102)x(03)" from 0 gives "0102" with end 8; calling again from 8 gives
    // "03" with end 13.
    const int open = command.indexOf(QLatin1Char('('), from);
    if (open < 0) {
        *end = command.size();
        return QString();
    }
    int close = command.indexOf(QLatin1Char(')'), open + 1);
    if (close < 0)
        close = command.size();
    *end = close;
    return command.mid(open + 1, close - open - 1);
}

QString hexAnswer(const uchar *buffer)
{
    static const char digits[] = "0123456789abcdef";
    // The whole HidBufferSize-byte buffer is always rendered, as 2000 lowercase hex characters,
    // whatever the report length.
    QString text(2 * HidBufferSize, QLatin1Char('0'));
    QChar *out = text.data();
    for (int i = 0; i < HidBufferSize; ++i) {
        out[2 * i] = QLatin1Char(digits[buffer[i] >> 4]);
        out[2 * i + 1] = QLatin1Char(digits[buffer[i] & 0x0F]);
    }
    return text;
}

} // namespace

void configureBoardConnection(USBHIDCommunication *comm, quint16 vendorId, quint16 productId)
{
    HidConnectionProperties p;
    comm->getConnectionProperties(&p);
    p.productId = productId;
    p.vendorId = vendorId;
    p.inputReportId = 0;
    p.outputReportId = 0;
    p.transferMode = HidConnectionProperties::InterruptTransfer;
    comm->setConnectionProperties(&p);
}

// The device id is the low byte of the product id: 0xC446 gives 0x46.
USBHIDCommunication::USBHIDCommunication()
    : device(nullptr),
      deviceId(MainProgramProductId & 0xFF),
      properties(defaultProperties(MainProgramProductId)),
      inputLength(0),
      outputLength(0),
      featureLength(0),
      inputBufferCount(0)
{
}

// Only the low byte of the argument is kept, placed under 0xC4: 0x1237 gives product id 0xC437 and
// device id 0x37.
USBHIDCommunication::USBHIDCommunication(int productId)
    : device(nullptr),
      deviceId(uchar(productId & 0xFF)),
      properties(defaultProperties(0xC400 | (productId & 0xFF))),
      inputLength(0),
      outputLength(0),
      featureLength(0),
      inputBufferCount(0)
{
}

USBHIDCommunication::~USBHIDCommunication()
{
    // The owner disconnects first; a device still held here is freed without a close.
    delete device;
}

void USBHIDCommunication::setConnectionProperties(const HidConnectionProperties *p)
{
    if (p)
        properties = *p;
}

void USBHIDCommunication::getConnectionProperties(HidConnectionProperties *p)
{
    if (p)
        *p = properties;
}

int USBHIDCommunication::openDevice()
{
    const uint16_t vid = uint16_t(properties.vendorId);
    const uint16_t pid = uint16_t(properties.productId);
    // When no matching interface can be opened right now, the call fails before anything is
    // allocated.
    if (countHidDevices(vid, pid) == 0)
        return ConnectionError;
    if (device)
        return NoError;
    device = new CHIDDevice;
    if (device->open(vid, pid) != HidOk) {
        delete device;
        device = nullptr;
        return ConnectionError;
    }
    connected = true;
    inputLength = device->inputReportLength;
    outputLength = device->outputReportLength;
    featureLength = device->featureReportLength;
    // A device that reports 0 input buffers is recorded here as 32.
    inputBufferCount = device->numInputBuffers ? device->numInputBuffers : 32;
    // readAnswer builds its overall deadline from this read time-out.
    device->readTimeout = 1000;
    device->writeTimeout = 1000;
    return NoError;
}

void USBHIDCommunication::closeDevice()
{
    if (!device || !device->isOpen)
        return;
    // An open device without a valid handle only has its state reset; the object stays allocated
    // and connected keeps its value.
    if (device->handle < 0) {
        device->resetState();
        return;
    }
    device->close();
    connected = false;
    delete device;
    device = nullptr;
    // A new handle starts with an empty input queue.
    unansweredRequests = 0;
    strayAnswerPossible = false;
}

int USBHIDCommunication::sendReport(uchar *buffer)
{
    // Interrupt mode writes a full output report of the device's declared length; control mode
    // sends the buffer as a set-report request.
    if (properties.transferMode == HidConnectionProperties::InterruptTransfer)
        return device->writeReport(device->outputReportLength, buffer);
    return device->setOutputReport(buffer);
}

// Throws away what has already arrived, without waiting: nothing queued before a request is its
// answer. Only needed while an answer may be owed, so a healthy link reads nothing extra.
void USBHIDCommunication::drainAnswers()
{
    if (unansweredRequests == 0 && !strayAnswerPossible)
        return;
    // The flag is cleared before reading because the loop below takes whatever stray answer is
    // waiting.
    strayAnswerPossible = false;
    const int timeout = device->readTimeout;
    // With a time-out of 0, the loop ends at the first read that does not return HidOk.
    device->readTimeout = 0;
    // Bounded by what the driver can hold.
    for (int n = 0; n < device->numInputBuffers; ++n) {
        uchar scratch[HidBufferSize];
        scratch[0] = properties.inputReportId;
        int got = 0;
        if (device->readReport(device->inputReportLength, scratch, &got) != HidOk)
            break;
        // Each discarded report pays off one owed answer. With 2 owed and 3 queued, the counter
        // drops to 0 and the third report is thrown away too.
        if (unansweredRequests > 0)
            --unansweredRequests;
    }
    device->readTimeout = timeout;
}

// The answer to the request just sent, within one read time-out. The answers still owed to
// earlier requests come first, so that many reports are taken for theirs. When fewer come, the
// board dropped some of those requests (it was mute for a while): the last report is taken.
uint8_t USBHIDCommunication::readAnswer(uchar *buffer)
{
    int got = 0;
    const int timeout = device->readTimeout;
    // With nothing owed, or with a negative time-out, the next report is taken as the answer.
    if (unansweredRequests == 0 || timeout < 0)
        return device->readReport(device->inputReportLength, buffer, &got);

    platform::Clock &clock = platform::clock();
    // One deadline covers all the reads. With 1000 ms and one answer owed that arrives after 300
    // ms, the next read gets about 700 ms.
    const int64_t deadlineUs = clock.nowUs() + int64_t(timeout) * 1000;
    const uchar id = buffer[0];
    const size_t length = std::min<size_t>(device->inputReportLength, HidBufferSize);
    uchar held[HidBufferSize];
    bool holding = false;
    uint8_t r;
    for (;;) {
        const int64_t leftUs = std::max<int64_t>(deadlineUs - clock.nowUs(), 0);
        // Rounded up to whole milliseconds, so 1 µs left still waits 1 ms instead of becoming 0.
        device->readTimeout = int((leftUs + 999) / 1000);
        // readReport clears the buffer, so the report id has to be restored before every attempt.
        buffer[0] = id;
        r = device->readReport(device->inputReportLength, buffer, &got);
        if (r != HidOk || unansweredRequests == 0)
            break;
        --unansweredRequests; // an earlier request's answer
        // Keeps the latest report in case no newer one follows.
        std::memcpy(held, buffer, length);
        holding = true;
    }
    device->readTimeout = timeout;
    // A time-out after at least one report means the board dropped some earlier requests. The last
    // report becomes this answer, nothing more is owed, and the next drain reads in case a late
    // answer still arrives.
    if (r == HidTimeout && holding) {
        std::memcpy(buffer, held, length);
        unansweredRequests = 0;
        strayAnswerPossible = true;
        return HidOk;
    }
    // Any other failure is returned as it is, with unansweredRequests already lowered once for
    // each report taken.
    return r;
}

int USBHIDCommunication::readByte(uchar reg, uchar *value)
{
    if (!connected || !device)
        return ConnectionError;
    const bool interrupt = properties.transferMode == HidConnectionProperties::InterruptTransfer;
    // Only interrupt mode queues answers, so only interrupt mode drains and counts them.
    if (interrupt)
        drainAnswers();
    uchar buffer[HidBufferSize] = {};
    buffer[0] = properties.outputReportId;
    buffer[1] = properties.readCommand;
    buffer[2] = reg;
    // A failed send means no request went out, so no answer is owed.
    if (sendReport(buffer) != HidOk)
        return ReadError;
    buffer[0] = properties.inputReportId;
    const int r = interrupt ? readAnswer(buffer) : device->getInputReport(buffer);
    if (r != HidOk) {
        // The request was sent but its answer did not come in time; it may still arrive, so it is
        // counted as owed.
        if (interrupt)
            ++unansweredRequests;
        return ReadError;
    }
    // The boards answer with the value in byte 2.
    *value = buffer[2];
    return NoError;
}

int USBHIDCommunication::writeByte(uchar reg, uchar value)
{
    if (!connected || !device)
        return ConnectionError;
    // A write expects no answer, so nothing is drained or counted.
    uchar buffer[HidBufferSize] = {};
    buffer[0] = properties.outputReportId;
    buffer[1] = properties.writeCommand;
    buffer[2] = reg;
    buffer[3] = value;
    return sendReport(buffer) == HidOk ? NoError : WriteError;
}

int USBHIDCommunication::transferReport(QString command, QString *answer)
{
    static const QLatin1String getControl("GetInputReport_Control");
    static const QLatin1String setControl("SetOutputReport_Control");
    static const QLatin1String getInterrupt("GetInputReport_Interrupt");
    static const QLatin1String setInterrupt("SetOutputReport_Interrupt");
    static const QLatin1String combination("SetOutputGetInputCombinationReport_Interrupt");

    uchar buffer[HidBufferSize] = {};
    int end = 0;

    // The names are tested in this order and only the first match counts; a command containing
    // several of them is treated as the earliest in the list.
    const bool isGetControl = command.contains(getControl);
    const bool isSetControl = !isGetControl && command.contains(setControl);
    const bool isGetInterrupt = !isGetControl && !isSetControl && command.contains(getInterrupt);
    const bool isSetInterrupt = !isGetControl && !isSetControl && !isGetInterrupt && command.contains(setInterrupt);
    const bool isCombination =
        !isGetControl && !isSetControl && !isGetInterrupt && !isSetInterrupt && command.contains(combination);

    if (isGetControl || isGetInterrupt) {
        // Only the first two characters of the argument are used: they become the report id in
        // byte 0.
        buffer[0] = hexPair(argument(command, 0, &end), 0);
        int result = NoError;
        // Without a device the result is ConnectionError, yet answer still receives the buffer as
        // hex: the id in byte 0 and zeros after it.
        if (!connected || !device) {
            result = ConnectionError;
        } else {
            // Interrupt gets go through readAnswer, so owed answers are skipped the same way as in
            // readByte.
            const int r = isGetControl ? device->getInputReport(buffer) : readAnswer(buffer);
            // "Not open" counts as done, as it always has.
            if (r != HidOk && r != HidNotOpen)
                return WriteError;
        }
        if (answer)
            *answer = hexAnswer(buffer);
        return result;
    }

    if (isSetControl || isSetInterrupt) {
        const QString arg = argument(command, 0, &end);
        // Two characters make one byte, up to HidBufferSize bytes. An odd last character counts as
        // a single digit, so "0102a" gives 01 02 0a.
        for (int i = 0; 2 * i < arg.size() && 2 * i < 2 * HidBufferSize; ++i)
            buffer[i] = 2 * i + 1 < arg.size() ? hexPair(arg, 2 * i) : hexPair(arg.mid(2 * i, 1), 0);
        if (!connected || !device)
            return ConnectionError;
        const int r = isSetControl ? device->setOutputReport(buffer)
                                   : device->writeReport(device->outputReportLength, buffer);
        return (r == HidOk || r == HidNotOpen) ? NoError : WriteError;
    }

    if (isCombination) {
        if (!connected)
            return ConnectionError;
        const QString first = argument(command, 0, &end);
        // The second argument is searched from the first one's closing parenthesis, so
        // "...Interrupt(0102)(03)" gives "0102" and "03".
        const QString second = argument(command, end, &end);
        if (device)
            drainAnswers();
        if (transferReport(QLatin1String("SetOutputReport_Interrupt(") + first + QLatin1Char(')'), answer) != NoError)
            return WriteError;
        QString scratch;
        // A failed get leaves this request's answer owed, as in readByte.
        if (transferReport(QLatin1String("GetInputReport_Interrupt(") + second + QLatin1Char(')'), &scratch) != NoError) {
            ++unansweredRequests;
            return WriteError;
        }
        // answer is replaced only when both steps succeed.
        if (answer)
            *answer = scratch;
        return NoError;
    }

    return NoError; // no command word: nothing is sent
}
