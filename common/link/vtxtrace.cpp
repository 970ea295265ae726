/*
 * Formats and routes the trace output of one deliverable. Register operations call the static
 * traceRegisterAccess. It checks the buffer bit and level of globalTrace, has its processor turn
 * the decimal access list into hex texts plus a comment, and appends them as one row of
 * traceBufferModel. Text messages go through trace(int, QString) to the signal, the HTML signal
 * and the debug stream, as traceMode selects. Rows are only recorded after initTrace has created
 * traceBufferModel, which starts out null.
 */
#include "vtxtrace.h"

#include <QDebug>
#include <QList>
#include <QMutexLocker>
#include <QStandardItem>
#include <QStandardItemModel>

#include <utility>

VTXTrace globalTrace;
QStandardItemModel *traceBufferModel = nullptr;

namespace {

// A missing item reads as empty.
QString itemAt(const QStringList &raw, int i)
{
    return i < raw.size() ? raw.at(i) : QString();
}

// Turns decimal text into lowercase hex with a "0x" prefix, so "18" gives "0x12". Text that is not
// an unsigned decimal gives "0x0".
QString hexOfDecimal(const QString &text)
{
    bool ok = false;
    const uint n = text.toUInt(&ok, 10);
    return QStringLiteral("0x%1").arg(ok ? n : 0u, 0, 16);
}

QString escapedHtml(QString text)
{
    // "&" first, so the entities added below are not escaped again.
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // The wrapper marks the escaped text as rich text, so a receiver shows characters such as "<"
    // literally.
    return QLatin1String("<html>") + text + QLatin1String("</html>");
}

} // namespace

bool VTXTraceStandardDataProcessor::processData(int trcLevel, const QStringList &raw,
                                                QStringList &row)
{
    Q_UNUSED(trcLevel);
    // Missing items read as empty and become "0x0", so a short list still yields a full row.
    const QString command = itemAt(raw, 0);
    const QString reg = hexOfDecimal(itemAt(raw, 1));
    const QString mask = hexOfDecimal(itemAt(raw, 2));
    const QString value = hexOfDecimal(itemAt(raw, 3));

    QString comment;
    if (command == QLatin1String("Read"))
        comment = QStringLiteral("Read Register %1").arg(reg);
    else if (command == QLatin1String("Write"))
        comment = QStringLiteral("Write Register %1").arg(reg);
    else if (command == QLatin1String("Modify"))
        comment = QStringLiteral("Modify Register %1, mask %2").arg(reg, mask);
    else
        return true;
    // A sub-register access names its sub-address after the register.
    if (raw.size() > 5)
        comment += QStringLiteral(", sub-address %1").arg(hexOfDecimal(raw.at(5)));

    // The status text (item 4) is passed through unconverted.
    row << command << reg << mask << value << itemAt(raw, 4) << comment;
    return true;
}

VTXTrace::VTXTrace(QObject *parent)
    : QObject(parent),
      processor(new VTXTraceStandardDataProcessor),
      maxTraceLevel(1),
      traceMode(0),
      traceBufferSize(0)
{
}

VTXTrace::~VTXTrace()
{
    delete processor;
}

void VTXTrace::traceRegisterAccess(int trcLevel, const RegisterAccessList &raw)
{
    // The settings of globalTrace are read, not those of an instance, because the method is
    // static. With the buffer bit clear, nothing is even formatted.
    if (!(globalTrace.traceMode & TraceToBuffer) || trcLevel > globalTrace.maxTraceLevel)
        return;
    QStringList row;
    if (globalTrace.processor->processData(trcLevel, raw, row))
        globalTrace.trace(trcLevel, row);
}

void VTXTrace::trace(int trcLevel, QString msg)
{
    if (trcLevel > maxTraceLevel)
        return;

    // Serialises the text outputs of every trace object and thread.
    static QMutex textMutex;
    QMutexLocker locker(&textMutex);
    if (traceMode & TraceToSignal)
        emit traceSignal(msg);
    if (traceMode & TraceToSignalHTML)
        emit traceSignalHTML(escapedHtml(msg));
    if (traceMode & TraceToDebug)
        qDebug().noquote() << msg;
}

void VTXTrace::trace(int trcLevel, QStringList msgs)
{
    Q_UNUSED(trcLevel);
    // An access the processor does not know gives no texts; a blank row would only clutter the
    // buffer. A deliverable without a buffer model records nothing.
    if (msgs.isEmpty() || !traceBufferModel)
        return;

    QMutexLocker locker(&mutex);
    QList<QStandardItem *> items;
    items.reserve(msgs.size());
    for (const QString &text : std::as_const(msgs))
        items.append(new QStandardItem(text));
    // When the buffer is full, clearTrace is emitted before the append, so the new row starts the
    // emptied buffer. With traceBufferSize 0, the constructor default, a clear precedes every row.
    if (traceBufferModel->rowCount() >= traceBufferSize)
        emit clearTrace();
    traceBufferModel->appendRow(items);
}

void initTrace()
{
    // Level 5 lets through every call traced at level 5 or lower; the register map traces at level
    // 1.
    globalTrace.maxTraceLevel = 5;
    globalTrace.traceMode = VTXTrace::TraceToDebug | VTXTrace::TraceToSignal | VTXTrace::TraceToBuffer;
    traceBufferModel = new QStandardItemModel;
}
