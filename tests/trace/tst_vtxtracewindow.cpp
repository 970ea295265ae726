/*
 * Drives a VTXTraceWindow through its public widgets, models and injectable dialog functions, and
 * checks what reaches a FakeCommunication, the trace and program tables, the clipboard and files
 * on disk. Each test gets a fresh window, ManualClock and FakeCommunication from init, and cleanup
 * tears them down in reverse order; the global trace model outlives windows, so init clears it.
 * The helpers flatten models into string lists so that whole tables compare as values, and
 * DialogScript swaps the file and warning dialogs for recorders that return a scripted answer.
 * Trace rows come from VTXTrace::traceRegisterAccess, and program rows come from addProgramRow or
 * the window's own buttons. The last test runs the window against a simulated board over HID.
 */
#include "clock.h"
#include "fakecommunication.h"
#include "simkit/simkit.h"
#include "usbhidcommunication.h"
#include "vtxstandardtraceplayer.h"
#include "vtxtrace.h"
#include "vtxtracewindow.h"
#include "vtxtraceserializer.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMetaMethod>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace platform;

namespace {

// A table as plain texts, one string list per row, so two models compare with a single QCOMPARE.
typedef QList<QStringList> Rows;

// Skips cells that have no item, so a row built from fewer texts than there are columns compares
// by exactly the texts it was given; for example, {"kept"} yields one cell, not six.
QStringList cellsOf(const QStandardItemModel *model, int row)
{
    QStringList cells;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (const QStandardItem *item = model->item(row, c))
            cells << item->text();
    }
    return cells;
}

// Rows in model order, each flattened by cellsOf, so missing trailing cells shorten that row only.
Rows rowsOf(const QStandardItemModel *model)
{
    Rows rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows << cellsOf(model, r);
    return rows;
}

