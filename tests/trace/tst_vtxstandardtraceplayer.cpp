/*
 * Checks how VTXStandardTracePlayer turns rows of a QStandardItemModel into register calls on a
 * FakeCommunication. The cells of a row are Command, Register, Mask, Value and Status in column
 * order. playLine and play parse these texts, call the communication object and write a status
 * text into column 4 when a cell does not convert. Delay rows wait through the clock installed in
 * init, a ManualClock whose sleptUs total is compared with the expected wait. The table-driven
 * playLine case covers parsing, spelling and delay clamping; the other cases cover marking, rows
 * out of range and a missing model or communication object.
 */
#include "clock.h"
#include "fakecommunication.h"
#include "vtxstandardtraceplayer.h"

#include <QStandardItem>
#include <QStandardItemModel>
#include <QtTest>

using namespace platform;

namespace {

// Appends one row with an item per text; a short list leaves the remaining columns of that row
// without items.
void addRow(QStandardItemModel &model, const QStringList &cells)
{
    QList<QStandardItem *> items;
    for (const QString &text : cells)
        items << new QStandardItem(text);
    model.appendRow(items);
}

// Column 4 is Status. A row without an item there reads as an empty string, so unmarked rows and
// rows never filled compare alike.
QString statusOf(const QStandardItemModel &model, int row)
{
    const QStandardItem *item = model.item(row, 4);
    return item ? item->text() : QString();
}

// Stops at the first missing item, so it returns a row's texts only up to its first gap.
QStringList cellsOf(const QStandardItemModel &model, int row)
{
    QStringList cells;
    for (int c = 0; c < model.columnCount(); ++c) {
        const QStandardItem *item = model.item(row, c);
        if (!item)
            break;
        cells << item->text();
    }
    return cells;
}

} // namespace

// Each test function gets a fresh ManualClock in init, installed with setClock and removed again
// in cleanup, so sleptUs counts only that function's waits.
class TestVTXStandardTracePlayer : public QObject
{
    Q_OBJECT

    ManualClock *clock = nullptr;

private slots:
    void init()
    {
        clock = new ManualClock;
        setClock(clock);
    }
    void cleanup()
    {
        // Uninstalled before delete so that no freed clock stays installed between functions.
        setClock(nullptr);
        delete clock;
    }

    // A new player starts with no model, no communication object and verification off; the setters
    // store exactly what is passed.
    void construction()
    {
        VTXStandardTracePlayer player;
        QVERIFY(!player.verify);
        QVERIFY(!player.model);
        QVERIFY(!player.comm);
        QStandardItemModel model;
        FakeCommunication comm;
        player.setModel(&model);
        player.setCommunication(&comm);
        player.setVerify(true);
        QCOMPARE(player.model, &model);
        // The cast lets the fake's address compare with the base pointer the player holds.
        QCOMPARE(player.comm, static_cast<VTXCommunication *>(&comm));
        QVERIFY(player.verify);
    }

    void playLine_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("sleptMs");
        QTest::addColumn<QString>("status"); // of the row after playing

