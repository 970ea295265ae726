#include "usbhidcommunication.h"
#include "vtxcommunication.h"
#include "vtxtrace.h"

#include <QStandardItemModel>
#include <QtTest>

#include <map>

namespace {

// A transport whose outcomes the test scripts; it records every step in order.
class FakeTransport : public VTXCommunication
{
public:
    // Simulated register file. std::map operator[] inserts 0 for an unknown key, so reading a
    // register that was never set yields 0 without any setup.
    std::map<int, uchar> regs;
    int openResult = 0;
    int failReadAt = -1;  // the n-th readByte (0-based) fails with -2
    int failWriteAt = -1; // the n-th writeByte fails with -3
    // When set, every stored byte has bit 7 flipped, so a verifying read-back differs. Example:
    // writing 0x3c stores 0xbc.
    bool corruptWrites = false;
    // reads and writes count attempts, failed ones included, so failReadAt and failWriteAt index
    // calls and not successes.
    int reads = 0, writes = 0, opens = 0, closes = 0;
    // One entry per device call, in order: "rNN" for a read, "wNN=VV" for a write, both two-digit
    // lowercase hex, or the raw command text for a report.
    QStringList steps;

    // The fake has no connection, so the properties are ignored.
    void setConnectionProperties(const HidConnectionProperties *) override {}
    int readByte(uchar reg, uchar *value) override
    {
        // The step is logged before the failure check, so a failed read still appears in the
        // expected sequence.
        steps << QString("r%1").arg(reg, 2, 16, QChar('0'));
        // Post-increment compares this call's 0-based index with failReadAt, and -1 never matches.
        // Example: with failReadAt 1 the first read passes and the second fails.
        if (reads++ == failReadAt)
            return ReadError;
        *value = regs[reg];
        return NoError;
    }
    int writeByte(uchar reg, uchar value) override
    {
        steps << QString("w%1=%2").arg(reg, 2, 16, QChar('0')).arg(value, 2, 16, QChar('0'));
        if (writes++ == failWriteAt)
            return WriteError;
        // The register is updated only after the failure check, so a failed write leaves the old
        // value in place.
        regs[reg] = corruptWrites ? uchar(value ^ 0x80) : value;
        return NoError;
    }
    int transferReport(QString command, QString *answer) override
    {
        steps << command;
        // "ok" differs from any value the tests preset, which lets them see that the answer was
        // overwritten.
        if (answer)
            *answer = "ok";
        return NoError;
    }
    int openDevice() override
    {
        ++opens;
        // Returned as is; -1 makes the object behave as if no board were present.
        return openResult;
    }
    void closeDevice() override { ++closes; }
};

// Texts of the newest trace row. When the model is empty, r is -1 and the loop never runs, so the
// list comes back empty.
QStringList lastRow()
{
    QStringList row;
    const int r = traceBufferModel->rowCount() - 1;
    for (int c = 0; r >= 0 && c < traceBufferModel->columnCount(); ++c)
        row << traceBufferModel->item(r, c)->text();
    return row;
}

} // namespace

class TestVTXCommunication : public QObject
{
    Q_OBJECT

private slots:
    // initTrace creates the global trace model. Level 5 and a 100000-row buffer keep every access
    // of these tests recorded without the buffer clearing mid-test.
    void initTestCase()
    {
        initTrace();
        globalTrace.maxTraceLevel = 5;
        globalTrace.traceBufferSize = 100000;
    }
    // Each test starts with an empty trace, so rowCount and lastRow see only that test's accesses.
    void init() { traceBufferModel->clear(); }

    // Only 0 to -4 have names; any other code, positive or below -4, maps to "Unknown Error".
    void errorTexts()
    {
        QCOMPARE(VTXCommunication::errorText(0), QString("OK"));
        QCOMPARE(VTXCommunication::errorText(-1), QString("Connection Error"));
        QCOMPARE(VTXCommunication::errorText(-2), QString("Read Error"));
        QCOMPARE(VTXCommunication::errorText(-3), QString("Write Error"));
        QCOMPARE(VTXCommunication::errorText(-4), QString("Verify Error"));
        QCOMPARE(VTXCommunication::errorText(-5), QString("Unknown Error"));
        QCOMPARE(VTXCommunication::errorText(1), QString("Unknown Error"));
    }

