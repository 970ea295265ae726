/*
 * Checks VTXTrace: which traceMode bits send a message to qDebug, to traceSignal or HTML-escaped
 * to traceSignalHTML, and how maxTraceLevel gates each output. It also checks how raw
 * register-access lists become formatted rows in traceBufferModel, and when traceBufferSize
 * triggers clearTrace. A scoped message handler captures qDebug output. initTestCase checks the
 * defaults before calling initTrace. init then resets the global trace to row-only mode with a
 * large limit and an empty model, and cleanup drops every connection a test made to globalTrace.
 */
#include "vtxtrace.h"

#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// Global, because a QtMessageHandler is a plain function pointer with no context argument.
QStringList debugLines;

// Only debug messages are kept; other message types are dropped.
void captureDebug(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtDebugMsg)
        debugLines << msg;
}

// Collects what reaches the debug stream while it lives.
class DebugCapture
{
public:
    // Installs the capturing handler, keeps the previous one for the destructor, and clears old
    // lines so each capture starts empty. Copying is deleted so the handler is restored only once.
    DebugCapture() : previous_(qInstallMessageHandler(captureDebug)) { debugLines.clear(); }
    ~DebugCapture() { qInstallMessageHandler(previous_); }
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

private:
    QtMessageHandler previous_;
};

// Missing cells are skipped, so the list holds only the cells that exist.
QStringList rowTexts(int row)
{
    QStringList texts;
    for (int c = 0; c < traceBufferModel->columnCount(); ++c) {
        if (QStandardItem *item = traceBufferModel->item(row, c))
            texts << item->text();
    }
    return texts;
}

// Raw fields are decimal text: register 18, mask 255 and value 60 appear in rows as 0x12, 0xff and
// 0x3c.
RegisterAccessList writeAccess()
{
    return {"Write", "18", "255", "60", "OK"};
}

} // namespace

class TestVTXTrace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void textOutputs_data();
    void textOutputs();
    void htmlEscaping_data();
    void htmlEscaping();
    void rowFormats_data();
    void rowFormats();
    void rowGate_data();
    void rowGate();
    void bufferLimit_data();
    void bufferLimit();
    void noModelRecordsNothing();
};

void TestVTXTrace::initTestCase()
{
    // Until initTrace a deliverable's trace (a plugin's, for one) records nothing.
    QCOMPARE(globalTrace.maxTraceLevel, qint8(1));
    QCOMPARE(globalTrace.traceMode, 0);
    QVERIFY(!traceBufferModel);
    // No model exists yet, so this access has nowhere to be recorded.
    VTXTrace::traceRegisterAccess(0, writeAccess());

    initTrace();
    QCOMPARE(globalTrace.maxTraceLevel, qint8(5));
    // 0x15 combines the debug (0x01), signal (0x04) and row (0x10) bits used in textOutputs_data.
    QCOMPARE(globalTrace.traceMode, 0x15);
    QVERIFY(traceBufferModel);
}

void TestVTXTrace::init()
{
    globalTrace.maxTraceLevel = 5;
    // Only the row output is on, so text outputs do not interfere with row checks.
    globalTrace.traceMode = VTXTrace::TraceToBuffer;
    globalTrace.traceBufferSize = 1000000;
    traceBufferModel->removeRows(0, traceBufferModel->rowCount());
}

void TestVTXTrace::cleanup()
{
    // Removes every connection to globalTrace's signals, including the clearTrace lambda in
    // bufferLimit, which captures a local by reference.
    globalTrace.disconnect();
}

void TestVTXTrace::textOutputs_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("maxLevel");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("toDebug");
    QTest::addColumn<bool>("toSignal");
    QTest::addColumn<bool>("toHtml");

    // Bits: 0x01 debug, 0x02 file, 0x04 signal, 0x08 HTML, 0x10 row. A message passes only when
    // its level is at most maxTraceLevel, so -1 blocks level 0 and 10 admits it.
    QTest::newRow("debug bit") << 0x01 << 5 << 5 << true << false << false;
    QTest::newRow("signal bit") << 0x04 << 5 << 5 << false << true << false;
    QTest::newRow("html bit") << 0x08 << 5 << 5 << false << false << true;
    QTest::newRow("file bit alone writes nothing") << 0x02 << 5 << 5 << false << false << false;
    QTest::newRow("row bit alone writes no text") << 0x10 << 5 << 5 << false << false << false;
    QTest::newRow("every bit") << 0x1f << 5 << 5 << true << true << true;
    QTest::newRow("level at maximum") << 0x0d << 5 << 5 << true << true << true;
    QTest::newRow("level above maximum") << 0x0d << 5 << 6 << false << false << false;
    QTest::newRow("-1 silences level 0") << 0x0d << -1 << 0 << false << false << false;
    QTest::newRow("switched-on trace") << 0x0d << 10 << 0 << true << true << true;
}

