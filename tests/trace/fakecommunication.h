/*
 * Stands in for the device link in the trace tests. Each register access appends a text line with
 * its hex register, its values and its flags to calls. It then either returns the code stored for
 * that register in failing, leaving that code in lastError, or it updates regs and finishes
 * through done. The tests compare calls with exact strings, so the wording of these lines is part
 * of what they check. The byte, report and device methods do nothing or return fixed error codes.
 */
#pragma once

#include "vtxcommunication.h"

#include <QMap>
#include <QString>
#include <QStringList>

// A communication object that records every register call with all its arguments and answers
// from a register file; a register listed in failing returns that code instead. Like the real
// one it keeps the code in lastError and reports a successful access with doEmit.
class FakeCommunication : public VTXCommunication
{
public:
    // One formatted line per register call, in call order; the booleans print as 0 or 1.
    QStringList calls;
    // Register contents; a register never written reads as 0 through QMap::value's default.
    QMap<uchar, uchar> regs;
    // Maps a register to an error code; a listed register is neither read nor changed.
    QMap<uchar, int> failing;

    int readRegister(uchar reg, uchar *value, bool doEmit, uchar trcLevel) override
    {
        calls << QStringLiteral("read %1 emit=%2 level=%3").arg(hex(reg)).arg(doEmit).arg(trcLevel);
        if (failing.contains(reg))
            return lastError = failing.value(reg);
        *value = regs.value(reg);
        return done(reg, doEmit);
    }
    int writeRegister(uchar reg, uchar value, bool verify, bool doEmit, uchar trcLevel) override
    {
        calls << QStringLiteral("write %1 %2 verify=%3 emit=%4 level=%5")
                     .arg(hex(reg), hex(value))
                     .arg(verify)
                     .arg(doEmit)
                     .arg(trcLevel);
        if (failing.contains(reg))
            return lastError = failing.value(reg);
        regs[reg] = value;
        return done(reg, doEmit);
    }
    int modifyRegister(uchar reg, uchar mask, uchar value, bool verify, bool doEmit, uchar trcLevel) override
    {
        calls << QStringLiteral("modify %1 %2 %3 verify=%4 emit=%5 level=%6")
                     .arg(hex(reg), hex(mask), hex(value))
                     .arg(verify)
                     .arg(doEmit)
                     .arg(trcLevel);
        if (failing.contains(reg))
            return lastError = failing.value(reg);
        // Bits set in mask take value's bits and the rest keep the old contents. For example, mask
        // 0x0f, value 0x3c and old 0xf0 give 0x0c | 0xf0 = 0xfc.
        regs[reg] = uchar((mask & value) | (~mask & regs.value(reg)));
        return done(reg, doEmit);
    }

    void setConnectionProperties(const HidConnectionProperties *) override {}
    int readByte(uchar, uchar *) override { return ReadError; }
    int writeByte(uchar, uchar) override { return WriteError; }
    int transferReport(QString, QString *) override { return WriteError; }
    int openDevice() override { return ConnectionError; }
    void closeDevice() override {}

    // Shared success path: it clears lastError and, when asked, emits dataChanged with the
    // register's new contents as the last argument.
    int done(uchar reg, bool doEmit)
    {
        lastError = NoError;
        if (doEmit)
            emit dataChanged(reg, 0, false, regs.value(reg));
        return NoError;
    }

    // Two lowercase hex digits with zero padding, so 5 prints as 05 and 0xA5 as a5.
    static QString hex(uchar n) { return QStringLiteral("%1").arg(n, 2, 16, QLatin1Char('0')); }
};
