#pragma once

#include "vtxcommunication.h"

// The communication object of another deliverable (the active plugin's) as an object of this
// one. Every operation goes to that object; the plain register accesses are also handed to this
// deliverable's trace core, which the other object's own trace never reaches. Sub-register
// accesses and report commands pass without a row. Its own signals are not emitted: who follows
// the board follows the other object.
class VTXTracedCommunication : public VTXCommunication
{
    Q_OBJECT

public:
    // target: not owned; it must outlive this object.
    explicit VTXTracedCommunication(VTXCommunication *target);

    int writeRegister(uchar reg, uchar value, bool verify, bool doEmit, uchar trcLevel) override;
    int writeSubRegister(uchar reg, uchar value, uchar subAddress, bool verify, bool doEmit, uchar trcLevel) override;
    int modifySubRegister(uchar reg, uchar mask, uchar value, uchar subAddress, bool verify, bool doEmit,
                          uchar trcLevel) override;
    void setSubRegisterControl(ushort controlRegister, uchar controlMask) override;
    int readRegister(uchar reg, uchar *value, bool doEmit, uchar trcLevel) override;
    int readSubRegister(uchar reg, uchar *value, uchar subAddress, bool doEmit, uchar trcLevel) override;
    int modifyRegister(uchar reg, uchar mask, uchar value, bool verify, bool doEmit, uchar trcLevel) override;
    int connectDevice() override;
    void disconnectDevice() override;
    bool isConnected() override;
    int sendCommand(QString command, QString *answer) override;
    int reservedQuery() override;
    void setConnectionProperties(const HidConnectionProperties *properties) override;
    void getConnectionProperties(HidConnectionProperties *properties) override;
    void notifySubRegisterChanged(uchar reg, uchar subreg, uchar value) override;
    void notifyRegisterChanged(uchar reg, uchar value) override;
    QString errorString() override;

    int readByte(uchar reg, uchar *value) override;
    int writeByte(uchar reg, uchar value) override;
    int transferReport(QString command, QString *answer) override;
    int openDevice() override;
    void closeDevice() override;

public slots:
    void deviceNodeChanged() override;

private slots:
    // A modify returns no value: the new one is known only from the target's dataChanged.
    void targetDataChanged(unsigned char reg, unsigned char subreg, bool isSubreg, unsigned char value);

private:
    VTXCommunication *target;
    // The register of the modify under way, -1 when none; its new value once reported.
    int modifyingRegister;
    uchar modifiedValue;
};