void TestVTXTrace::textOutputs()
{
    QFETCH(int, mode);
    QFETCH(int, maxLevel);
    QFETCH(int, level);
    QFETCH(bool, toDebug);
    QFETCH(bool, toSignal);
    QFETCH(bool, toHtml);

    VTXTrace trace;
    trace.traceMode = mode;
    trace.maxTraceLevel = qint8(maxLevel);
    QSignalSpy plain(&trace, &VTXTrace::traceSignal);
    QSignalSpy html(&trace, &VTXTrace::traceSignalHTML);
    {
        DebugCapture capture;
        // "<b>" shows that the plain outputs keep markup while the HTML output escapes it.
        trace.trace(level, QStringLiteral("<b>"));
    }

    QCOMPARE(debugLines, toDebug ? QStringList{"<b>"} : QStringList{});
    QCOMPARE(plain.count(), toSignal ? 1 : 0);
    if (toSignal)
        QCOMPARE(plain.at(0).at(0).toString(), QStringLiteral("<b>"));
    QCOMPARE(html.count(), toHtml ? 1 : 0);
    if (toHtml)
        QCOMPARE(html.at(0).at(0).toString(), QStringLiteral("<html>&lt;b&gt;</html>"));
}

void TestVTXTrace::htmlEscaping_data()
{
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("html");

    QTest::newRow("quotation mark") << "say \"hi\"" << "<html>say &quot;hi&quot;</html>";
    QTest::newRow("ampersand") << "a & b" << "<html>a &amp; b</html>";
    QTest::newRow("angle brackets") << "<i>x</i>" << "<html>&lt;i&gt;x&lt;/i&gt;</html>";
    // Text that is already an entity is escaped again.
    QTest::newRow("entity text kept as text") << "&quot;" << "<html>&amp;quot;</html>";
    QTest::newRow("empty") << "" << "<html></html>";
}

void TestVTXTrace::htmlEscaping()
{
    QFETCH(QString, msg);
    QFETCH(QString, html);

    VTXTrace trace;
    trace.traceMode = VTXTrace::TraceToSignalHTML;
    QSignalSpy spy(&trace, &VTXTrace::traceSignalHTML);
    trace.trace(0, msg);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), html);
}

void TestVTXTrace::rowFormats_data()
{
    QTest::addColumn<QStringList>("raw");
    QTest::addColumn<QStringList>("row");

    QTest::newRow("write") << writeAccess()
                           << QStringList{"Write", "0x12", "0xff", "0x3c", "OK",
                                          "Write Register 0x12"};
    // Numbers are converted from decimal to hex (200 becomes 0xc8) and the status text is copied
    // as is. A Modify row also names the mask in its comment.
    QTest::newRow("read") << QStringList{"Read", "5", "255", "200", "OK"}
                          << QStringList{"Read", "0x5", "0xff", "0xc8", "OK", "Read Register 0x5"};
    QTest::newRow("modify")
        << QStringList{"Modify", "10", "15", "171", "Communication Error"}
        << QStringList{"Modify", "0xa", "0xf", "0xab", "Communication Error",
                       "Modify Register 0xa, mask 0xf"};
    // Text that is not a number, empty text and a negative value all become 0x0.
    QTest::newRow("not a number reads as 0")
        << QStringList{"Write", "x", "", "-1", "OK"}
        << QStringList{"Write", "0x0", "0x0", "0x0", "OK", "Write Register 0x0"};
    // Missing fields become 0x0 and an empty status.
    QTest::newRow("short list") << QStringList{"Read", "7"}
                                << QStringList{"Read", "0x7", "0x0", "0x0", "", "Read Register 0x7"};
    // An unknown command or an empty list yields an empty row, and no row is appended to the
    // model.
    QTest::newRow("unknown command") << QStringList{"Erase", "1", "255", "0", "OK"} << QStringList{};
    QTest::newRow("empty list") << QStringList{} << QStringList{};
}

