/*
 * Forwards every call to the target communication object; register reads, writes and modifies are
 * also recorded in this side's trace core. Each of those three stores the target's result in
 * lastError, writes one trace row with the target's errorString, and returns that result. A modify
 * returns no new value, so the constructor connects the target's dataChanged to targetDataChanged.
 * modifyRegister sets modifyingRegister before the target call and resets it to -1 after, so only
 * a report that arrives during that call is kept. All other methods pass straight through and
 * write no trace row.
 */
#include "vtxtracedcommunication.h"

#include "vtxtrace.h"

VTXTracedCommunication::VTXTracedCommunication(VTXCommunication *target)
    : target(target),
      modifyingRegister(-1),
      modifiedValue(0)
{
    // By signature text: the target is another deliverable's object. A report from another
    // thread is queued and so never taken for the modify running here.
    connect(target, SIGNAL(dataChanged(unsigned char, unsigned char, bool, unsigned char)), this,
            SLOT(targetDataChanged(unsigned char, unsigned char, bool, unsigned char)));
}

int VTXTracedCommunication::readRegister(uchar reg, uchar *value, bool doEmit, uchar trcLevel)
{
    // The target's result is kept in lastError before tracing, so the row's error text belongs to
    // this access.
    lastError = target->readRegister(reg, value, doEmit, trcLevel);
    // A plain read covers the whole register, so the row's Mask is 0xFF; its Value is whatever the
    // target left in *value.
    VTXTrace::traceRegisterAccess(trcLevel, accessList("Read", reg, 0xFF, *value, errorString()));
    return lastError;
}

int VTXTracedCommunication::writeRegister(uchar reg, uchar value, bool verify, bool doEmit, uchar trcLevel)
{
    lastError = target->writeRegister(reg, value, verify, doEmit, trcLevel);
    VTXTrace::traceRegisterAccess(trcLevel, accessList("Write", reg, 0xFF, value, errorString()));
    return lastError;
}

int VTXTracedCommunication::modifyRegister(uchar reg, uchar mask, uchar value, bool verify, bool doEmit,
                                           uchar trcLevel)
{
    // Set before the call so that a dataChanged the target emits while it runs matches. For
    // example, a modify of register 0x12 that reports dataChanged(0x12, 0, false, 0x5A) traces
    // 0x5A.
    modifyingRegister = reg;
    modifiedValue = 0; // unknown unless reported: a failed modify, or one without doEmit
    lastError = target->modifyRegister(reg, mask, value, verify, doEmit, trcLevel);
    // Reset before tracing so that later reports for this register, outside any modify, are no
    // longer taken.
    modifyingRegister = -1;
    // The row has the caller's mask and the reported new value, not the value argument.
    VTXTrace::traceRegisterAccess(trcLevel, accessList("Modify", reg, mask, modifiedValue, errorString()));
    return lastError;
}

void VTXTracedCommunication::targetDataChanged(unsigned char reg, unsigned char subreg, bool isSubreg,
                                               unsigned char value)
{
    Q_UNUSED(subreg);
    // Sub-register reports and reports for other registers are ignored. Since modifyingRegister is
    // -1 outside a modify, no uchar register ever matches then.
    if (!isSubreg && int(reg) == modifyingRegister)
        modifiedValue = value;
}

int VTXTracedCommunication::writeSubRegister(uchar reg, uchar value, uchar subAddress, bool verify, bool doEmit,
                                             uchar trcLevel)
{
    return target->writeSubRegister(reg, value, subAddress, verify, doEmit, trcLevel);
}

int VTXTracedCommunication::modifySubRegister(uchar reg, uchar mask, uchar value, uchar subAddress, bool verify,
                                              bool doEmit, uchar trcLevel)
{
    return target->modifySubRegister(reg, mask, value, subAddress, verify, doEmit, trcLevel);
}

void VTXTracedCommunication::setSubRegisterControl(ushort controlRegister, uchar controlMask)
{
    target->setSubRegisterControl(controlRegister, controlMask);
}

int VTXTracedCommunication::readSubRegister(uchar reg, uchar *value, uchar subAddress, bool doEmit, uchar trcLevel)
{
    return target->readSubRegister(reg, value, subAddress, doEmit, trcLevel);
}

int VTXTracedCommunication::connectDevice()
{
    return target->connectDevice();
}

void VTXTracedCommunication::disconnectDevice()
{
    target->disconnectDevice();
}

bool VTXTracedCommunication::isConnected()
{
    return target->isConnected();
}

int VTXTracedCommunication::sendCommand(QString command, QString *answer)
{
    return target->sendCommand(command, answer);
}

int VTXTracedCommunication::reservedQuery()
{
    return target->reservedQuery();
}

void VTXTracedCommunication::setConnectionProperties(const HidConnectionProperties *properties)
{
    target->setConnectionProperties(properties);
}

void VTXTracedCommunication::getConnectionProperties(HidConnectionProperties *properties)
{
    target->getConnectionProperties(properties);
}

void VTXTracedCommunication::notifySubRegisterChanged(uchar reg, uchar subreg, uchar value)
{
    target->notifySubRegisterChanged(reg, subreg, value);
}

void VTXTracedCommunication::notifyRegisterChanged(uchar reg, uchar value)
{
    target->notifyRegisterChanged(reg, value);
}

QString VTXTracedCommunication::errorString()
{
    return target->errorString();
}

void VTXTracedCommunication::deviceNodeChanged()
{
    target->deviceNodeChanged();
}

int VTXTracedCommunication::readByte(uchar reg, uchar *value)
{
    return target->readByte(reg, value);
}

int VTXTracedCommunication::writeByte(uchar reg, uchar value)
{
    return target->writeByte(reg, value);
}

int VTXTracedCommunication::transferReport(QString command, QString *answer)
{
    return target->transferReport(command, answer);
}

int VTXTracedCommunication::openDevice()
{
    return target->openDevice();
}

void VTXTracedCommunication::closeDevice()
{
    target->closeDevice();
}