// QItemSelectionModel::selectedRows reports only rows selected in every column. Sorting makes the
// result independent of the order in which rows were selected.
QList<int> selectedRows(const QItemSelectionModel *selection)
{
    QList<int> rows;
    const QModelIndexList indexes = selection->selectedRows();
    for (const QModelIndex &index : indexes)
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// QStandardItemModel::clear also drops the header labels, so the tests use this to check that the
// window sets them again after every clear.
QStringList headerTexts(const QStandardItemModel *model)
{
    QStringList texts;
    for (int c = 0; c < model->columnCount(); ++c)
        texts << model->headerData(c, Qt::Horizontal).toString();
    return texts;
}

// Emits a level-1 register access with decimal register and value texts, mask 255 and status OK.
// Level 1 is within the maximum of 5 that init sets, so a row appears. The window shows it in hex
// with a generated comment: traceWrite(4, 0x3c) becomes Write, 0x4, 0xff, 0x3c, OK, Write Register
// 0x4.
void traceWrite(uchar reg, uchar value)
{
    VTXTrace::traceRegisterAccess(1, {"Write", QString::number(reg), "255", QString::number(value), "OK"});
}

// One Write row per register 0x10, 0x11, ...: the fake communication shows which row played.
void fillProgram(VTXTraceWindow &w, int rows)
{
    // Register texts are hex without a prefix: row 0 gives "10" and row 2 gives "12". Mask and
    // value are the same on every row, so only the register tells rows apart.
    for (int r = 0; r < rows; ++r)
        addProgramRow(w.programModel, {"Write", QString::number(0x10 + r, 16), "0xFF", "1", "", ""});
}

// The FakeCommunication call expected when fillProgram's row is replayed. The register is written
// in bare lowercase hex, so row 1 gives "write 11 01 verify=0 emit=1 level=1".
QString playedWrite(int row, bool verify = false)
{
    return QStringLiteral("write %1 01 verify=%2 emit=1 level=1").arg(0x10 + row, 0, 16).arg(int(verify));
}

// What the window asked its dialogs and what they answered.
struct DialogScript
{
    // One entry per file dialog, as kind|caption|folder|filter, in the order the window opened
    // them.
    QStringList asked;
    // One entry per warning, as title|text, so tests can check the title with a prefix match.
    QStringList warnings;
    // Returned by every file dialog. It stays empty until a test sets it, and fileButtons shows
    // that the window then does nothing, as if the dialog had been cancelled.
    QString answer;

    // The installed lambdas capture this, so the script must stay alive for as long as the window
    // can still open a dialog. Each test keeps it on its stack and clicks nothing after returning.
    void install(VTXTraceWindow &w)
    {
        // kind points to a string literal, so capturing the bare pointer stays valid for every
        // later call.
        auto ask = [this](const char *kind) {
            return [this, kind](QWidget *, const QString &caption, const QString &folder, const QString &filter) {
                asked << QStringLiteral("%1|%2|%3|%4").arg(QLatin1String(kind), caption, folder, filter);
                return answer;
            };
        };
        // Open and save share one recorder and differ only in the kind prefix, which lets
        // fileButtons check which dialog each button used.
        w.dialogs.getOpenFileName = ask("open");
        w.dialogs.getSaveFileName = ask("save");
        // Warnings return nothing, so recording them is all that is needed to let a test go on
        // past a refusal.
        w.dialogs.warning = [this](QWidget *, const QString &title, const QString &text) {
            warnings << title + "|" + text;
        };
    }
};

// A file that cannot be opened reads as empty bytes, so a missing file fails a comparison instead
// of aborting.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written; tests wrap it in QVERIFY so that a
// setup failure stops the test.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

// One window per test function, built in init and destroyed in cleanup, so no widget state carries
// over between tests.
class TestVTXTraceWindow : public QObject
{
    Q_OBJECT

    ManualClock *clock = nullptr;
    // Owned here and reset before comm is deleted, so the window never outlives a communication
    // object it may still point to.
    std::unique_ptr<VTXTraceWindow> window;
    // Created in init but not given to the window; each test that needs it attaches it through
    // setDeviceAccess.
    FakeCommunication *comm = nullptr;

private slots:
    void initTestCase()
    {
        // Sets up the global trace core once for the whole run. The check pins the default maximum
        // level that init restores before each test.
        initTrace();
        QCOMPARE(globalTrace.maxTraceLevel, qint8(5));
    }
    void init()
    {
        // The window and the player sleep on this clock, and run reads the slept microseconds back
        // from it; it must be installed before any Delay row runs.
        clock = new ManualClock;
        setClock(clock);
        // traceSettings moves this value through the spin box, so it is set back here so later
        // tests again see level-1 and level-3 accesses and miss level 99.
        globalTrace.maxTraceLevel = 5;
        // The trace model is shared with every window, so rows from an earlier test would
        // otherwise stay in it.
        traceBufferModel->clear();
        window = std::make_unique<VTXTraceWindow>(nullptr);
        comm = new FakeCommunication;
    }
    void cleanup()
    {
        // The order is window, communication, then clock: nothing is freed while something that
        // may use it still exists.
        window.reset();
        delete comm;
        // Unset before delete so that the clock holder never points at freed memory.
        setClock(nullptr);
        delete clock;
    }

    // Pins the window's default state: geometry, spin box ranges, models, views, texts and its
    // meta-object.
    void construction()
    {
        VTXTraceWindow &w = *window;
        QVERIFY(w.isWindow());
        QVERIFY(!w.parent());
        QVERIFY(!w.isVisible());
        QCOMPARE(w.windowTitle(), QString("VTX Trace Window"));
        QCOMPARE(w.minimumSize(), QSize(900, 510));
        QCOMPARE(w.size(), QSize(900, 510));
        QCOMPARE(w.sbTraceLevel->value(), 10);
        QCOMPARE(w.sbTraceLevel->minimum(), 0);
        QCOMPARE(w.sbTraceLevel->maximum(), 100);
        QCOMPARE(w.sbTraceBufferSize->value(), 1000);
        QCOMPARE(w.sbTraceBufferSize->minimum(), 1);
        QCOMPARE(w.sbTraceBufferSize->maximum(), 10000);
        // The spin box's 10 does not reach the trace core until the user changes it.
        QCOMPARE(globalTrace.maxTraceLevel, qint8(5));
        // Unlike the level, the buffer size already matches the spin box's 1000.
        QCOMPARE(globalTrace.traceBufferSize, 1000);

        const QStringList headers{"Command", "Register", "Mask", "Value", "Status", "Comment"};
        QCOMPARE(w.headerLabels, headers);
        // The window shows the shared global trace model, so traceWrite rows appear in it
        // directly.
        QCOMPARE(w.traceModel, traceBufferModel);
        QCOMPARE(headerTexts(w.traceModel), headers);
        QCOMPARE(headerTexts(w.programModel), headers);
        QCOMPARE(w.tvTraceOutput->model(), w.traceModel);
        QCOMPARE(w.tvProgram->model(), w.programModel);
        QCOMPARE(w.traceSelection, w.tvTraceOutput->selectionModel());
        QCOMPARE(w.programSelection, w.tvProgram->selectionModel());
        // The program model has no QObject parent; the player's reference to it is checked below.
        QVERIFY(!w.programModel->QObject::parent());
        QVERIFY(w.tvTraceOutput->verticalHeader()->isHidden());
        QVERIFY(!w.tvProgram->verticalHeader()->isHidden());
        QCOMPARE(w.tvTraceOutput->verticalHeader()->defaultSectionSize(), 20);
        QCOMPARE(w.tvProgram->verticalHeader()->defaultSectionSize(), 20);
        QCOMPARE(w.tvProgram->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        // As drawn, or wider where the font needs it (the fit check measures the texts).
        const int widths[] = {60, 40, 40, 60, 60};
        for (int c = 0; c < 5; ++c)
            QVERIFY(w.tvTraceOutput->columnWidth(c) >= widths[c]);
        QVERIFY(w.tvTraceOutput->horizontalHeader()->stretchLastSection());
        // The program view hides the Comment column (index 5) and the trace view shows it;
        // clearProgram checks that the column stays hidden after a clear.
        QVERIFY(w.tvProgram->isColumnHidden(5));
        QVERIFY(!w.tvTraceOutput->isColumnHidden(5));
        for (QTableView *view : {w.tvTraceOutput, w.tvProgram}) {
            QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
            QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
            QCOMPARE(view->focusPolicy(), Qt::NoFocus);
        }
        // No board and no register list yet, so Chip Status is disabled until setDeviceAccess
        // supplies a register list.
        QVERIFY(!w.comm);
        QVERIFY(!w.regMap);
        QVERIFY(!w.pbSaveChipStatus->isEnabled());
        QVERIFY(w.serializer);
        // The player replays the program model itself rather than a copy, and starts without
        // verification; verifyFlagFollowsRun relies on that starting value.
        QVERIFY(!w.player->verify);
        QCOMPARE(w.player->model, w.programModel);
        QVERIFY(!w.player->comm);
        for (QCheckBox *box : {w.cbHexFormat, w.cbVerifyEnable, w.cbAddToProgram, w.stayOnTopCB})
            QVERIFY(!box->isChecked());

        // The texts the user sees, blanks included.
        const QList<QPair<QAbstractButton *, QString>> texts{
            {w.pbCopySelection, "Copy to Program"}, {w.pbCopyClipboard, "Copy to Clipboard"},
            {w.pbClearTrace, "Clear"},               {w.pbSaveTrace, "Save"},
            {w.pbAddDelay, "Add Delay"},             {w.pbLoadProgram, "Load "},
            {w.pbImport, "Import"},                  {w.pbDeleteLine, "Delete"},
            {w.pbSaveProgram, "Save"},               {w.pbExport, "Export"},
            {w.pbClearProgram, "Clear"},             {w.pbSaveChipStatus, "Chip Status"},
            {w.pbReadRegister, "Read Register"},     {w.pbWriteRegister, "Write Register"},
            {w.pbModifyRegister, "Modify Register"}, {w.cbHexFormat, "Hex"},
            {w.cbVerifyEnable, "Verify"},            {w.cbAddToProgram, "Add to Program"},
            {w.pbRun, "Run"},                        {w.pbLineUp, "Step Back"},
            {w.pbLineDown, "Step Forward"},          {w.stayOnTopCB, "Stay on Top"},
            {w.pbCloseWindow, "Close Window"},
        };
        // Each pair holds a button or check box and its exact text, trailing blank of "Load "
        // included.
        for (const auto &[button, text] : texts)
            QCOMPARE(button->text(), text);
        QCOMPARE(w.groupBox_2->title(), QString("Trace"));
        QCOMPARE(w.gbProgram->title(), QString("Program"));
        QCOMPARE(w.regReadWriteGB->title(), QString("Register Read / Write / Modify"));
        QCOMPARE(w.gbDebug->title(), QString("Debug"));
        QCOMPARE(w.lbTraceWindow->text(), QString("Trace Window"));
        QCOMPARE(w.lbProgramWindow->text(), QString("Program Window"));

        // The slots, in the order of the meta-object; no signals of its own.
        const QMetaObject *meta = w.metaObject();
        QStringList slotList;
        // methodOffset skips the methods inherited from QWidget, so only the class's own methods
        // are listed, and any signal it declared would fail the slot check. Renaming, adding or
        // reordering slots changes this list.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            QCOMPARE(meta->method(i).methodType(), QMetaMethod::Slot);
            slotList << QString::fromLatin1(meta->method(i).methodSignature());
        }
        QCOMPARE(slotList, QStringList({"addLog(QStringList)",
                                        "on_pbCopyClipboard_clicked()",
                                        "on_pbWriteRegister_clicked()",
                                        "on_pbModifyRegister_clicked()",
                                        "on_pbReadRegister_clicked()",
                                        "on_stayOnTopCB_clicked(bool)",
                                        "on_pbLineUp_clicked(bool)",
                                        "on_pbLineDown_clicked(bool)",
                                        "on_pbClearTrace_clicked(bool)",
                                        "on_pbClearProgram_clicked(bool)",
                                        "on_pbAddDelay_clicked(bool)",
                                        "on_pbRun_clicked(bool)",
                                        "on_pbLoadProgram_clicked(bool)",
                                        "on_pbSaveTrace_clicked(bool)",
                                        "on_pbSaveProgram_clicked(bool)",
                                        "on_pbSaveChipStatus_clicked(bool)",
                                        "on_pbDeleteLine_clicked(bool)",
                                        "on_pbExport_pressed()",
                                        "on_pbImport_pressed()",
                                        "on_pbCopySelection_clicked(bool)",
                                        "on_sbTraceLevel_valueChanged(int)",
                                        "on_sbTraceBufferSize_valueChanged(int)",
                                        "rowsAboutToBeInserted(QModelIndex,int,int)",
                                        "clearTrace()"}));
    }

    // The spin boxes write through to the trace core as soon as their value changes.
    void traceSettings()
    {
        VTXTraceWindow &w = *window;
        // The box already shows 10, and a QSpinBox emits valueChanged only on a change, so it goes
        // to 11 first and then back to 10 to see both values arrive.
        w.sbTraceLevel->setValue(11);
        QCOMPARE(globalTrace.maxTraceLevel, qint8(11));
        w.sbTraceLevel->setValue(10);
        QCOMPARE(globalTrace.maxTraceLevel, qint8(10));
        w.sbTraceBufferSize->setValue(7);
        QCOMPARE(globalTrace.traceBufferSize, 7);
    }

    // The fourth access with a limit of 3 empties the table first: it then holds that access.
    void bufferLimit()
    {
        VTXTraceWindow &w = *window;
        // With a limit of 3, the first three accesses fill the table exactly.
        w.sbTraceBufferSize->setValue(3);
        for (int i = 1; i <= 3; ++i)
            traceWrite(uchar(i), 0);
        QCOMPARE(w.traceModel->rowCount(), 3);
        traceWrite(4, 0x3c);
        // The decimal texts from traceWrite come out in hex: register 4 as 0x4, mask 255 as 0xff
        // and value 60 as 0x3c.
        QCOMPARE(rowsOf(w.traceModel), Rows({{"Write", "0x4", "0xff", "0x3c", "OK", "Write Register 0x4"}}));
        QCOMPARE(headerTexts(w.traceModel), w.headerLabels);

        // A smaller limit does not shorten the table; the next access empties it.
        w.sbTraceBufferSize->setValue(1000);
        for (int i = 0; i < 4; ++i)
            traceWrite(uchar(i), 0);
        // One row left from above plus four new ones under the limit of 1000 gives 5.
        QCOMPARE(w.traceModel->rowCount(), 5);
        w.sbTraceBufferSize->setValue(2);
        QCOMPARE(w.traceModel->rowCount(), 5);
        // With 5 rows against a limit of 2, the table is emptied before this access and then holds
        // just it.
        traceWrite(9, 9);
        QCOMPARE(w.traceModel->rowCount(), 1);
    }

    void clearingTheTrace()
    {
        VTXTraceWindow &w = *window;
        traceWrite(1, 1);
        // The button and the traceBufferClear signal must both empty the table and restore the
        // header labels.
        w.pbClearTrace->click();
        QCOMPARE(w.traceModel->rowCount(), 0);
        QCOMPARE(headerTexts(w.traceModel), w.headerLabels);
        traceWrite(1, 1);
        emit globalTrace.traceBufferClear();
        QCOMPARE(w.traceModel->rowCount(), 0);
        QCOMPARE(headerTexts(w.traceModel), w.headerLabels);

        // addLog appends without looking at the limit.
        w.sbTraceBufferSize->setValue(1);
        // Cells are added as given, with no hex formatting and no comment column; the second row
        // keeps its single cell.
        w.addLog({"a", "b"});
        w.addLog({"c"});
        QCOMPARE(rowsOf(w.traceModel), Rows({{"a", "b"}, {"c"}}));
    }

    void newTraceRowDropsSelection()
    {
        VTXTraceWindow &w = *window;
        traceWrite(1, 1);
        traceWrite(2, 2);
        // Row 0 is selected across all columns, so selectedRows reports it.
        w.tvTraceOutput->selectRow(0);
        QCOMPARE(selectedRows(w.traceSelection), QList<int>{0});
        // Any new trace row clears the selection, even one that lies away from the new row.
        traceWrite(3, 3);
        QVERIFY(!w.traceSelection->hasSelection());
    }

    void stepping_data()
    {
        // Each row of data gives a starting current row, the row stepping should replay, and the
        // row that is current and selected afterwards.
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("current"); // -1: no current row
        QTest::addColumn<int>("played");  // -1: nothing played
        QTest::addColumn<int>("selected"); // -1: nothing current afterwards

        // With no current row, forward selects row 0 without playing anything, while back (below)
        // selects nothing.
        QTest::newRow("forward, no current row") << true << 3 << -1 << -1 << 0;
        QTest::newRow("forward, empty program") << true << 0 << -1 << -1 << -1;
        QTest::newRow("forward from row 0") << true << 3 << 0 << 0 << 1;
        QTest::newRow("forward from row 1") << true << 3 << 1 << 1 << 2;
        // Stepping past the last row wraps to row 0, and back from row 0 wraps to the last row.
        QTest::newRow("forward wraps") << true << 3 << 2 << 2 << 0;
        // A single row plays itself and stays current in both directions.
        QTest::newRow("forward, one row") << true << 1 << 0 << 0 << 0;
        QTest::newRow("back, no current row") << false << 3 << -1 << -1 << -1;
        QTest::newRow("back from row 2") << false << 3 << 2 << 2 << 1;
        QTest::newRow("back wraps") << false << 3 << 0 << 0 << 2;
        QTest::newRow("back, one row") << false << 1 << 0 << 0 << 0;
    }
    void stepping()
    {
        QFETCH(bool, forward);
        QFETCH(int, rows);
        QFETCH(int, current);
        QFETCH(int, played);
        QFETCH(int, selected);

        VTXTraceWindow &w = *window;
        // An empty register list is passed, so Chip Status stays disabled; only the communication
        // object matters here.
        w.setDeviceAccess(comm, {});
        fillProgram(w, rows);
        // Column 2 is used on purpose: stepping goes by the row of the current index, whatever its
        // column.
        if (current >= 0)
            w.tvProgram->setCurrentIndex(w.programModel->index(current, 2));
        (forward ? w.pbLineDown : w.pbLineUp)->click();

        // No Run has happened, so the player's verify flag is still false and each replayed write
        // says verify=0.
        QCOMPARE(comm->calls, played < 0 ? QStringList() : QStringList{playedWrite(played)});
        const QModelIndex now = w.tvProgram->currentIndex();
        QCOMPARE(now.row(), selected);
        // After a step the selection holds exactly the new current row.
        QCOMPARE(selectedRows(w.programSelection), selected < 0 ? QList<int>() : QList<int>{selected});
    }

    // Steps keep the verify flag of the last Run; Run takes it from the box.
    void verifyFlagFollowsRun()
    {
        VTXTraceWindow &w = *window;
        // Two rows, so a step from row 0 plays row 0 and moves to row 1.
        w.setDeviceAccess(comm, {});
        fillProgram(w, 2);
        w.cbVerifyEnable->setChecked(true);
        w.tvProgram->setCurrentIndex(w.programModel->index(0, 0));
        // The box is checked, but this first step still plays verify=0, because no Run has set the
        // flag yet.
        w.pbLineDown->click();
        // Run reads the box and plays both rows with verify=1.
        w.pbRun->click();
        w.cbVerifyEnable->setChecked(false);
        w.tvProgram->setCurrentIndex(w.programModel->index(0, 0));
        // The box is now unchecked, but this step plays row 0 with verify=1, taken from the last
        // Run.
        w.pbLineDown->click();
        QCOMPARE(comm->calls, QStringList({playedWrite(0), playedWrite(0, true), playedWrite(1, true),
                                           playedWrite(0, true)}));
    }

    void run()
    {
        VTXTraceWindow &w = *window;
        w.setDeviceAccess(comm, {});
        // Four cells only; a program row needs no Status or Comment text to run.
        addProgramRow(w.programModel, {"Write", "10", "0xFF", "20"});
        // Nothing is selected, so the Delay row is appended as row 1, between the Write and the
        // Modify.
        w.pbAddDelay->click();
        addProgramRow(w.programModel, {"Modify", "3", "0f", "5"});
        addProgramRow(w.programModel, {"Read", "4"});
        // Delay values are milliseconds: 250 ms shows up as 250000 µs slept on the manual clock.
        w.programModel->item(1, 3)->setText("250");
        // Run plays every row even while row 2 is selected, and clears the selection afterwards.
        w.tvProgram->selectRow(2);
        w.pbRun->click();
        // Register, mask and value texts are read as hex and printed as two digits: "3" becomes 03
        // and "5" becomes 05. Read rows carry no verify field.
        QCOMPARE(comm->calls, QStringList({"write 10 20 verify=0 emit=1 level=1",
                                           "modify 03 0f 05 verify=0 emit=1 level=1", "read 04 emit=1 level=1"}));
        // sleptUs adds up across calls, which is why the second Run below expects 500000.
        QCOMPARE(clock->sleptUs(), int64_t(250000));
        QVERIFY(!w.programSelection->hasSelection());
        // Run must restore any busy cursor it set, even though the program finished without error.
        QVERIFY(!QApplication::overrideCursor());

        // Without a communication object Run only waits on the Delay rows.
        w.setDeviceAccess(nullptr, {});
        comm->calls.clear();
        w.pbRun->click();
        QVERIFY(comm->calls.isEmpty());
        QCOMPARE(clock->sleptUs(), int64_t(500000));
    }

    void addDelay_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("selected"); // -1: nothing selected
        QTest::addColumn<int>("at");
        // No selection appends; a selected row gets the Delay inserted just below it, even when it
        // is the last row.
        QTest::newRow("appended") << 3 << -1 << 3;
        QTest::newRow("empty program") << 0 << -1 << 0;
        QTest::newRow("below the current row") << 3 << 0 << 1;
        QTest::newRow("below the last row") << 3 << 2 << 3;
    }
    void addDelay()
    {
        QFETCH(int, rows);
        QFETCH(int, selected);
        QFETCH(int, at);
        VTXTraceWindow &w = *window;
        fillProgram(w, rows);
        if (selected >= 0)
            w.tvProgram->selectRow(selected);
        w.pbAddDelay->click();
        // Exactly one row is added, whatever was selected.
        QCOMPARE(w.programModel->rowCount(), rows + 1);
        // Only the value cell (column 3) is editable, so the user can change the delay but not the
        // other cells.
        QCOMPARE(cellsOf(w.programModel, at), QStringList({"Delay", "", "", "100", "", "Delay Execution by x ms"}));
        for (int c = 0; c < 6; ++c)
            QCOMPARE(w.programModel->item(at, c)->isEditable(), c == 3);
    }

    void deleteLines_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<int>>("left"); // rows of the original program that stay
        QTest::newRow("empty program") << 0 << QList<int>() << QList<int>();
        // With nothing selected, Delete removes the last row.
        QTest::newRow("no selection: last row") << 3 << QList<int>() << QList<int>{0, 1};
        QTest::newRow("rows 1 and 3") << 5 << QList<int>{1, 3} << QList<int>{0, 2, 4};
        // The same rows selected in reverse order give the same result.
        QTest::newRow("rows 3 and 1") << 5 << QList<int>{3, 1} << QList<int>{0, 2, 4};
        QTest::newRow("adjacent rows") << 4 << QList<int>{1, 2} << QList<int>{0, 3};
        // Deleting every row leaves an empty program without error.
        QTest::newRow("every row") << 2 << QList<int>{0, 1} << QList<int>();
    }
    void deleteLines()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, left);
        VTXTraceWindow &w = *window;
        fillProgram(w, rows);
        // Selecting with the Rows flag makes each row count in selectedRows, the same as a
        // selection made by a click.
        for (const int row : selected)
            w.programSelection->select(w.programModel->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w.pbDeleteLine->click();
        QStringList registers;
        // The register text in column 1 identifies the original row: row r of fillProgram holds
        // 0x10 + r in hex.
        for (int r = 0; r < w.programModel->rowCount(); ++r)
            registers << w.programModel->item(r, 1)->text();
        QStringList expected;
        for (const int row : left)
            expected << QString::number(0x10 + row, 16);
        QCOMPARE(registers, expected);
        // Delete leaves no selection behind, so a second click removes the last row again rather
        // than reusing stale indexes.
        QVERIFY(!w.programSelection->hasSelection());
    }

    void clearProgram()
    {
        VTXTraceWindow &w = *window;
        fillProgram(w, 3);
        w.pbClearProgram->click();
        QCOMPARE(w.programModel->rowCount(), 0);
        // Clear must restore the header labels that QStandardItemModel::clear removes and keep the
        // Comment column hidden.
        QCOMPARE(headerTexts(w.programModel), w.headerLabels);
        QVERIFY(w.tvProgram->isColumnHidden(5));
    }

    void copyToProgram()
    {
        VTXTraceWindow &w = *window;
        // A row already in the program shows that copying appends instead of replacing.
        addProgramRow(w.programModel, {"kept"});
        traceWrite(1, 1);
        traceWrite(2, 2);
        traceWrite(3, 3);
        // One trace cell is made read-only so the copy can show that item flags come along with
        // the texts.
        w.traceModel->item(1, 0)->setEditable(false);

        w.tvTraceOutput->selectRow(1);
        w.pbCopySelection->click();
        QCOMPARE(rowsOf(w.programModel), Rows({{"kept"}, cellsOf(w.traceModel, 1)}));
        QVERIFY(!w.programModel->item(1, 0)->isEditable()); // copies keep the trace's flags
        // A copy of selected rows leaves that selection in place.
        QCOMPARE(selectedRows(w.traceSelection), QList<int>{1});

        // Nothing selected: every row, in order, and no selection left behind.
        w.traceSelection->clearSelection();
        w.pbCopySelection->click();
        // One kept row, one copied row and three more copied rows give 5.
        QCOMPARE(w.programModel->rowCount(), 5);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(cellsOf(w.programModel, 2 + r), cellsOf(w.traceModel, r));
        QVERIFY(!w.traceSelection->hasSelection());

        // The copies are the program's own: clearing the trace leaves them.
        w.pbClearTrace->click();
        w.pbCopySelection->click();
        QCOMPARE(w.programModel->rowCount(), 5);
        QCOMPARE(w.programModel->item(4, 1)->text(), QString("0x3"));
    }

    void copyToClipboard()
    {
        VTXTraceWindow &w = *window;
        QClipboard *clipboard = QApplication::clipboard();
        clipboard->setText("before");
        // An empty trace still overwrites the clipboard, leaving it empty.
        w.pbCopyClipboard->click();
        QCOMPARE(clipboard->text(), QString());

        traceWrite(1, 1);
        traceWrite(0x12, 0x3c);
        w.tvTraceOutput->selectRow(1);
        w.pbCopyClipboard->click();
        // Each cell is followed by a semicolon and each row by a newline, so the Comment cell is
        // followed by ";\n".
        QCOMPARE(clipboard->text(), QString("Write;0x12;0xff;0x3c;OK;Write Register 0x12;\n"));

        w.traceSelection->clearSelection();
        w.pbCopyClipboard->click();
        // With nothing selected, every row is copied in table order and no selection is left
        // behind.
        QCOMPARE(clipboard->text(),
                 QString("Write;0x1;0xff;0x1;OK;Write Register 0x1;\nWrite;0x12;0xff;0x3c;OK;Write Register 0x12;\n"));
        QVERIFY(!w.traceSelection->hasSelection());
    }

    // The box number rule, seen through the modify call that uses all three boxes.
    void boxNumbers_data()
    {
        // One Modify click reads all three boxes, so each row of data shows how a text becomes a
        // byte, or is refused.
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("call");
        // A lowercase 0x prefix means hex with or without the Hex box.
        QTest::newRow("0x10") << "0x10" << "0x0f" << "0x5" << false << "modify 10 0f 05";
        QTest::newRow("0x10, Hex") << "0x10" << "0x0f" << "0x5" << true << "modify 10 0f 05";
        // Without a prefix or the Hex box the texts are decimal: 10 becomes 0a, 15 becomes 0f, and
        // only the low byte of 300 (0x12c) is sent, as 2c.
        QTest::newRow("decimal") << "10" << "15" << "300" << false << "modify 0a 0f 2c";
        QTest::newRow("Hex") << "10" << "f" << "ff" << true << "modify 10 0f ff";
        // -1 is accepted as a value and sent as its low byte, ff.
        QTest::newRow("negative value") << "10" << "0xf" << "-1" << false << "modify 0a 0f ff";
        // An empty mask box means ff.
        QTest::newRow("empty mask") << "0" << "" << "0" << true << "modify 00 ff 00";
        // With a board to reach, a register box that does not convert sends nothing.
        QTest::newRow("0X is not 0x") << "0X10" << "0X0F" << "5" << false << "";
        QTest::newRow("trailing x") << "10x" << "1x" << "-1" << false << "";
        // The register box fails first here, so the value "abc" never matters.
        QTest::newRow("beyond 16 bits") << "40000" << "" << "abc" << false << "";
        QTest::newRow("empty") << "" << "" << "" << true << "";
    }
    void boxNumbers()
    {
        QFETCH(QString, reg);
        QFETCH(QString, mask);
        QFETCH(QString, value);
        QFETCH(bool, hex);
        QFETCH(QString, call);
        VTXTraceWindow &w = *window;
        DialogScript dialogs;
        dialogs.install(w);
        // An empty register list; a communication object is all that the register buttons need.
        w.setDeviceAccess(comm, {});
        w.leRegister->setText(reg);
        w.leMask->setText(mask);
        w.leValue->setText(value);
        w.cbHexFormat->setChecked(hex);
        w.pbModifyRegister->click();
        // Modify from the box uses trace level 2 and the verify flag from the box, which is
        // unchecked here.
        QCOMPARE(comm->calls, call.isEmpty() ? QStringList() : QStringList{call + " verify=0 emit=1 level=2"});
        // A refusal shows exactly one warning, and an accepted value shows none.
        QCOMPARE(dialogs.warnings.size(), call.isEmpty() ? 1 : 0);
        QCOMPARE(w.leMask->text(), mask); // an empty box stays empty
    }

    // With a board to reach, a Register box that is no register number or a Value box that does
    // not convert is refused with a message naming the box: nothing is sent or added. Without
    // one, such a box counts as 0.
    void refusedBoxes_data()
    {
        // The button name selects pbReadRegister, pbWriteRegister or pbModifyRegister through
        // findChild.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("warning");
        const QString sent = "; nothing was sent to the board.";
        const QString notRegister = ", which is not a register number from 0 to 255" + sent;
        const QString notNumber = ", which is not a number from -32768 to 32767" + sent;

        // The message quotes the box text as typed and says whether it was read as decimal or
        // hexadecimal.
        QTest::newRow("read zz") << "Read" << "zz" << "1" << false
                                 << "Read Register|The Register box holds \"zz\", read as decimal" + notRegister;
        // "ff" without the Hex box or a 0x prefix is not a decimal number.
        QTest::newRow("read ff decimal") << "Read" << "ff" << "" << false
                                         << "Read Register|The Register box holds \"ff\", read as decimal" + notRegister;
        QTest::newRow("read 256") << "Read" << "256" << "" << false
                                  << "Read Register|The Register box holds \"256\", read as decimal" + notRegister;
        QTest::newRow("read 0x100") << "Read" << "0x100" << "" << false
                                    << "Read Register|The Register box holds \"0x100\", read as hexadecimal" + notRegister;
        // The Hex box makes "100" mean 256, one past the largest register.
        QTest::newRow("read 100 Hex") << "Read" << "100" << "" << true
                                      << "Read Register|The Register box holds \"100\", read as hexadecimal" + notRegister;
        QTest::newRow("read -1") << "Read" << "-1" << "" << false
                                 << "Read Register|The Register box holds \"-1\", read as decimal" + notRegister;
        QTest::newRow("read empty") << "Read" << "" << "" << false
                                    << "Read Register|The Register box is empty" + sent;
        // With both boxes empty, the register is checked first and is the one named.
        QTest::newRow("write, register first") << "Write" << "" << "" << false
                                               << "Write Register|The Register box is empty" + sent;
        QTest::newRow("write empty value") << "Write" << "5" << "" << false
                                           << "Write Register|The Value box is empty" + sent;
        QTest::newRow("write zz") << "Write" << "5" << "zz" << false
                                  << "Write Register|The Value box holds \"zz\", read as decimal" + notNumber;
        QTest::newRow("modify 10x") << "Modify" << "0x5" << "10x" << true
                                    << "Modify Register|The Value box holds \"10x\", read as hexadecimal" + notNumber;
        QTest::newRow("modify 40000") << "Modify" << "5" << "40000" << false
                                      << "Modify Register|The Value box holds \"40000\", read as decimal" + notNumber;
    }
    void refusedBoxes()
    {
        QFETCH(QString, button);
        QFETCH(QString, reg);
        QFETCH(QString, value);
        QFETCH(bool, hex);
        QFETCH(QString, warning);
        VTXTraceWindow &w = *window;
        DialogScript dialogs;
        dialogs.install(w);
        w.setDeviceAccess(comm, {});
        // Add to Program is on, so the row count shows that a refused access records nothing.
        w.cbAddToProgram->setChecked(true);
        w.cbHexFormat->setChecked(hex);
        w.leRegister->setText(reg);
        w.leValue->setText(value);
        QPushButton *pb = w.findChild<QPushButton *>("pb" + button + "Register");
        QVERIFY(pb);

        pb->click();
        QCOMPARE(dialogs.warnings, QStringList{warning});
        QVERIFY(comm->calls.isEmpty());
        QCOMPARE(w.programModel->rowCount(), 0);
        // A refusal leaves the boxes untouched, so the user can correct the text.
        QCOMPARE(w.leRegister->text(), reg);
        QCOMPARE(w.leValue->text(), value);

        // The same boxes without a communication object are accepted as 0: no new warning and one
        // program row.
        w.setDeviceAccess(nullptr, {});
        pb->click();
        QCOMPARE(dialogs.warnings.size(), 1);
        QCOMPARE(w.programModel->rowCount(), 1);
    }

    // The register box's accesses and the rows they record: hex of the numbers used, the error
    // text of a failed access in Status, no value shown that was not read.
    void registerBox_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("verify");
        // A nonzero failure makes the fake communication fail register 10 with that error code.
        QTest::addColumn<int>("failure"); // 0: the access succeeds
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("valueBox");

        // A Read row keeps the value read in decimal.
        QTest::newRow("read") << "read" << true << 0 << "read 0a emit=1 level=1"
                              << QStringList{"Read", "0xa", "0xFF", "200", "", "note"} << "0xc8";
        // A failed read leaves both the Value cell and the value box empty, and puts the error
        // text in Status. Read ignores the verify box.
        QTest::newRow("read fails") << "read" << false << int(VTXCommunication::ReadError) << "read 0a emit=1 level=1"
                                    << QStringList{"Read", "0xa", "0xFF", "", "Read Error", "note"} << "";
        // Write uses level 3 and Modify uses level 2, and both send only the low byte of 300, 2c.
        // Only a Modify row shows its mask from the box in lowercase.
        QTest::newRow("write") << "write" << true << 0 << "write 0a 2c verify=1 emit=1 level=3"
                               << QStringList{"Write", "0xa", "0xFF", "0x2c", "", "note"} << "300";
        QTest::newRow("write fails") << "write" << false << int(VTXCommunication::ConnectionError)
                                     << "write 0a 2c verify=0 emit=1 level=3"
                                     << QStringList{"Write", "0xa", "0xFF", "0x2c", "Connection Error", "note"} << "300";
        QTest::newRow("modify") << "modify" << false << 0 << "modify 0a ff 2c verify=0 emit=1 level=2"
                                << QStringList{"Modify", "0xa", "0xff", "0x2c", "", "note"} << "300";
        QTest::newRow("modify fails") << "modify" << true << int(VTXCommunication::VerifyError)
                                      << "modify 0a ff 2c verify=1 emit=1 level=2"
                                      << QStringList{"Modify", "0xa", "0xff", "0x2c", "Verify Error", "note"} << "300";
    }
    void registerBox()
    {
        QFETCH(QString, button);
        QFETCH(bool, verify);
        QFETCH(int, failure);
        QFETCH(QString, call);
        QFETCH(QStringList, row);
        QFETCH(QString, valueBox);
        VTXTraceWindow &w = *window;
        w.setDeviceAccess(comm, {});
        // The value a read of register 10 returns.
        comm->regs[10] = 0xc8;
        if (failure)
            comm->failing[10] = failure;
        w.leRegister->setText("10");
        w.leValue->setText("300");
        w.leComment->setText("note");
        w.cbVerifyEnable->setChecked(verify);
        QPushButton *pb = button == "read" ? w.pbReadRegister : button == "write" ? w.pbWriteRegister : w.pbModifyRegister;

        // The same access runs twice, but only the second click adds a program row.
        pb->click(); // not added to the program
        w.cbAddToProgram->setChecked(true);
        pb->click();
        QCOMPARE(comm->calls, QStringList({call, call}));
        QCOMPARE(rowsOf(w.programModel), Rows{row});
        // Only a successful read writes the box; write, modify and a failed read leave it as they
        // found it.
        QCOMPARE(w.leValue->text(), valueBox);

        // Replaying the recorded row does what the box did, though the box was decimal.
        if (button != "read" && !failure) {
            comm->calls.clear();
            w.pbRun->click();
            QCOMPARE(comm->calls.size(), 1);
            // A replay runs at level 1, so only command, register and the next two fields are
            // compared. For the write with verify, "write 0a 2c verify=1" matches, because Run
            // took verify from the still checked box.
            QCOMPARE(comm->calls.at(0).section(' ', 0, 3), call.section(' ', 0, 3));
        }
    }

    // Without a communication object every button still records a row.
    void registerBoxWithoutCommunication()
    {
        VTXTraceWindow &w = *window;
        w.cbAddToProgram->setChecked(true);
        w.leRegister->setText("5");
        w.leValue->setText("7");
        w.pbReadRegister->click();
        // The read returns nothing, so the box shows 0x0 and the Read row records "0".
        QCOMPARE(w.leValue->text(), QString("0x0"));
        w.leValue->setText("7");
        w.pbWriteRegister->click();
        w.pbModifyRegister->click();
        QCOMPARE(rowsOf(w.programModel), Rows({{"Read", "0x5", "0xFF", "0", "", ""},
                                               {"Write", "0x5", "0xFF", "0x7", "", ""},
                                               {"Modify", "0x5", "0xff", "0x7", "", ""}}));
    }

    void chipStatus()
    {
        VTXTraceWindow &w = *window;
        // QAbstractButton::click does nothing while the button is disabled, so no rows appear.
        w.pbSaveChipStatus->click(); // disabled, and no register list
        QCOMPARE(w.programModel->rowCount(), 0);

        // Register 7 fails to read, and the others return the listed values.
        comm->regs = {{10, 3}, {0, 0x80}};
        comm->failing = {{7, VTXCommunication::ReadError}};
        // The register list comes from a function called when the button is pressed, and giving
        // one enables the button.
        w.setDeviceAccess(comm, [] { return QList<quint8>{10, 7, 0}; });
        QVERIFY(w.pbSaveChipStatus->isEnabled());
        w.pbSaveChipStatus->click();
        // The snapshot reads at level 99 with emit=0, in the order of the list, and nothing goes
        // to the trace.
        QCOMPARE(comm->calls, QStringList({"read 0a emit=0 level=99", "read 07 emit=0 level=99",
                                           "read 00 emit=0 level=99"}));
        // Register 7 failed to read and is left out; each register read becomes a Write row with
        // its own comment.
        QCOMPARE(rowsOf(w.programModel), Rows({{"Write", "0xa", "0xFF", "0x3", "", "Write Register 0xa"},
                                               {"Write", "0x0", "0xFF", "0x80", "", "Write Register 0x0"}}));

        // Played back, the snapshot writes each register its value.
        comm->calls.clear();
        w.pbRun->click();
        QCOMPARE(comm->calls, QStringList({"write 0a 03 verify=0 emit=1 level=1", "write 00 80 verify=0 emit=1 level=1"}));

        // A register list without a communication object records the value 0.
        w.pbClearProgram->click();
        w.setDeviceAccess(nullptr, [] { return QList<quint8>{10}; });
        w.pbSaveChipStatus->click();
        QCOMPARE(rowsOf(w.programModel), Rows({{"Write", "0xa", "0xFF", "0x0", "", "Write Register 0xa"}}));

        // An empty function disables the button again, whatever the communication object.
        w.setDeviceAccess(nullptr, {});
        QVERIFY(!w.pbSaveChipStatus->isEnabled());
    }

    void fileButtons()
    {
        QTemporaryDir dir;
        VTXTraceWindow &w = *window;
        DialogScript dialogs;
        dialogs.install(w);
        // Every dialog opens in the process's current directory.
        const QString here = QDir::currentPath();
        fillProgram(w, 2);
        traceWrite(0x12, 0x3c);

        // Cancelled dialogs do nothing.
        for (QPushButton *pb : {w.pbLoadProgram, w.pbSaveProgram, w.pbSaveTrace, w.pbExport, w.pbImport})
            pb->click();
        // Save Program and Save Trace use the same caption and filter; only their order tells them
        // apart. Export and Import use .txt.
        QCOMPARE(dialogs.asked,
                 QStringList({"open|Open Command File|" + here + "|Command Files (*.xml)",
                              "save|Save Command File|" + here + "|Command Files (*.xml)",
                              "save|Save Command File|" + here + "|Command Files (*.xml)",
                              "save|Export File|" + here + "|Command Files (*.txt)",
                              "open|Import Command File|" + here + "|Command Files (*.txt)"}));
        QCOMPARE(w.programModel->rowCount(), 2);
        QVERIFY(dialogs.warnings.isEmpty());

        VTXTraceSerializer reference;
        dialogs.answer = dir.filePath("program.xml");
        w.pbSaveProgram->click();
        dialogs.answer = dir.filePath("trace.xml");
        w.pbSaveTrace->click();
        dialogs.answer = dir.filePath("program.txt");
        w.pbExport->click();
        QVERIFY(dialogs.warnings.isEmpty());
        QStandardItemModel saved;
        // The saved trace loads back through a separate serializer with the same rows as the trace
        // table.
        QVERIFY(reference.loadLog(dir.filePath("trace.xml"), &saved));
        QCOMPARE(rowsOf(&saved), rowsOf(w.traceModel));
        // Export writes one VTXWriteByte line per Write row after a version line, using the
        // register text as it stands in the program.
        QCOMPARE(readAll(dir.filePath("program.txt")),
                 QByteArray("/* Version 1.0.1 */\nVTXWriteByte(10,1);\nVTXWriteByte(11,1);\n"));

        // Load and Import append.
        dialogs.answer = dir.filePath("program.xml");
        w.pbLoadProgram->click();
        dialogs.answer = dir.filePath("program.txt");
        w.pbImport->click();
        // Load appends the two saved rows (2 and 3) and Import appends two more (4 and 5), for 6
        // in all.
        QCOMPARE(w.programModel->rowCount(), 6);
        QCOMPARE(cellsOf(w.programModel, 2), cellsOf(w.programModel, 0));
        // An imported row gets mask 0xFF and the plain comment "Write Register".
        QCOMPARE(cellsOf(w.programModel, 5), QStringList({"Write", "11", "0xFF", "1", "", "Write Register"}));

        // A save that fails says so.
        dialogs.answer = dir.filePath("no/such/folder/program.xml");
        w.pbSaveProgram->click();
        w.pbExport->click();
        QCOMPARE(dialogs.warnings.size(), 2);
        QVERIFY(dialogs.warnings.at(0).startsWith("Save Command File|"));
        QVERIFY(dialogs.warnings.at(1).startsWith("Export File|"));
        // The Export warning shows the path in the platform's native separators.
        QVERIFY(dialogs.warnings.at(1).contains(QDir::toNativeSeparators(dialogs.answer)));
    }

    // A program that a LogFile cannot hold is refused with a message naming the cell, and the
    // file on disk stays as it was.
    void refusedSaveIsShown()
    {
        QTemporaryDir dir;
        VTXTraceWindow &w = *window;
        DialogScript dialogs;
        dialogs.install(w);

        dialogs.answer = dir.filePath("script.txt");
        // The second line's value carries a control character that the text import accepts.
        QVERIFY(writeAll(dialogs.answer, "/* Version 1.0.1 */\nVTXWriteByte(0x10,0x3);\nVTXWriteByte(0x10,0x3\x1b);\n"));
        w.pbImport->click();
        QCOMPARE(w.programModel->rowCount(), 2);

        const QString program = dir.filePath("program.xml");
        // The file already exists so the test can show that a refused save leaves it byte for byte
        // as it was.
        const QByteArray before = "<!DOCTYPE LogFile>\n<LogFile Version=\"1.0.1\"/>\n";
        QVERIFY(writeAll(program, before));
        dialogs.answer = program;
        w.pbSaveProgram->click();
        QCOMPARE(dialogs.warnings.size(), 1);
        QVERIFY2(dialogs.warnings.at(0).startsWith("Save Command File|"), qPrintable(dialogs.warnings.at(0)));
        // The message counts rows from 1 and names the column by its header.
        QVERIFY2(dialogs.warnings.at(0).contains("Row 2, column Value"), qPrintable(dialogs.warnings.at(0)));
        QVERIFY2(dialogs.warnings.at(0).contains("U+001B"), qPrintable(dialogs.warnings.at(0)));
        QCOMPARE(readAll(program), before);
    }

    // A file that cannot be read (not well-formed, not there) says so and adds nothing.
    void unreadableFilesAreShown()
    {
        QTemporaryDir dir;
        VTXTraceWindow &w = *window;
        DialogScript dialogs;
        dialogs.install(w);
        fillProgram(w, 2);
        const QString broken = dir.filePath("broken.xml");
        // The Command element is never closed, so the XML is not well-formed.
        QVERIFY(writeAll(broken, "<LogFile><LOG><Command>Write</LOG></LogFile>"));
        dialogs.answer = broken;
        w.pbLoadProgram->click();
        dialogs.answer = dir.filePath("missing.xml");
        w.pbLoadProgram->click();
        dialogs.answer = dir.filePath("missing.txt");
        w.pbImport->click();
        // The two original rows remain after three failed loads.
        QCOMPARE(w.programModel->rowCount(), 2);
        QCOMPARE(dialogs.warnings.size(), 3);
        QVERIFY(dialogs.warnings.at(0).startsWith("Open Command File|"));
        QVERIFY(dialogs.warnings.at(0).contains(QDir::toNativeSeparators(broken)));
        QVERIFY2(dialogs.warnings.at(0).contains("line 1"), qPrintable(dialogs.warnings.at(0)));
        QVERIFY(dialogs.warnings.at(1).startsWith("Open Command File|"));
        QVERIFY(dialogs.warnings.at(2).startsWith("Import Command File|"));
    }

    // Export and Import act when pressed, the other buttons when clicked.
    void pressAndClick()
    {
        VTXTraceWindow &w = *window;
        DialogScript dialogs;
        dialogs.install(w);
        // Mouse events reach only a shown, exposed window.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (QPushButton *pb : {w.pbExport, w.pbImport, w.pbSaveProgram, w.pbLoadProgram}) {
            dialogs.asked.clear();
            // A button acting on press has already opened its dialog before the release.
            QTest::mousePress(pb, Qt::LeftButton);
            const bool onPress = !dialogs.asked.isEmpty();
            QTest::mouseRelease(pb, Qt::LeftButton);
            QCOMPARE(onPress, pb == w.pbExport || pb == w.pbImport);
            // Each button opens exactly one dialog across press and release, never one for each.
            QCOMPARE(dialogs.asked.size(), 1);
        }
    }

    void stayOnTop()
    {
        VTXTraceWindow &w = *window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A known position, to check that toggling the flag does not move the window.
        w.move(120, 80);
        const QPoint at = w.pos();
        // In Qt, setWindowFlags hides a widget, so these checks need the slot to show it again at
        // the same place.
        w.stayOnTopCB->click();
        QVERIFY(w.isVisible());
        QCOMPARE(w.pos(), at);
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        w.stayOnTopCB->click();
        QVERIFY(w.isVisible());
        QCOMPARE(w.pos(), at);
        QVERIFY(!(w.windowFlags() & Qt::WindowStaysOnTopHint));
    }

    // Closing only hides the window; its program and settings stay.
    void closeHides()
    {
        VTXTraceWindow &w = *window;
        fillProgram(w, 2);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The button only hides the window; showing it again brings back the same program.
        w.pbCloseWindow->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.programModel->rowCount(), 2);
        w.show();
        QVERIFY(w.isVisible());
    }

    // Through the seam, the register box reaches a simulated board over HID and the accesses of
    // the main program's own communication object reach the trace table.
    void simulatedBoard()
    {
        SimKit kit;
        // SimKit becomes the HID backend, so USBHIDCommunication talks to simulated boards.
        HidBackend::setInstance(&kit);
        const int board = kit.attach("board:" + QString::number(BoardVendorId, 16).toStdString() + ":c446");
        // attach returns a positive id for a board it could create.
        QVERIFY(board > 0);
        kit.board(board)->setReg(0x05, 0xc8);
        {
            // Scoped so that the communication object is gone before the backend is reset below.
            USBHIDCommunication hid;
            HidConnectionProperties p{};
            hid.getConnectionProperties(&p);
            // Report ids 0 and interrupt transfers are the properties used for this board.
            p.inputReportId = 0;
            p.outputReportId = 0;
            p.transferMode = HidConnectionProperties::InterruptTransfer;
            hid.setConnectionProperties(&p);

            VTXTraceWindow &w = *window;
            // Both register 0x12 and register 0x05 appear in the chip status list.
            w.setDeviceAccess(&hid, [] { return QList<quint8>{0x12, 0x05}; });
            // With the Hex box checked, "12" means register 0x12 and "3c" means value 0x3c.
            w.cbHexFormat->setChecked(true);
            w.leRegister->setText("12");
            w.leValue->setText("3c");
            w.pbWriteRegister->click();
            QCOMPARE(int(kit.board(board)->reg(0x12)), 0x3c);
            w.leRegister->setText("5");
            w.pbReadRegister->click();
            QCOMPARE(w.leValue->text(), QString("0xc8"));
            w.pbSaveChipStatus->click(); // level 99: beyond the trace level, no rows
            // The trace rows come from the communication object itself: the mask shows as
            // lowercase 0xff here but as 0xFF in the program.
            QCOMPARE(rowsOf(w.traceModel), Rows({{"Write", "0x12", "0xff", "0x3c", "OK", "Write Register 0x12"},
                                                 {"Read", "0x5", "0xff", "0xc8", "OK", "Read Register 0x5"}}));
            // The Write from the box and the snapshot of register 5 become program rows; the
            // snapshot's read of 0x12 returns the 0x3c just written.
            QCOMPARE(rowsOf(w.programModel), Rows({{"Write", "0x12", "0xFF", "0x3c", "", "Write Register 0x12"},
                                                   {"Write", "0x5", "0xFF", "0xc8", "", "Write Register 0x5"}}));

            kit.board(board)->setReg(0x12, 0);
            // Replaying the program writes 0x3c back into the cleared register.
            w.pbRun->click();
            QCOMPARE(int(kit.board(board)->reg(0x12)), 0x3c);
            hid.disconnectDevice();
        }
        // Resetting the backend after the scope leaves no pointer to the SimKit on the stack.
        HidBackend::setInstance(nullptr);
    }
};

// QTEST_MAIN creates the QApplication that the widgets, the clipboard and the override cursor
// need.
QTEST_MAIN(TestVTXTraceWindow)
#include "tst_vtxtracewindow.moc"
