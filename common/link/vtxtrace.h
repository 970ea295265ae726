#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class QStandardItemModel;

// What a register operation hands to the trace: command word, register, mask, value (all
// decimal) and status text; a sub-register operation adds its sub-address (decimal).
typedef QStringList RegisterAccessList;

// Turns an access list into the texts of one trace buffer row.
class VTXTraceInterface
{
public:
    virtual ~VTXTraceInterface() = default;
    virtual bool processData(int trcLevel, const QStringList &raw, QStringList &row) = 0;
};

// Row: command, register, mask, value (hex), status, comment (with the sub-address of a
// sub-register access). Command words other than "Read", "Write" and "Modify" give an empty row.
class VTXTraceStandardDataProcessor : public VTXTraceInterface
{
public:
    bool processData(int trcLevel, const QStringList &raw, QStringList &row) override;
};

// Mix-in that names a module of the program.
class VTXTraceModule
{
public:
    virtual ~VTXTraceModule() = default;

    QString moduleName;
};

class VTXTrace : public QObject
{
    Q_OBJECT

public:
    // Bits of traceMode.
    enum TraceModeBit : int {
        TraceToDebug = 0x01,      // qDebug
        TraceToFile = 0x02,       // kept for the settings; writes nothing
        TraceToSignal = 0x04,     // traceSignal
        TraceToSignalHTML = 0x08, // traceSignalHTML
        TraceToBuffer = 0x10      // register-access rows into traceBufferModel
    };

    explicit VTXTrace(QObject *parent = nullptr);
    ~VTXTrace() override;

    // Appends a row for a register access to this deliverable's buffer, through globalTrace.
    static void traceRegisterAccess(int trcLevel, const RegisterAccessList &raw);

    // Set directly by the main window and the trace window.
    VTXTraceInterface *processor;
    qint8 maxTraceLevel;
    int traceMode;
    int traceBufferSize;
    QMutex mutex; // guards the rows of traceBufferModel

signals:
    void traceSignal(QString str);
    void traceSignalHTML(QString str);
    void traceBufferClear(bool clear = true);
    // Emitted with mutex held when the buffer is full; the receiver empties the model at once.
    void clearTrace();

public slots:
    void trace(int trcLevel, QString msg);
    void trace(int trcLevel, QStringList msgs);
};

// One of each per deliverable: every deliverable links its own copy of this code.
extern VTXTrace globalTrace;
extern QStandardItemModel *traceBufferModel;

// Start-up settings of the main program: level 5, debug stream, traceSignal and rows, and a new
// traceBufferModel.
void initTrace();