    // Plain operations: connect outcome x device step outcome x verify.
    void plainFrames_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<int>("openResult");
        QTest::addColumn<int>("failReadAt");
        QTest::addColumn<int>("failWriteAt");
        QTest::addColumn<bool>("corrupt");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("emitted"); // value of dataChanged, -1 none
        // Expected trace row: command, register, mask, value, status text and a comment, with
        // numbers in hex without leading zeros.
        QTest::addColumn<QStringList>("row");

        // register 0x12 holds 0xa3; write/modify use value 0x3c, modify mask 0x0f
        QTest::newRow("read ok") << "read" << false << 0 << -1 << -1 << false << 0 << "r12" << 0xa3
                                 << QStringList{"Read", "0x12", "0xff", "0xa3", "OK", "Read Register 0x12"};
        // The open fails, so no device step is recorded, no dataChanged fires and the value column
        // shows 0x0.
        QTest::newRow("read no board") << "read" << false << -1 << -1 << -1 << false << -1 << "" << -1
                                       << QStringList{"Read", "0x12", "0xff", "0x0", "Connection Error", "Read Register 0x12"};
        // failReadAt 0 fails the only read, so nothing is emitted and the row shows 0x0.
        QTest::newRow("read fails") << "read" << false << 0 << 0 << -1 << false << -2 << "r12" << -1
                                    << QStringList{"Read", "0x12", "0xff", "0x0", "Read Error", "Read Register 0x12"};
        QTest::newRow("write ok") << "write" << false << 0 << -1 << -1 << false << 0 << "w12=3c" << 0x3c
                                  << QStringList{"Write", "0x12", "0xff", "0x3c", "OK", "Write Register 0x12"};
        QTest::newRow("write verify ok") << "write" << true << 0 << -1 << -1 << false << 0 << "w12=3c r12" << 0x3c
                                         << QStringList{"Write", "0x12", "0xff", "0x3c", "OK", "Write Register 0x12"};
        // The stored byte becomes 0x3c ^ 0x80 = 0xbc, so the read-back mismatches: -4, and the row
        // still shows the written 0x3c.
        QTest::newRow("write verify differs") << "write" << true << 0 << -1 << -1 << true << -4 << "w12=3c r12" << -1
                                              << QStringList{"Write", "0x12", "0xff", "0x3c", "Verify Error", "Write Register 0x12"};
        // failReadAt 0 hits the read-back, the first read in a write, and gives -2.
        QTest::newRow("write read-back fails") << "write" << true << 0 << 0 << -1 << false << -2 << "w12=3c r12" << -1
                                               << QStringList{"Write", "0x12", "0xff", "0x3c", "Read Error", "Write Register 0x12"};
        // failWriteAt 0 fails the write, and no read-back follows even with verify set.
        QTest::newRow("write fails") << "write" << true << 0 << -1 << 0 << false << -3 << "w12=3c" << -1
                                     << QStringList{"Write", "0x12", "0xff", "0x3c", "Write Error", "Write Register 0x12"};
        // The new value keeps the bits outside the mask and takes the masked bits from the value:
        // (0xa3 & ~0x0f) | (0x3c & 0x0f) = 0xa0 | 0x0c = 0xac.
        QTest::newRow("modify ok") << "modify" << false << 0 << -1 << -1 << false << 0 << "r12 w12=ac" << 0xac
                                   << QStringList{"Modify", "0x12", "0xf", "0xac", "OK", "Modify Register 0x12, mask 0xf"};
        QTest::newRow("modify verify differs") << "modify" << true << 0 << -1 << -1 << true << -4 << "r12 w12=ac r12" << -1
                                               << QStringList{"Modify", "0x12", "0xf", "0xac", "Verify Error", "Modify Register 0x12, mask 0xf"};
        // failReadAt 1 lets the first read pass and fails the read-back. Modify reports this as
        // -4, while the write row above reports -2.
        QTest::newRow("modify read-back fails") << "modify" << true << 0 << 1 << -1 << false << -4 << "r12 w12=ac r12" << -1
                                                << QStringList{"Modify", "0x12", "0xf", "0xac", "Verify Error", "Modify Register 0x12, mask 0xf"};
        // The first read fails, so no write is attempted and the row shows value 0x0.
        QTest::newRow("modify first read fails") << "modify" << true << 0 << 0 << -1 << false << -2 << "r12" << -1
                                                 << QStringList{"Modify", "0x12", "0xf", "0x0", "Read Error", "Modify Register 0x12, mask 0xf"};
        QTest::newRow("modify no board") << "modify" << false << -1 << -1 << -1 << false << -1 << "" << -1
                                         << QStringList{"Modify", "0x12", "0xf", "0x0", "Connection Error", "Modify Register 0x12, mask 0xf"};
    }
    void plainFrames()
    {
        QFETCH(QString, op);
        QFETCH(bool, verify);
        QFETCH(int, openResult);
        QFETCH(int, failReadAt);
        QFETCH(int, failWriteAt);
        QFETCH(bool, corrupt);
        QFETCH(int, result);
        QFETCH(QString, steps);
        QFETCH(int, emitted);
        QFETCH(QStringList, row);

        FakeTransport t;
        // Matches the 0xa3 the tables assume for register 0x12.
        t.regs[0x12] = 0xa3;
        t.openResult = openResult;
        t.failReadAt = failReadAt;
        t.failWriteAt = failWriteAt;
        t.corruptWrites = corrupt;
        // The SIGNAL string selects the four-argument dataChanged, since an eight-argument
        // overload shares the name.
        QSignalSpy changed(&t, SIGNAL(dataChanged(unsigned char, unsigned char, bool, unsigned char)));
        QSignalSpy conn(&t, &VTXCommunication::connectionChanged);

        uchar value = 0;
        int r = 0;
        // Every plain call passes true for the emit flag and 1 for the last argument, so success
        // must emit dataChanged once.
        if (op == "read")
            r = t.readRegister(0x12, &value, true, 1);
        else if (op == "write")
            r = t.writeRegister(0x12, 0x3c, verify, true, 1);
        else
            r = t.modifyRegister(0x12, 0x0f, 0x3c, verify, true, 1);

        QCOMPARE(r, result);
        // For plain operations, lastError always equals the returned code.
        QCOMPARE(t.lastError, result);
        QCOMPARE(t.steps.join(' '), steps);
        // The object opens the device itself once, whether the open succeeds or fails.
        QCOMPARE(t.opens, 1); // connect on demand
        QCOMPARE(conn.count(), 1);
        // The connectionChanged argument tells whether the open succeeded.
        QCOMPARE(conn.at(0).at(0).toBool(), openResult == 0);
        QCOMPARE(t.isConnected(), openResult == 0);
        // A failure emits nothing. A success emits register, sub-address 0, false and the
        // resulting value: the read value, the written value or the modified value.
        if (emitted < 0) {
            QCOMPARE(changed.count(), 0);
        } else {
            QCOMPARE(changed.count(), 1);
            QCOMPARE(changed.at(0).at(0).value<uchar>(), uchar(0x12));
            QCOMPARE(changed.at(0).at(1).value<uchar>(), uchar(0));
            QCOMPARE(changed.at(0).at(2).toBool(), false);
            QCOMPARE(changed.at(0).at(3).value<uchar>(), uchar(emitted));
        }
        if (op == "read" && result != 0)
            QCOMPARE(int(value), 0); // nothing read, nothing stored
        // Each plain operation leaves exactly one trace row, failures included.
        QCOMPARE(traceBufferModel->rowCount(), 1);
        QCOMPARE(lastRow(), row);
    }

    // A failed write leaves the object connected, so the retry reuses the connection (opens stays
    // 1). The third write passes false for the emit flag, succeeds and emits nothing.
    void noEmitAndRecovery()
    {
        FakeTransport t;
        QSignalSpy changed(&t, SIGNAL(dataChanged(unsigned char, unsigned char, bool, unsigned char)));
        t.failWriteAt = 0;
        QCOMPARE(t.writeRegister(1, 2, false, true, 1), -3);
        // A failed access does not stop the next one on the still connected object.
        QCOMPARE(t.writeRegister(1, 2, false, true, 1), 0);
        QCOMPARE(t.opens, 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(t.writeRegister(1, 3, false, false, 1), 0);
        QCOMPARE(changed.count(), 1); // doEmit false
        // errorString gives the text of the latest result, here the successful third write.
        QCOMPARE(t.errorString(), QString("OK"));
    }

    void subRegisterSequences_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<int>("access");
        // mask8 and value8 are the mask and value the eight-argument signal reports: 0 and the
        // read value for a read, 0 and the requested value for a write, 0x0f and the requested
        // 0x5a for a modify.
        QTest::addColumn<int>("mask8");
        QTest::addColumn<int>("value8");
        QTest::addColumn<QStringList>("row");

        // control register 0x1234 (low byte 0x34) holds 0xff, mask 0xf0, sub-address 0x03:
        // the sub-address is masked into place, not shifted: 0x03 & 0xf0 = 0, so sel = 0x0f.
        // The trace row has the plain row's columns and names the sub-address in the comment.
        const QStringList readRow{"Read", "0x20", "0xff", "0x77", "OK", "Read Register 0x20, sub-address 0x3"};
        const QStringList writeRow{"Write", "0x20", "0xff", "0x5a", "OK", "Write Register 0x20, sub-address 0x3"};
        const QStringList modifyRow{"Modify", "0x20", "0xf", "0x7a", "OK",
                                    "Modify Register 0x20, mask 0xf, sub-address 0x3"};
        // A read reads the control register (r34), writes the selection back (w34=0f) and reads
        // the target (r20). A verifying write selects again before its read-back. access is 0 for
        // a read, 1 for a write and 2 for a modify.
        QTest::newRow("read") << "read" << false << "r34 w34=0f r20" << 0x77 << 0 << 0 << 0x77 << readRow;
        QTest::newRow("write") << "write" << false << "r34 w34=0f w20=5a" << 0x5a << 1 << 0 << 0x5a << writeRow;
        QTest::newRow("write verify") << "write" << true << "r34 w34=0f w20=5a w34=0f r20" << 0x5a << 1 << 0 << 0x5a
                                      << writeRow;
        // 0x7a = (0x77 & ~0x0f) | (0x5a & 0x0f). The control register holds 0x0f after the first
        // selection, and re-selecting gives (0x0f & ~0xf0) | 0 = 0x0f again, so every selection
        // write is w34=0f.
        QTest::newRow("modify") << "modify" << false << "r34 w34=0f r20 w34=0f w20=7a w34=0f" << 0x7a << 2 << 0x0f
                                << 0x5a << modifyRow;
        QTest::newRow("modify verify") << "modify" << true << "r34 w34=0f r20 w34=0f w20=7a w34=0f r20" << 0x7a << 2
                                       << 0x0f << 0x5a << modifyRow;
    }
    void subRegisterSequences()
    {
        QFETCH(QString, op);
        QFETCH(bool, verify);
        QFETCH(QString, steps);
        QFETCH(int, emitted);
        QFETCH(int, access);
        QFETCH(int, mask8);
        QFETCH(int, value8);
        QFETCH(QStringList, row);

        FakeTransport t;
        // The control register's low byte is 0x34 and holds 0xff; the target register 0x20 holds
        // 0x77.
        t.regs[0x34] = 0xff;
        t.regs[0x20] = 0x77;
        QSignalSpy eight(&t, SIGNAL(dataChanged(unsigned char, unsigned char, bool, unsigned char, unsigned char,
                                                unsigned char, int, QString)));
        // setSubRegisterControl emits the eight-argument signal with access 4, the low byte and
        // the mask, and touches no device.
        t.setSubRegisterControl(0x1234, 0xf0);
        QCOMPARE(eight.count(), 1);
        QCOMPARE(eight.at(0).at(0).value<uchar>(), uchar(0x34));
        QCOMPARE(eight.at(0).at(3).value<uchar>(), uchar(0xf0));
        QCOMPARE(eight.at(0).at(5).value<uchar>(), uchar(4));
        QVERIFY(t.steps.isEmpty()); // no device access
        eight.clear();

        QSignalSpy four(&t, SIGNAL(dataChanged(unsigned char, unsigned char, bool, unsigned char)));
        // -3 is preset so the test can show that a sub-register operation does not overwrite
        // lastError.
        const int lastBefore = t.lastError = -3;
        uchar value = 0;
        int r = 0;
        if (op == "read")
            r = t.readSubRegister(0x20, &value, 0x03, true, 1);
        else if (op == "write")
            r = t.writeSubRegister(0x20, 0x5a, 0x03, verify, true, 1);
        else
            r = t.modifySubRegister(0x20, 0x0f, 0x5a, 0x03, verify, true, 1);
        QCOMPARE(r, 0);
        QCOMPARE(t.steps.join(' '), steps);
        QCOMPARE(t.lastError, lastBefore); // sub-register operations leave it alone
        // The four-argument signal carries sub-address 3 and true, unlike the 0 and false of plain
        // accesses.
        QCOMPARE(four.count(), 1);
        QCOMPARE(four.at(0).at(1).value<uchar>(), uchar(3));
        QCOMPARE(four.at(0).at(2).toBool(), true);
        QCOMPARE(four.at(0).at(3).value<uchar>(), uchar(emitted));
        QCOMPARE(eight.count(), 1);
        QCOMPARE(eight.at(0).at(3).value<uchar>(), uchar(mask8));
        QCOMPARE(eight.at(0).at(4).value<uchar>(), uchar(value8));
        QCOMPARE(eight.at(0).at(5).value<uchar>(), uchar(access));
        // Argument 6 is the operation's result code.
        QCOMPARE(eight.at(0).at(6).toInt(), 0);
        // Its status is its own result, not the last plain operation's (-3 here).
        QCOMPARE(lastRow(), row);
    }

    // The eight-argument signal fires even on failure and carries the error code; the
    // four-argument one fires only on success.
    void subRegisterFailureStillReports()
    {
        FakeTransport t;
        t.openResult = -1;
        QSignalSpy four(&t, SIGNAL(dataChanged(unsigned char, unsigned char, bool, unsigned char)));
        QSignalSpy eight(&t, SIGNAL(dataChanged(unsigned char, unsigned char, bool, unsigned char, unsigned char,
                                                unsigned char, int, QString)));
        uchar v = 0;
        // The open fails, so the call returns -1 before any device step.
        QCOMPARE(t.readSubRegister(1, &v, 2, true, 1), -1);
        QCOMPARE(four.count(), 0);
        QCOMPARE(eight.count(), 1);
        QCOMPARE(eight.at(0).at(6).toInt(), -1);
        t.openResult = 0;
        t.failReadAt = 1; // the selection read passes, the sub-register's own read fails
        // Here the emit flag is false, yet the eight-argument signal still fires, so that signal
        // ignores the flag. The row shows value 0x0 because the read failed.
        QCOMPARE(t.modifySubRegister(1, 0xff, 0, 2, true, false, 1), -2);
        QCOMPARE(eight.count(), 2);
        QCOMPARE(eight.at(1).at(6).toInt(), -2);
        QCOMPARE(lastRow(), (QStringList{"Modify", "0x1", "0xff", "0x0", "Read Error",
                                         "Modify Register 0x1, mask 0xff, sub-address 0x2"}));
    }

    // When the open fails, the answer keeps its prior text and the eight-argument signal carries
    // access 3, the code and the command. sendCommand writes no trace row, and on success
    // lastError becomes 0.
    void sendCommandFrame()
    {
        FakeTransport t;
        t.openResult = -1;
        QSignalSpy eight(&t, SIGNAL(dataChanged(unsigned char, unsigned char, bool, unsigned char, unsigned char,
                                                unsigned char, int, QString)));
        QString answer = "kept";
        QCOMPARE(t.sendCommand("SetOutputReport_Interrupt(00EB00)", &answer), -1);
        QCOMPARE(answer, QString("kept"));
        QCOMPARE(eight.count(), 1);
        QCOMPARE(eight.at(0).at(5).value<uchar>(), uchar(3));
        QCOMPARE(eight.at(0).at(6).toInt(), -1);
        QCOMPARE(eight.at(0).at(7).toString(), QString("SetOutputReport_Interrupt(00EB00)"));
        QCOMPARE(traceBufferModel->rowCount(), 0); // commands are not traced
        t.openResult = 0;
        QCOMPARE(t.sendCommand("x", &answer), 0);
        QCOMPARE(answer, QString("ok"));
        QCOMPARE(t.lastError, 0);
    }

    // beforeDisconnect fires before closeDevice. connectionChanged(false) fires after the close,
    // while connected is still true.
    void disconnectOrder()
    {
        FakeTransport t;
        QVERIFY(t.connectDevice() == 0);
        QStringList order;
        connect(&t, &VTXCommunication::beforeDisconnect, [&] { order << QString("before closes=%1").arg(t.closes); });
        connect(&t, &VTXCommunication::connectionChanged, [&](bool c) {
            // Emitted before `connected` is cleared.
            order << QString("changed %1 closes=%2 connected=%3").arg(c).arg(t.closes).arg(t.connected);
        });
        t.disconnectDevice();
        QCOMPARE(order, (QStringList{"before closes=0", "changed 0 closes=1 connected=1"}));
        QVERIFY(!t.isConnected());

        // connectDevice emits even when nothing changed.
        QSignalSpy conn(&t, &VTXCommunication::connectionChanged);
        // The second connectDevice on a connected object still emits, so connectionChanged marks
        // each attempt, not only a state change.
        t.connectDevice();
        t.connectDevice();
        QCOMPARE(conn.count(), 2);
    }

    void reentrantSlotOnConnect()
    {
        // A slot on connectionChanged(true) that calls the object again must not deadlock: the
        // connect runs before the mutex is taken and signals follow its release.
        FakeTransport t;
        t.regs[5] = 0x42;
        uchar inner = 0;
        int innerResult = 99;
        // The inner read finds the object already connected, so the whole test opens the device
        // once.
        connect(&t, &VTXCommunication::connectionChanged, [&](bool c) {
            if (c)
                innerResult = t.readRegister(5, &inner, true, 1);
        });
        int dataSeen = 0;
        // qOverload picks the four-argument signal. The counter limits the nested read to the
        // first emission, and that read passes false for the emit flag, so it cannot recurse.
        connect(&t, qOverload<unsigned char, unsigned char, bool, unsigned char>(&VTXCommunication::dataChanged),
                [&](unsigned char, unsigned char, bool, unsigned char) {
                    uchar v = 0;
                    if (dataSeen++ == 0)
                        QCOMPARE(t.readRegister(5, &v, false, 1), 0);
                });
        uchar outer = 0;
        QCOMPARE(t.readRegister(5, &outer, true, 1), 0);
        QCOMPARE(innerResult, 0);
        QCOMPARE(int(inner), 0x42);
        QCOMPARE(int(outer), 0x42);
        QCOMPARE(t.opens, 1);
    }

    // deviceNodeChanged closes the device when disconnected and reconnects when connected. Here
    // opens reaches 2: one from connectDevice and one from the reconnect.
    void deviceNodeChangedFollowsState()
    {
        FakeTransport t;
        t.deviceNodeChanged(); // not connected: disconnect
        QCOMPARE(t.closes, 1);
        QCOMPARE(t.opens, 0);
        t.connectDevice();
        t.deviceNodeChanged(); // connected: connect again
        QCOMPARE(t.opens, 2);
    }
};

// Runs without a GUI application. The .moc include is needed because the Q_OBJECT test class lives
// in this .cpp.
QTEST_GUILESS_MAIN(TestVTXCommunication)
#include "tst_vtxcommunication.moc"
