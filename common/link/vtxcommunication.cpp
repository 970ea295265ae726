/*
 * Turns register reads, writes and read-modify-writes into sequences of the transport's readByte
 * and writeByte calls, each run under the shared mutex after connecting on demand, then emits
 * dataChanged and hands a row to the trace core. Plain operations record their outcome in
 * lastError, which errorString reads back; sub-register and report operations keep their result in
 * a local. A sub-register is reached through a control register set by setSubRegisterControl: its
 * masked bits select the sub-address before the register itself is touched. Signals and tracing
 * happen after the lock is released.
 */
#include "vtxcommunication.h"

#include "vtxtrace.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// A sub-register access has the columns of a plain one and the sub-address last, for the comment.
// Its status is its own result on purpose, not errorString(): the sub-register operations leave
// lastError as it was (it describes the last plain operation), so errorString() would give that
// operation's status to this row.
RegisterAccessList subAccessList(const char *command, uchar reg, uchar subAddress, uchar mask, uchar value, int result)
{
    RegisterAccessList list = VTXCommunication::accessList(command, reg, mask, value, VTXCommunication::errorText(result));
    list << QString::number(subAddress);
    return list;
}

// The first step of every sub-register sequence, under the caller's lock: the sub-address masked
// into the control register (not shifted), its other bits as they were. sel gets the value
// written, which the write and modify sequences write again.
int selectSubAddress(VTXCommunication *comm, uchar subAddress, uchar *sel)
{
    // Only the low byte of the 16-bit control register setting is used as the register address,
    // e.g. 0x0134 addresses register 0x34.
    const uchar ctl = uchar(comm->subRegControlRegister & 0xFF);
    const uchar cmask = comm->subRegControlMask;
    // A failed read skips the write, so the control register is never written from a value that
    // was not read.
    int result = comm->readByte(ctl, sel);
    // Worked example: mask 0x07, sub-address 3 and a control register read as 0xF8 give 0x03 |
    // 0xF8 = 0xFB; a sub-address of 0x10 under the same mask selects 0, since it is masked, not
    // shifted.
    if (result == 0) {
        *sel = uchar((cmask & subAddress) | (~cmask & *sel));
        result = comm->writeByte(ctl, *sel);
    }
    return result;
}

} // namespace

// The object owns the mutex. Sub-register control starts at register 0 with mask 0, so until
// setSubRegisterControl is called a selection writes register 0 back unchanged.
VTXCommunication::VTXCommunication()
    : QObject(nullptr),
      boardKind(0),
      connected(false),
      mutex(new QMutex),
      subRegControlRegister(0),
      subRegControlMask(0),
      lastError(0)
{
}

VTXCommunication::~VTXCommunication()
{
    delete mutex;
}

QString VTXCommunication::errorText(int error)
{
    // Codes outside the enum, positive ones included, fall to "Unknown Error".
    switch (error) {
    case NoError:
        return QStringLiteral("OK");
    case ConnectionError:
        return QStringLiteral("Connection Error");
    case ReadError:
        return QStringLiteral("Read Error");
    case WriteError:
        return QStringLiteral("Write Error");
    case VerifyError:
        return QStringLiteral("Verify Error");
    default:
        return QStringLiteral("Unknown Error");
    }
}

QStringList VTXCommunication::accessList(const char *command, uchar reg, uchar mask, uchar value, const QString &status)
{
    // Numbers are written in decimal: register 0x1A appears as "26".
    return RegisterAccessList{QString::fromLatin1(command), QString::number(reg), QString::number(mask),
                              QString::number(value), status};
}

QString VTXCommunication::errorString()
{
    return errorText(lastError);
}

int VTXCommunication::connectDevice()
{
    // Every call emits connectionChanged, also when the state did not change; a failed open leaves
    // connected false and returns openDevice's code.
    const int r = openDevice();
    connected = (r == 0);
    emit connectionChanged(connected);
    return r;
}

void VTXCommunication::disconnectDevice()
{
    // Emitted ahead of closeDevice, so a listener sees the device still open.
    emit beforeDisconnect();
    closeDevice();
    emit connectionChanged(false);
    connected = false;
}

bool VTXCommunication::isConnected()
{
    return connected;
}