        // Register, Mask and Value are hex whatever base they were typed in.
        QTest::newRow("write 10 is 0x10") << QStringList{"Write", "10", "0xFF", "20"} << false
                                          << "write 10 20 verify=0 emit=1 level=1" << 0 << "";
        QTest::newRow("write verify") << QStringList{"Write", "0x3", "", "0xa5"} << true
                                      << "write 03 a5 verify=1 emit=1 level=1" << 0 << "";
        // 0x1FF is 511, which fits in 16 signed bits, and only its low byte ff is sent; likewise
        // 0x1234 sends 34.
        QTest::newRow("low 8 bits") << QStringList{"Write", "0x1FF", "", "0x1234"} << false
                                    << "write ff 34 verify=0 emit=1 level=1" << 0 << "";
        // -1 and -2 pass as signed 16-bit numbers, and their low bytes ff and fe are sent.
        QTest::newRow("negative") << QStringList{"Write", "-1", "", "-2"} << false
                                  << "write ff fe verify=0 emit=1 level=1" << 0 << "";
        // A Read row sends only its register; its mask and value are not passed on.
        QTest::newRow("read") << QStringList{"Read", "c", "0xFF", "0x99"} << false << "read 0c emit=1 level=1" << 0
                              << "";
        QTest::newRow("read ignores its value") << QStringList{"Read", "c", "", "zz"} << false
                                                << "read 0c emit=1 level=1" << 0 << "";
        QTest::newRow("modify") << QStringList{"Modify", "12", "0f", "05"} << true
                                << "modify 12 0f 05 verify=1 emit=1 level=1" << 0 << "";
        // An empty mask is sent as 00.
        QTest::newRow("modify empty mask") << QStringList{"Modify", "12", "", "05"} << false
                                           << "modify 12 00 05 verify=0 emit=1 level=1" << 0 << "";
        // A cell that does not convert sends nothing and marks the row.
        QTest::newRow("register beyond 16 signed bits") << QStringList{"Write", "FFFF", "", "80"} << false << "" << 0
                                                        << "Invalid Register";
        // 0x8000 is 32768, one above the largest signed 16-bit value, so the row is marked instead
        // of sent.
        QTest::newRow("value beyond 16 signed bits") << QStringList{"Write", "1", "", "8000"} << false << "" << 0
                                                     << "Invalid Value";
        QTest::newRow("value not a number") << QStringList{"Write", "1", "", "zz"} << false << "" << 0
                                            << "Invalid Value";
        // A trailing character makes the whole cell fail, not just the tail.
        QTest::newRow("trailing x") << QStringList{"Modify", "10x", "0f", "1"} << false << "" << 0
                                    << "Invalid Register";
        QTest::newRow("modify value") << QStringList{"Modify", "12", "0f", "5g"} << false << "" << 0
                                      << "Invalid Value";
        QTest::newRow("read empty register") << QStringList{"Read", "", "", ""} << true << "" << 0
                                             << "Invalid Register";
        // When both the register and the value are missing, the status names the register.
        QTest::newRow("missing cells") << QStringList{"Write"} << false << "" << 0 << "Invalid Register";
        // Command names match only in their exact spelling. Lower-case, upper-case or padded
        // commands are skipped like unknown ones, with no call and no status.
        QTest::newRow("lower-case write") << QStringList{"write", "1", "", "2"} << false << "" << 0 << "";
        QTest::newRow("upper-case READ") << QStringList{"READ", "1", "", ""} << false << "" << 0 << "";
        QTest::newRow("blank before Read") << QStringList{" Read", "1", "", ""} << false << "" << 0 << "";
        QTest::newRow("unknown") << QStringList{"Nop", "1", "", "2"} << false << "" << 0 << "";
        // An unknown command never looks at its cells, so texts that are not numbers leave no
        // mark.
        QTest::newRow("unknown, cells not numbers") << QStringList{"Nop", "zz", "", "zz"} << false << "" << 0 << "";
        QTest::newRow("empty row") << QStringList{} << false << "" << 0 << "";
        // The Value of a Delay is decimal milliseconds, at most 1000, never below 0.
        QTest::newRow("delay") << QStringList{"Delay", "", "", "250"} << false << "" << 250 << "";
        // A Delay reads only its Value; the register text is ignored.
        QTest::newRow("delay, register not a number") << QStringList{"Delay", "zz", "", "250"} << false << "" << 250
                                                      << "";
        QTest::newRow("delay clamped") << QStringList{"Delay", "", "", "5000"} << false << "" << 1000 << "";
        QTest::newRow("delay limit") << QStringList{"Delay", "", "", "1000"} << false << "" << 1000 << "";
        // The value is decimal only: 0x64 fails to convert, waits nothing and sets no status
        // either.
        QTest::newRow("delay hex text") << QStringList{"Delay", "", "", "0x64"} << false << "" << 0 << "";
        // Negative values, down to -32768, give no wait.
        QTest::newRow("delay negative") << QStringList{"Delay", "", "", "-5"} << false << "" << 0 << "";
        QTest::newRow("delay most negative") << QStringList{"Delay", "", "", "-32768"} << false << "" << 0 << "";
        // 40000 does not fit a signed 16-bit number, so there is no wait and no status.
        QTest::newRow("delay beyond 16 bits") << QStringList{"Delay", "", "", "40000"} << false << "" << 0 << "";
        QTest::newRow("delay without value") << QStringList{"Delay"} << false << "" << 0 << "";
    }
    void playLine()
    {
        QFETCH(QStringList, cells);
        QFETCH(bool, verify);
        QFETCH(QString, call);
        QFETCH(int, sleptMs);
        QFETCH(QString, status);

        QStandardItemModel model;
        // Row 0 is a valid write that must stay untouched: playLine plays and marks only the row
        // it is given.
        addRow(model, {"Write", "7f", "", "1"});
        addRow(model, cells);
        FakeCommunication comm;
        VTXStandardTracePlayer player;
        player.setModel(&model);
        player.setCommunication(&comm);
        player.setVerify(verify);

        // Plays row 1 only; play would also send the write of row 0.
        player.playLine(1);
        // At most one call is expected, the one made for row 1.
        QCOMPARE(comm.calls, call.isEmpty() ? QStringList() : QStringList{call});
        // sleptUs counts microseconds, so the milliseconds are multiplied by 1000.
        QCOMPARE(clock->sleptUs(), int64_t(sleptMs) * 1000);
        QCOMPARE(statusOf(model, 1), status);
        QCOMPARE(cellsOf(model, 1).mid(0, 4), cells.mid(0, 4)); // the texts stay as they are
        QCOMPARE(statusOf(model, 0), QString());
    }

    // A row marked as not sent loses the mark once it plays; a Status of the row's own stays,
    // and without a communication object nothing is marked.
    void invalidRowsAreMarked()
    {
        QStandardItemModel model;
        // Row 0 has an invalid register and a Status of OK; row 2 is a Read with an empty
        // register.
        addRow(model, {"Write", "zz", "0xFF", "1", "OK"});
        addRow(model, {"Write", "1", "0xFF", "2", "OK"});
        addRow(model, {"Read", ""});
        VTXStandardTracePlayer player;
        player.setModel(&model);
        player.play();
        QCOMPARE(statusOf(model, 0), QString("OK"));
        QCOMPARE(statusOf(model, 2), QString());

        FakeCommunication comm;
        player.setCommunication(&comm);
        player.play();
        // Only row 1 converts. Rows 0 and 2 are marked over whatever Status they had, while row 1
        // keeps its OK.
        QCOMPARE(comm.calls, QStringList{"write 01 02 verify=0 emit=1 level=1"});
        QCOMPARE(QStringList({statusOf(model, 0), statusOf(model, 1), statusOf(model, 2)}),
                 QStringList({"Invalid Register", "OK", "Invalid Register"}));

        // Repairing the register lets row 0 play; its mark is cleared to empty, not restored to
        // its earlier OK.
        model.item(0, 1)->setText("5");
        comm.calls.clear();
        player.play();
        QCOMPARE(comm.calls, QStringList({"write 05 01 verify=0 emit=1 level=1", "write 01 02 verify=0 emit=1 level=1"}));
        QCOMPARE(QStringList({statusOf(model, 0), statusOf(model, 1), statusOf(model, 2)}),
                 QStringList({"", "OK", "Invalid Register"}));
    }

    void rowsOutsideTheProgram()
    {
        QStandardItemModel model;
        addRow(model, {"Write", "1", "", "2"});
        FakeCommunication comm;
        VTXStandardTracePlayer player;
        player.setCommunication(&comm);
        // Every call here must do nothing: playLine and play without a model, then row 1 past the
        // single row, and row -1.
        player.playLine(0); // no model
        player.play();
        player.setModel(&model);
        player.playLine(1);
        player.playLine(-1);
        QVERIFY(comm.calls.isEmpty());
    }

    // A failing row does not stop the run; results are not written into the program.
    void playRunsEveryRow()
    {
        QStandardItemModel model;
        // The sixth cell c lies beyond Status. Column 4 stays empty after the failed write, which
        // shows that no error text is written back.
        addRow(model, {"Write", "1", "0xFF", "2", "", "c"});
        addRow(model, {"Delay", "", "", "30"});
        addRow(model, {"Read", "2"});
        addRow(model, {"Modify", "3", "f0", "ff"});
        FakeCommunication comm;
        // Registers 1 and 2 fail and register 3 succeeds, so the run meets a write error, a wait,
        // a read error and then a successful modify.
        comm.failing = {{1, VTXCommunication::WriteError}, {2, VTXCommunication::ReadError}};
        VTXStandardTracePlayer player;
        player.setModel(&model);
        player.setCommunication(&comm);

        player.play();
        QCOMPARE(comm.calls, QStringList({"write 01 02 verify=0 emit=1 level=1", "read 02 emit=1 level=1",
                                          "modify 03 f0 ff verify=0 emit=1 level=1"}));
        // The Delay row between the two failures still waits its full 30 ms.
        QCOMPARE(clock->sleptUs(), int64_t(30000));
        QCOMPARE(model.item(0, 4)->text(), QString());
    }

    // Without a communication object only the Delay rows do something: they wait.
    void nullCommunication()
    {
        QStandardItemModel model;
        addRow(model, {"Write", "1", "0xFF", "2"});
        addRow(model, {"Delay", "", "", "400"});
        addRow(model, {"Read", "2"});
        addRow(model, {"Modify", "3", "f0", "ff"});
        VTXStandardTracePlayer player;
        player.setModel(&model);
        player.play();
        // Only the 400 ms delay is counted; the register rows, though valid, do nothing.
        QCOMPARE(clock->sleptUs(), int64_t(400000));
    }
};

// Runs the tests without a GUI application object; the moc include supplies the Q_OBJECT code for
// this file's class.
QTEST_GUILESS_MAIN(TestVTXStandardTracePlayer)
#include "tst_vtxstandardtraceplayer.moc"