void TestVTXTrace::rowFormats()
{
    QFETCH(QStringList, raw);
    QFETCH(QStringList, row);

    VTXTraceStandardDataProcessor processor;
    QStringList processed;
    // processData returns true for every case in the table, including those that yield nothing.
    QVERIFY(processor.processData(1, raw, processed));
    QCOMPARE(processed, row);

    VTXTrace::traceRegisterAccess(1, raw);
    QCOMPARE(traceBufferModel->rowCount(), row.isEmpty() ? 0 : 1);
    if (!row.isEmpty())
        QCOMPARE(rowTexts(0), row);
}

void TestVTXTrace::rowGate_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("maxLevel");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("recorded");

    QTest::newRow("level at maximum") << 0x10 << 5 << 5 << true;
    QTest::newRow("level above maximum") << 0x10 << 5 << 6 << false;
    QTest::newRow("-1 silences level 0") << 0x10 << -1 << 0 << false;
    // Register accesses never send traceSignal, even with the signal bit set, and without the row
    // bit nothing is recorded.
    QTest::newRow("no row bit") << 0x0f << 10 << 0 << false;
}

void TestVTXTrace::rowGate()
{
    QFETCH(int, mode);
    QFETCH(int, maxLevel);
    QFETCH(int, level);
    QFETCH(bool, recorded);

    globalTrace.traceMode = mode;
    globalTrace.maxTraceLevel = qint8(maxLevel);
    QSignalSpy text(&globalTrace, &VTXTrace::traceSignal);
    VTXTrace::traceRegisterAccess(level, writeAccess());
    QCOMPARE(traceBufferModel->rowCount(), recorded ? 1 : 0);
    QCOMPARE(text.count(), 0);
}

void TestVTXTrace::bufferLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("prefilled");
    QTest::addColumn<int>("accesses");
    QTest::addColumn<QList<int>>("rowsAtClear");
    QTest::addColumn<int>("rowsAfter");

    // A full buffer (rows at or above traceBufferSize) emits clearTrace before the new row is
    // appended. With 999 rows nothing is cleared and the model ends at 1000. With 1000 the slot
    // sees 1000 rows and one row remains. With limit 0 every append clears first: 0, 1, 1.
    QTest::newRow("below the limit") << 1000 << 999 << 1 << QList<int>{} << 1000;
    QTest::newRow("at the limit") << 1000 << 1000 << 1 << QList<int>{1000} << 1;
    QTest::newRow("limit 0 clears before every append") << 0 << 0 << 3 << QList<int>{0, 1, 1} << 1;
}

void TestVTXTrace::bufferLimit()
{
    QFETCH(int, size);
    QFETCH(int, prefilled);
    QFETCH(int, accesses);
    QFETCH(QList<int>, rowsAtClear);
    QFETCH(int, rowsAfter);

    for (int i = 0; i < prefilled; ++i)
        traceBufferModel->appendRow(new QStandardItem(QStringLiteral("old")));
    globalTrace.traceBufferSize = size;

    // Like the trace window: empties the model before the signal returns.
    QList<int> seen;
    // A direct connection empties the model before emit returns, so the row counts checked
    // afterwards show the effect of the clear.
    connect(&globalTrace, &VTXTrace::clearTrace, this, [&seen] {
        seen << traceBufferModel->rowCount();
        traceBufferModel->removeRows(0, traceBufferModel->rowCount());
    }, Qt::DirectConnection);
    QSignalSpy spy(&globalTrace, &VTXTrace::clearTrace);

    for (int i = 0; i < accesses; ++i)
        VTXTrace::traceRegisterAccess(1, writeAccess());

    QCOMPARE(spy.count(), rowsAtClear.size());
    QCOMPARE(seen, rowsAtClear);
    QCOMPARE(traceBufferModel->rowCount(), rowsAfter);
    // The last row is always the newly appended access.
    QCOMPARE(rowTexts(rowsAfter - 1).value(0), QStringLiteral("Write"));
}

void TestVTXTrace::noModelRecordsNothing()
{
    // The model is restored before any comparison, since a failing QCOMPARE returns early and
    // would leave the global pointer null for later tests.
    QStandardItemModel *const model = traceBufferModel;
    traceBufferModel = nullptr;
    globalTrace.traceBufferSize = 0;
    QSignalSpy spy(&globalTrace, &VTXTrace::clearTrace);

    VTXTrace::traceRegisterAccess(1, writeAccess());
    globalTrace.trace(1, QStringList{"Read", "0x1"});

    traceBufferModel = model;
    // With no model, limit 0 triggers no clearTrace, and neither the access nor the list-based
    // trace call records a row.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(traceBufferModel->rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestVTXTrace)
#include "tst_vtxtrace.moc"