void VTXCommunication::deviceNodeChanged()
{
    // Opens an open link again and closes one that is not open; the slot does not look at which
    // node changed.
    if (isConnected())
        connectDevice();
    else
        disconnectDevice();
}

int VTXCommunication::reservedQuery()
{
    return 0;
}

void VTXCommunication::getConnectionProperties(HidConnectionProperties *)
{
}

void VTXCommunication::notifySubRegisterChanged(uchar reg, uchar subreg, uchar value)
{
    emit dataChanged(reg, subreg, true, value);
}

void VTXCommunication::notifyRegisterChanged(uchar reg, uchar value)
{
    emit dataChanged(reg, 0, false, value);
}

// ---- plain registers ----

int VTXCommunication::readRegister(uchar reg, uchar *value, bool doEmit, uchar trcLevel)
{
    // The reset keeps a code from an earlier operation out of this one; a failed connect skips the
    // transport, and its code becomes the result.
    lastError = 0;
    if (!connected)
        lastError = connectDevice();
    {
        // The lock covers only the transport calls. Signals and the trace come after it is
        // released, so a directly connected slot that starts another register operation does not
        // block on this non-recursive mutex.
        QMutexLocker lock(mutex);
        if (lastError == 0)
            lastError = readByte(reg, value);
    }
    if (doEmit && lastError == 0)
        emit dataChanged(reg, 0, false, *value);
    VTXTrace::traceRegisterAccess(trcLevel, accessList("Read", reg, 0xFF, *value, errorString()));
    return lastError;
}

int VTXCommunication::writeRegister(uchar reg, uchar value, bool verify, bool doEmit, uchar trcLevel)
{
    lastError = 0;
    if (!connected)
        lastError = connectDevice();
    {
        QMutexLocker lock(mutex);
        if (lastError == 0)
            lastError = writeByte(reg, value);
        if (lastError == 0 && verify) {
            uchar back = 0;
            lastError = readByte(reg, &back); // a failed read-back keeps its own code
            if (lastError == 0 && back != value)
                lastError = VerifyError;
        }
    }
    if (doEmit && lastError == 0)
        emit dataChanged(reg, 0, false, value);
    VTXTrace::traceRegisterAccess(trcLevel, accessList("Write", reg, 0xFF, value, errorString()));
    return lastError;
}

int VTXCommunication::modifyRegister(uchar reg, uchar mask, uchar value, bool verify, bool doEmit, uchar trcLevel)
{
    lastError = 0;
    uchar merged = 0;
    if (!connected)
        lastError = connectDevice();
    {
        QMutexLocker lock(mutex);
        uchar old = 0;
        if (lastError == 0)
            lastError = readByte(reg, &old);
        if (lastError == 0) {
            // Worked example: mask 0x0F, value 0x35 and old 0xA2 give 0x05 | 0xA0 = 0xA5; bits
            // outside the mask keep the register's current content.
            merged = uchar((mask & value) | (~mask & old));
            lastError = writeByte(reg, merged);
        }
        if (lastError == 0 && verify) {
            uchar back = 0;
            // Unlike writeRegister, a failed read-back is reported as VerifyError, not as the
            // read's own code.
            if (readByte(reg, &back) != 0 || back != merged)
                lastError = VerifyError;
        }
    }
    if (doEmit && lastError == 0)
        emit dataChanged(reg, 0, false, merged);
    // The trace shows the merged byte, not the requested value; if the register could not be read,
    // merged is still 0.
    VTXTrace::traceRegisterAccess(trcLevel, accessList("Modify", reg, mask, merged, errorString()));
    return lastError;
}

// ---- sub-registers ----

void VTXCommunication::setSubRegisterControl(ushort controlRegister, uchar controlMask)
{
    subRegControlRegister = controlRegister;
    subRegControlMask = controlMask;
    // Announces the new settings through the eight-argument signal: the low byte of the control
    // register as reg, the mask in the mask position, access SubRegisterControlSettings.
    emit dataChanged(uchar(controlRegister & 0xFF), 0, false, controlMask, 0, SubRegisterControlSettings, 0, QString());
}

