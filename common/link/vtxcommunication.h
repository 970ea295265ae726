#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QMutex;
struct HidConnectionProperties;

// Register access to an evaluation board. The order of the virtual operations and the signal and
// slot signatures are the same in every deliverable: objects made in a plugin are used by the
// main program through them.
class VTXCommunication : public QObject
{
    Q_OBJECT

public:
    enum Error {
        NoError = 0,
        ConnectionError = -1,
        ReadError = -2,
        WriteError = -3,
        VerifyError = -4,
    };

    // The `access` argument of the eight-argument dataChanged.
    enum AccessKind {
        SubRegisterRead = 0,
        SubRegisterWrite = 1,
        SubRegisterModify = 2,
        ReportCommand = 3,
        SubRegisterControlSettings = 4,
    };

    VTXCommunication();
    ~VTXCommunication() override;

    virtual int writeRegister(uchar reg, uchar value, bool verify, bool doEmit, uchar trcLevel);
    virtual int writeSubRegister(uchar reg, uchar value, uchar subAddress, bool verify, bool doEmit, uchar trcLevel);
    virtual int modifySubRegister(uchar reg, uchar mask, uchar value, uchar subAddress, bool verify, bool doEmit,
                                  uchar trcLevel);
    virtual void setSubRegisterControl(ushort controlRegister, uchar controlMask);
    virtual int readRegister(uchar reg, uchar *value, bool doEmit, uchar trcLevel);
    virtual int readSubRegister(uchar reg, uchar *value, uchar subAddress, bool doEmit, uchar trcLevel);
    virtual int modifyRegister(uchar reg, uchar mask, uchar value, bool verify, bool doEmit, uchar trcLevel);
    virtual int connectDevice();
    virtual void disconnectDevice();
    virtual bool isConnected();
    virtual int sendCommand(QString command, QString *answer);
    virtual int reservedQuery();
    virtual void setConnectionProperties(const HidConnectionProperties *properties) = 0;
    virtual void getConnectionProperties(HidConnectionProperties *properties);
    virtual void notifySubRegisterChanged(uchar reg, uchar subreg, uchar value);
    virtual void notifyRegisterChanged(uchar reg, uchar value);
    virtual QString errorString();

public slots:
    virtual void deviceNodeChanged();

public:
    // The transport.
    virtual int readByte(uchar reg, uchar *value) = 0;
    virtual int writeByte(uchar reg, uchar value) = 0;
    virtual int transferReport(QString command, QString *answer) = 0;
    virtual int openDevice() = 0;
    virtual void closeDevice() = 0;

    // Text of an Error code.
    static QString errorText(int error);
    // What a plain register access hands to the trace core: command word, register, mask and
    // value in decimal, status text.
    static QStringList accessList(const char *command, uchar reg, uchar mask, uchar value, const QString &status);

signals:
    void beforeDisconnect();
    void connectionChanged(bool isConnected);
    void dataChanged(unsigned char reg, unsigned char subreg, bool isSubreg, unsigned char value);
    void dataChanged(unsigned char reg, unsigned char subreg, bool isSubreg, unsigned char mask, unsigned char value,
                     unsigned char access, int err, QString any);

public:
    // The board a plugin tab identified: 0 none, 1 receiver, 2 transmitter. Only plugins use it.
    int boardKind;
    bool connected;
    QMutex *mutex;
    ushort subRegControlRegister;
    uchar subRegControlMask;
    int lastError;
};
