/*
 * Checks VTXTracedCommunication, which wraps another communication object. Each register access is
 * passed on unchanged to a FakeCommunication target, and its return code comes back as it is. Each
 * access also appends one row to the global traceBufferModel with the command, hex register, mask,
 * value, a status text and a comment. initTrace runs once before the tests, and init empties the
 * buffer so each test sees only its own rows.
 */
#include "fakecommunication.h"
#include "vtxtrace.h"
#include "vtxtracedcommunication.h"

#include <QStandardItem>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// Reads item() without a null check, so every trace row must have an item in every column.
QList<QStringList> traceRows()
{
    QList<QStringList> rows;
    for (int r = 0; r < traceBufferModel->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < traceBufferModel->columnCount(); ++c)
            cells << traceBufferModel->item(r, c)->text();
        rows << cells;
    }
    return rows;
}

} // namespace

class TestVTXTracedCommunication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initTrace();
        globalTrace.traceBufferSize = 100;
    }
    // Clears the rows left by the previous test.
    void init() { traceBufferModel->removeRows(0, traceBufferModel->rowCount()); }

    // Each access goes to the target with its arguments, returns its code and leaves one row in
    // this trace; a modify's row has the value the register got.
    void accesses_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("row");

        // A read row shows mask 0xff and the value read, which is 0xf0 from regs; a failed read
        // shows 0x0 and the status text of its code.
        QTest::newRow("read") << "read" << 0 << "read 05 emit=1 level=1"
                              << QStringList{"Read", "0x5", "0xff", "0xf0", "OK", "Read Register 0x5"};
        QTest::newRow("read fails") << "read" << int(VTXCommunication::ReadError) << "read 05 emit=1 level=1"
                                    << QStringList{"Read", "0x5", "0xff", "0x0", "Read Error", "Read Register 0x5"};
        // Registers appear as 0x5 here, with no padding, while the fake's call lines print 05.
        QTest::newRow("write") << "write" << 0 << "write 05 3c verify=1 emit=1 level=3"
                               << QStringList{"Write", "0x5", "0xff", "0x3c", "OK", "Write Register 0x5"};
        QTest::newRow("write fails") << "write" << int(VTXCommunication::ConnectionError)
                                     << "write 05 3c verify=1 emit=1 level=3"
                                     << QStringList{"Write", "0x5", "0xff", "0x3c", "Connection Error",
                                                    "Write Register 0x5"};
        // The modify row shows 0xfc: mask 0x0f takes 0xc from 0x3c, and the upper f0 of register 5
        // stays.
        QTest::newRow("modify") << "modify" << 0 << "modify 05 0f 3c verify=1 emit=1 level=2"
                                << QStringList{"Modify", "0x5", "0xf", "0xfc", "OK", "Modify Register 0x5, mask 0xf"};
        // A failed modify shows its value as 0x0.
        QTest::newRow("modify fails") << "modify" << int(VTXCommunication::VerifyError)
                                      << "modify 05 0f 3c verify=1 emit=1 level=2"
                                      << QStringList{"Modify", "0x5", "0xf", "0x0", "Verify Error",
                                                     "Modify Register 0x5, mask 0xf"};
    }
    void accesses()
    {
        QFETCH(QString, op);
        QFETCH(int, failure);
        QFETCH(QString, call);
        QFETCH(QStringList, row);
        FakeCommunication target;
        // Register 6 is used only by the check of a report arriving during the modify.
        target.regs = {{5, 0xf0}, {6, 0x11}};
        if (failure)
            target.failing[5] = failure;
        VTXTracedCommunication comm(&target);

        int result = 1;
        uchar value = 0;
        if (op == "read")
            result = comm.readRegister(5, &value, true, 1);
        else if (op == "write")
            result = comm.writeRegister(5, 0x3c, true, true, 3);
        else
            result = comm.modifyRegister(5, 0x0f, 0x3c, true, true, 2);
        QCOMPARE(result, failure);
        QCOMPARE(target.calls, QStringList{call});
        QCOMPARE(traceRows(), QList<QStringList>{row});
        if (op == "read")
            QCOMPARE(int(value), failure ? 0 : 0xf0);

        // A report of another register meanwhile is not the modify's value.
        if (op == "modify" && !failure) {
            // When the target emits for register 5, this handler reports register 6 as 0x11
            // through notifyRegisterChanged before the modify returns.
            QObject::connect(&target, QOverload<unsigned char, unsigned char, bool, unsigned char>::of(
                                          &VTXCommunication::dataChanged),
                             &target, [&target](unsigned char reg, unsigned char, bool, unsigned char) {
                                 if (reg == 5)
                                     target.notifyRegisterChanged(6, 0x11);
                             });
            // Mask 0xff with value 0x01 sets register 5 to 0x01; the trace row must show that
            // value, not the 0x11 reported for register 6.
            comm.modifyRegister(5, 0xff, 0x01, false, true, 2);
            QCOMPARE(traceRows().last().at(3), QString("0x1"));
        }
    }

    // Levels beyond the trace level leave no row, as for any access of this program.
    void traceLevel()
    {
        FakeCommunication target;
        VTXTracedCommunication comm(&target);
        uchar value = 0;
        // Level 99 passes through to the target unchanged, together with doEmit false, even though
        // no trace row is kept.
        comm.readRegister(1, &value, false, 99);
        QVERIFY(traceRows().isEmpty());
        QCOMPARE(target.calls, QStringList{"read 01 emit=0 level=99"});
    }
};

// Runs the tests without a GUI application object; the moc include supplies the class's Q_OBJECT
// code.
QTEST_GUILESS_MAIN(TestVTXTracedCommunication)
#include "tst_vtxtracedcommunication.moc"