int VTXCommunication::readSubRegister(uchar reg, uchar *value, uchar subAddress, bool doEmit, uchar trcLevel)
{
    int result = connected ? 0 : connectDevice();
    {
        QMutexLocker lock(mutex);
        uchar sel = 0;
        // Selection runs first; if it fails, reg is not read and *value keeps what the caller
        // passed in.
        if (result == 0)
            result = selectSubAddress(this, subAddress, &sel);
        if (result == 0)
            result = readByte(reg, value);
    }
    if (doEmit && result == 0)
        emit dataChanged(reg, subAddress, true, *value);
    // The eight-argument signal is emitted on every outcome, failures included, with the result in
    // err; the four-argument one is emitted only on success with doEmit.
    emit dataChanged(reg, subAddress, true, 0, *value, SubRegisterRead, result, QString());
    VTXTrace::traceRegisterAccess(trcLevel, subAccessList("Read", reg, subAddress, 0xFF, *value, result));
    return result;
}

int VTXCommunication::writeSubRegister(uchar reg, uchar value, uchar subAddress, bool verify, bool doEmit,
                                       uchar trcLevel)
{
    int result = connected ? 0 : connectDevice();
    const uchar ctl = uchar(subRegControlRegister & 0xFF);
    {
        QMutexLocker lock(mutex);
        uchar sel = 0;
        if (result == 0)
            result = selectSubAddress(this, subAddress, &sel);
        if (result == 0)
            result = writeByte(reg, value);
        if (result == 0 && verify) {
            uchar back = 0;
            // The selection value is written again before the read-back, so the verify read goes
            // out under the same selection as the write.
            result = writeByte(ctl, sel);
            if (result == 0 && (readByte(reg, &back) != 0 || back != value))
                result = VerifyError;
        }
    }
    if (doEmit && result == 0)
        emit dataChanged(reg, subAddress, true, value);
    emit dataChanged(reg, subAddress, true, 0, value, SubRegisterWrite, result, QString());
    VTXTrace::traceRegisterAccess(trcLevel, subAccessList("Write", reg, subAddress, 0xFF, value, result));
    return result;
}

int VTXCommunication::modifySubRegister(uchar reg, uchar mask, uchar value, uchar subAddress, bool verify, bool doEmit,
                                        uchar trcLevel)
{
    int result = connected ? 0 : connectDevice();
    const uchar ctl = uchar(subRegControlRegister & 0xFF);
    uchar merged = 0;
    {
        QMutexLocker lock(mutex);
        uchar sel = 0;
        uchar old = 0;
        if (result == 0)
            result = selectSubAddress(this, subAddress, &sel);
        if (result == 0)
            result = readByte(reg, &old);
        // The same selection value is written again between the read and the write, and once more
        // after the write, so each access to reg follows a fresh write of the control register.
        if (result == 0)
            result = writeByte(ctl, sel);
        if (result == 0) {
            merged = uchar((mask & value) | (~mask & old));
            result = writeByte(reg, merged);
        }
        if (result == 0)
            result = writeByte(ctl, sel);
        if (result == 0 && verify) {
            uchar back = 0;
            if (readByte(reg, &back) != 0 || back != merged)
                result = VerifyError;
        }
    }
    if (doEmit && result == 0)
        emit dataChanged(reg, subAddress, true, merged);
    // This signal carries the requested mask and value, not the merged byte; the four-argument
    // signal and the trace carry merged.
    emit dataChanged(reg, subAddress, true, mask, value, SubRegisterModify, result, QString());
    VTXTrace::traceRegisterAccess(trcLevel, subAccessList("Modify", reg, subAddress, mask, merged, result));
    return result;
}

// ---- report commands ----

int VTXCommunication::sendCommand(QString command, QString *answer)
{
    // Report commands take the same mutex as the register sequences above, so a command is not
    // interleaved with one of them. The result is not stored in lastError.
    int result = connected ? 0 : connectDevice();
    {
        QMutexLocker lock(mutex);
        if (result == 0)
            result = transferReport(command, answer);
    }
    // Emitted with access ReportCommand and the command text in any, whatever the outcome; the
    // answer text is not passed on.
    emit dataChanged(0, 0, false, 0, 0, ReportCommand, result, command);
    return result;
}
