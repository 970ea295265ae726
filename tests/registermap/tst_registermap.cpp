/*
 * Tests RegisterMap, the window that shows a register description as a table over a communication
 * object. Each case attaches a fresh simulated board in init and detaches it in cleanup. Checks
 * read the kit's register traffic as strings such as "R15" for a read and "W15=01" for a write.
 * Cases cover read-out order, including selecting sub-registers through the control register;
 * table rows updating through queued events; bit presses; typed values; the value dialog;
 * writeAddressValue; the super-user dock; saved window settings; and stay-on-top. comm, kit, board
 * and dir come from testsupport::MapBench. MapFixture gives fixed rows, which the Row enum names.
 */
#include "clock.h"
#include "registermap.h"
#include "registersettingsdock.h"
#include "registertable.h"
#include "testsupport.h"

#include <QAction>
#include <QInputDialog>
#include <QMenuBar>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace platform;
using testsupport::registerTraffic;
using testsupport::writesOnly;

namespace {

// Rows: 0 "0" all writable; 1 "1" bits 7:6 read-only, bit 5 not used; 2 "2" interrupt;
// 3 "3" write-only; 4 "15" the control register; 5 "16-1" and 6 "16-2" sub-registers of 16
// selected by bits 1:0 of register 15; 7 "20-1" without usable control; 8 "14" all read-only;
// 9 "5" bit 7 not used.
const QByteArray MapFixture =
    "<map editvalue=\"1\"><regs>"
    "<r address=\"0\"><name>zero</name></r>"
    "<r address=\"1\"><bits><b no=\"7\" ro=\"1\"/><b no=\"6\" ro=\"1\"/><b no=\"5\" notused=\"1\"/></bits></r>"
    "<r address=\"2\" interrupt=\"1\"/>"
    "<r address=\"3\" wo=\"1\"/>"
    "<r address=\"15\"/>"
    "<r address=\"16-1\"><control><ctrlregister>15</ctrlregister><ctrlbits>0-1</ctrlbits></control></r>"
    "<r address=\"16-2\"><control><ctrlregister>15</ctrlregister><ctrlbits>0-1</ctrlbits></control></r>"
    "<r address=\"20-1\"><control><ctrlbits>0-10</ctrlbits></control></r>"
    "<r address=\"14\" ro=\"1\"/>"
    "<r address=\"5\"><bits><b no=\"7\" notused=\"1\"/></bits></r>"
    "</regs></map>";

// Indices into MapFixture's rows; rows 2 and 3 are not named because the tests use them only
// through read-out traffic.
enum Row { Plain = 0, Mixed = 1, Control = 4, Sub1 = 5, Sub2 = 6, NoControl = 7, ReadOnly = 8, UnusedTop = 9 };

// Emits modeChanged so that a test can drive the map's mode handling; it is passed as the map's
// first constructor argument.
class ModeSource : public QObject
{
    Q_OBJECT
signals:
    void modeChanged(bool on);
};

} // namespace

class TestRegisterMap : public QObject, testsupport::MapBench
{
    Q_OBJECT

    std::unique_ptr<RegisterMap> makeMap(const QString &file = QStringLiteral("map.xml"), QObject *modes = nullptr,
                                         QMutex *mutex = nullptr)
    {
        // Every map is built on the bench's shared communication object, so its traffic reaches
        // the kit's log.
        return std::make_unique<RegisterMap>(modes, comm.get(), file, mutex);
    }
    static RegisterTable *tableOf(RegisterMap &map) { return qobject_cast<RegisterTable *>(map.centralWidget()); }
    // Column 9 is the value cell. Bit cells run from column 1 for bit 7 to column 8 for bit 0, and
    // column 0 holds the address.
    static QString valueText(RegisterMap &map, int row) { return tableOf(map)->item(row, 9)->text(); }
    static QAction *action(RegisterMap &map, const QString &text)
    {
        // Matches the full text, including the & mnemonic, and gives nullptr when no action has
        // that text.
        for (QAction *a : map.findChildren<QAction *>())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Reads every register and lets the queued row updates arrive.
    void readOut(RegisterMap &map)
    {
        map.readOnce();
        QCoreApplication::processEvents();
        // Clears the log so that later traffic checks see only the test's own operations.
        kit.clearLog();
    }
    // Runs `act` on the next modal dialog that opens while `until` is false; true when one opened.
    bool onModalDialog(const std::function<void(QInputDialog *)> &act, const std::function<bool()> &until)
    {
        bool seen = false;
        // A zero-interval timer also fires inside the nested event loop of a modal dialog's exec,
        // so act runs while the dialog is open.
        QTimer poll;
        poll.setInterval(0);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
                seen = true;
                poll.stop();
                act(dialog);
            }
        });
        poll.start();
        // The limit of 200 rounds keeps a dialog that never opens from hanging the test.
        for (int i = 0; i < 200 && !until(); ++i)
            QCoreApplication::processEvents();
        poll.stop();
        return seen;
    }

public:
    // Runs before the application object exists, so the map's settings go to an isolated location.
    static void initMain() { testsupport::isolateSettings(); }

private slots:
    void initTestCase()
    {
        QVERIFY(enterBench());
        QVERIFY(testsupport::writeFile(dir.path(), QStringLiteral("map.xml"), MapFixture));
        QByteArray noDialog = MapFixture;
        // The copy without editvalue gives a map that offers no value dialog.
        noDialog.replace(" editvalue=\"1\"", "");
        QVERIFY(testsupport::writeFile(dir.path(), QStringLiteral("nodialog.xml"), noDialog));
    }
    void cleanupTestCase() { leaveBench(); }
    // A fresh board for each test, so register values and logs do not carry over.
    void init() { QVERIFY(attachBoard()); }
    void cleanup() { detachBoard(); }

    void constructorFailure()
    {
        QString thrown;
        try {
            RegisterMap map(nullptr, comm.get(), QStringLiteral("missing.xml"));
        } catch (const QString &text) {
            thrown = text;
        }
        // Only the start is checked, since the message goes on with further text.
        QVERIFY(thrown.startsWith(QStringLiteral("The file missing.xml could not be found.")));
    }

    void windowAndActions()
    {
        auto map = makeMap();
        QCOMPARE(map->windowTitle(), QStringLiteral("Register Map"));
        QCOMPARE(map->minimumSize(), QSize(200, 200));
        QVERIFY(tableOf(*map)->hexView()); // switched once at construction
        QCOMPARE(valueText(*map, Plain), QStringLiteral("0x00"));
        // The address column shows the register number in hex: "15" becomes 0xf.
        QCOMPARE(tableOf(*map)->item(Control, 0)->text(), QStringLiteral("0xf"));

        struct Expected { const char *text; const char *shortcut; bool checkable; bool checked; };
        for (const Expected &e : {Expected{"&Readout Registers", "Ctrl+R", false, false},
                                  Expected{"&Toggle Value Hex/Dec", "Ctrl+V", true, true},
                                  Expected{"&Stay On Top", "Ctrl+S", true, false}}) {
            QAction *a = action(*map, QString::fromLatin1(e.text));
            QVERIFY2(a, e.text);
            QCOMPARE(a->shortcut(), QKeySequence(QString::fromLatin1(e.shortcut)));
            QCOMPARE(a->isCheckable(), e.checkable);
            QCOMPARE(a->isChecked(), e.checked);
        }
        QStringList menus;
        for (QAction *m : map->menuBar()->actions())
            menus << m->text();
        QCOMPARE(menus, QStringList({"&File", "&View"}));
    }

    // ---- read-out ----

    void readOutNotConnected()
    {
        auto map = makeMap();
        comm->disconnectDevice();
        QSignalSpy finished(map.get(), &RegisterMap::readOnceFinished);
        map->readOnce();
        // Neither readOnce nor show emits readOnceFinished without a connection.
        QCOMPARE(finished.count(), 0);
        QVERIFY(registerTraffic(kit).isEmpty());
        // Showing the window reads out as well, and reads nothing here either.
        map->show();
        QCOMPARE(finished.count(), 0);
        QVERIFY(registerTraffic(kit).isEmpty());
    }

    void readOutOrder()
    {
        auto map = makeMap();
        QSignalSpy finished(map.get(), &RegisterMap::readOnceFinished);
        QSignalSpy updates(map.get(), &RegisterMap::registerChanged);
        map->readOnce();
        QCOMPARE(finished.count(), 1);
        // Each of the eight reads is posted twice: by the read-out and by the communication
        // object's dataChanged.
        QCOMPARE(updates.count(), 16);
        // Interrupt and write-only rows are not read; each sub-register is selected through the
        // control register first; 20-1 has no usable control and is skipped. The control
        // register is read once more at the end.
        const QStringList expected{"R0",  "R1",     "R15", "R15", "W15=01", "R16",
                                   "R15", "W15=02", "R16", "R14", "R5",     "R15"};
        QCOMPARE(registerTraffic(kit), expected);
        // One number per read-out entry: rows 2 and 3 are missing, and 20 is listed although it is
        // never read.
        QCOMPARE(map->registerAddresses(), QList<unsigned char>({0, 1, 15, 16, 16, 20, 14, 5}));
    }

    void readOutRowsFollowQueued()
    {
        auto map = makeMap();
        board->setReg(0, 0x5A);
        board->setReg(16, 0x77);
        map->readOnce();
        // Rows change only once the current event has been handled.
        QCOMPARE(valueText(*map, Plain), QStringLiteral("0x00"));
        QCoreApplication::processEvents();
        QCOMPARE(valueText(*map, Plain), QStringLiteral("0x5a"));
        QCOMPARE(valueText(*map, Sub1), QStringLiteral("0x77"));
        // Both sub-register rows show 0x77 because the simulated board has a single register 16,
        // whatever is selected.
        QCOMPARE(valueText(*map, Sub2), QStringLiteral("0x77"));

        // Changes made by others through the same object show the same way.
        QCOMPARE(comm->writeRegister(0, 0x33, false, true, 1), 0);
        QCOMPARE(valueText(*map, Plain), QStringLiteral("0x5a"));
        QCoreApplication::processEvents();
        QCOMPARE(valueText(*map, Plain), QStringLiteral("0x33"));
    }

    // Each sub-register read rewrites the select bits of the control register after its row was
    // read: at the end of the read-out the row shows what the chip holds.
    void controlRowShowsChipAfterReadOut()
    {
        auto map = makeMap();
        board->setReg(15, 0x40);
        map->readOnce();
        QCoreApplication::processEvents();
        // The selection keeps bit 6: 0x40 with sub-address 2 in bits 1:0 gives 0x42.
        QCOMPARE(int(board->reg(15)), 0x42); // 16-2 was selected last
        QCOMPARE(valueText(*map, Control), QStringLiteral("0x42"));
        QCOMPARE(registerTraffic(kit).last(), QStringLiteral("R15"));
        // Four reads of 15: its own row, the two selections and the final read.
        QCOMPARE(registerTraffic(kit).count(QStringLiteral("R15")), 4);
    }

    void failedReadKeepsRow()
    {
        auto map = makeMap();
        board->setReg(0, 0x5A);
        readOut(*map);
        SimFaults f;
        // Every transfer fails from here on.
        f.transferFailure = true;
        board->setFaults(f);
        QSignalSpy finished(map.get(), &RegisterMap::readOnceFinished);
        map->readOnce();
        QCoreApplication::processEvents();
        // readOnceFinished is still emitted once even when every read fails.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(valueText(*map, Plain), QStringLiteral("0x5a"));
    }

    void readOutSkippedWhileRunning()
    {
        QMutex mutex;
        auto map = makeMap(QStringLiteral("map.xml"), nullptr, &mutex);
        QSignalSpy finished(map.get(), &RegisterMap::readOnceFinished);
        // While another holder has the mutex, readOnce does nothing: no traffic and no finished
        // signal.
        mutex.lock();
        map->readOnce();
        mutex.unlock();
        QCOMPARE(finished.count(), 0);
        QVERIFY(registerTraffic(kit).isEmpty());
        // Once the mutex is free, the same call reads out normally.
        map->readOnce();
        QCOMPARE(finished.count(), 1);
    }

    void readOutWithOnlyUnusedBitsChangedWritesNothing()
    {
        auto map = makeMap();
        board->setReg(5, 0x80); // differs from the shown 0 only in the unused bit 7
        map->readOnce();
        QCoreApplication::processEvents();
        QCOMPARE(valueText(*map, UnusedTop), QStringLiteral("0x80"));
        // Only the read-out's own sub-register selections.
        QCOMPARE(writesOnly(registerTraffic(kit)), QStringList({"W15=01", "W15=02"}));
    }

    // ---- bit toggling ----

    void bitTogglePlain()
    {
        auto map = makeMap();
        board->setReg(0, 0x10);
        readOut(*map);
        RegisterTable *t = tableOf(*map);
        emit t->itemPressed(t->item(Plain, 8)); // bit 0
        // A plain bit write goes without verify.
        QCOMPARE(registerTraffic(kit), QStringList({"W0=11"}));
        // Pressing bit 0 flips it: 0x10 ^ 0x01 = 0x11.
        QCOMPARE(int(board->reg(0)), 0x11);
        QCOMPARE(t->item(Plain, 8)->text(), QStringLiteral("1"));
        QCOMPARE(valueText(*map, Plain), QStringLiteral("0x11"));
        // The queued updates that follow leave the value and the write list unchanged.
        QCoreApplication::processEvents();
        QCOMPARE(valueText(*map, Plain), QStringLiteral("0x11"));
        QVERIFY(writesOnly(registerTraffic(kit)) == QStringList({"W0=11"}));
    }

    void bitToggleSubRegister()
    {
        auto map = makeMap();
        board->setReg(16, 0x10);
        readOut(*map);
        RegisterTable *t = tableOf(*map);
        emit t->itemPressed(t->item(Sub2, 8));
        // Selection, the write, and a verify that selects again.
        QCOMPARE(registerTraffic(kit), QStringList({"R15", "W15=02", "W16=11", "W15=02", "R16"}));
        QCoreApplication::processEvents();
        QCOMPARE(valueText(*map, Sub2), QStringLiteral("0x11"));
    }

    void bitToggleFailedWriteReverts()
    {
        auto map = makeMap();
        board->setReg(0, 0x90); // bit 7 set as well
        readOut(*map);
        SimFaults f;
        f.transferFailure = true;
        board->setFaults(f);
        RegisterTable *t = tableOf(*map);
        emit t->itemPressed(t->item(Plain, 8));
        // After the failed write, the bit cell goes back to 0 and the value to 0x90.
        QCOMPARE(t->item(Plain, 8)->text(), QStringLiteral("0"));
        QCOMPARE(valueText(*map, Plain), QStringLiteral("0x90"));
        QCOMPARE(int(board->reg(0)), 0x90);
    }

    void pressWritesNothing_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        // Column 1 is bit 7, which is read-only in the Mixed row; column 3 is bit 5, which is not
        // used there.
        QTest::newRow("read-only bit") << int(Mixed) << 1;
        QTest::newRow("unused bit") << int(Mixed) << 3;
        QTest::newRow("address cell") << int(Plain) << 0;
        QTest::newRow("value cell") << int(Plain) << 9;
        QTest::newRow("all read-only row") << int(ReadOnly) << 8;
    }
    void pressWritesNothing()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        auto map = makeMap();
        RegisterTable *t = tableOf(*map);
        const QString before = t->item(row, column)->text();
        emit t->itemPressed(t->item(row, column));
        QCoreApplication::processEvents();
        QVERIFY(registerTraffic(kit).isEmpty());
        QCOMPARE(t->item(row, column)->text(), before);
    }

    // Only the left button toggles a bit: a right or middle click writes nothing.
    void onlyLeftButtonTogglesBit_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QStringList>("traffic");
        QTest::addColumn<QString>("shown");
        // A left click on bit 7 of 0x10 sets it, giving 0x90.
        QTest::newRow("left") << Qt::LeftButton << QStringList{"W0=90"} << "0x90";
        QTest::newRow("right") << Qt::RightButton << QStringList{} << "0x10";
        QTest::newRow("middle") << Qt::MiddleButton << QStringList{} << "0x10";
    }
    void onlyLeftButtonTogglesBit()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QStringList, traffic);
        QFETCH(QString, shown);
        auto map = makeMap();
        board->setReg(0, 0x10);
        map->show(); // reads out
        QVERIFY(QTest::qWaitForWindowExposed(map.get()));
        QCoreApplication::processEvents();
        kit.clearLog();
        RegisterTable *t = tableOf(*map);
        QTableWidgetItem *bit7 = t->item(Plain, 1);
        t->scrollToItem(bit7);
        const QPoint at = t->visualItemRect(bit7).center();
        QVERIFY(t->viewport()->rect().contains(at));
        // Real mouse events through the viewport, unlike the emitted itemPressed elsewhere, so the
        // button check is exercised.
        QTest::mousePress(t->viewport(), button, {}, at);
        QTest::mouseRelease(t->viewport(), button, {}, at);
        QCoreApplication::processEvents();
        QCOMPARE(registerTraffic(kit), traffic);
        QCOMPARE(valueText(*map, Plain), shown);
        QCOMPARE(bit7->text(), traffic.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
    }

    void baseToggleAfterBitToggleWritesNothing()
    {
        auto map = makeMap();
        board->setReg(0, 0x10);
        readOut(*map);
        RegisterTable *t = tableOf(*map);
        emit t->itemPressed(t->item(Plain, 8));
        QCoreApplication::processEvents();
        kit.clearLog();
        QAction *toggle = action(*map, QStringLiteral("&Toggle Value Hex/Dec"));
        toggle->trigger();
        QVERIFY(!t->hexView());
        // 0x11 shown in decimal is 17.
        QCOMPARE(valueText(*map, Plain), QStringLiteral("17"));
        toggle->trigger();
        QVERIFY(t->hexView());
        QCoreApplication::processEvents();
        // Redrawing the value cell in another base must not be taken as a typed value, so there is
        // no traffic.
        QVERIFY(registerTraffic(kit).isEmpty());
    }

    // ---- typed values ----

    void typedValue_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("traffic");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hex digits") << true << int(Plain) << "1F" << QStringList{"W0=1f"} << "0x1f";
        QTest::newRow("hex with prefix") << true << int(Plain) << "0x1F" << QStringList{"W0=1f"} << "0x1f";
        // 300 is 0x12c; only its low byte 0x2c, which is 44, is written.
        QTest::newRow("decimal low byte") << false << int(Plain) << "300" << QStringList{"W0=2c"} << "44";
        // 0x1ff keeps its low byte, 0xff.
        QTest::newRow("hex beyond a byte") << true << int(Plain) << "1ff" << QStringList{"W0=ff"} << "0xff";
        // In the Mixed row, bits 7 and 6 are read-only and bit 5 is unused, so ff becomes 0x1f. A
        // typed value is written without reading the register first.
        QTest::newRow("read-only and unused bits cleared")
            << true << int(Mixed) << "ff" << QStringList{"W1=1f"} << "0x1f";
        QTest::newRow("sub-register through its control")
            << true << int(Sub2) << "0x33" << QStringList{"R15", "W15=02", "W16=33", "W15=02", "R16"} << "0x33";
        // Text that does not parse writes nothing and brings back the shown value, 0x10, or 16 in
        // decimal.
        QTest::newRow("hex junk restores") << true << int(Plain) << "zz" << QStringList{} << "0x10";
        QTest::newRow("hex prefix only restores") << true << int(Plain) << "0x" << QStringList{} << "0x10";
        QTest::newRow("negative restores") << false << int(Plain) << "-1" << QStringList{} << "16";
        QTest::newRow("fraction restores") << false << int(Plain) << "1.5" << QStringList{} << "16";
        QTest::newRow("empty restores") << false << int(Plain) << "" << QStringList{} << "16";
    }
    void typedValue()
    {
        QFETCH(bool, hex);
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(QStringList, traffic);
        QFETCH(QString, shown);
        auto map = makeMap();
        board->setReg(0, 0x10);
        board->setReg(1, 0x00);
        readOut(*map);
        if (!hex)
            action(*map, QStringLiteral("&Toggle Value Hex/Dec"))->trigger();
        // Listens on the communication object, where other views would hear of the write.
        QSignalSpy others(comm.get(), SIGNAL(dataChanged(unsigned char, unsigned char, bool, unsigned char)));

        tableOf(*map)->item(row, 9)->setText(text); // as the editor commits it
        QCOMPARE(registerTraffic(kit), traffic);
        QCOMPARE(valueText(*map, row), shown);
        // Other views hear of a typed write.
        QCOMPARE(others.count(), traffic.isEmpty() ? 0 : 1);
        QCoreApplication::processEvents();
        // Handling the queued events afterwards adds no further writes.
        QCOMPARE(writesOnly(registerTraffic(kit)), writesOnly(traffic));
    }

    void typedValueShowsBitsOfWrite()
    {
        auto map = makeMap();
        RegisterTable *t = tableOf(*map);
        t->item(Plain, 9)->setText(QStringLiteral("a5"));
        // 0xa5 is 10100101, so bit 7 in column 1 is 1, bit 6 in column 2 is 0, and bit 0 in column
        // 8 is 1.
        QCOMPARE(t->item(Plain, 1)->text(), QStringLiteral("1"));
        QCOMPARE(t->item(Plain, 2)->text(), QStringLiteral("0"));
        QCOMPARE(t->item(Plain, 8)->text(), QStringLiteral("1"));
    }

    // The map was never read out, yet its first typed edit still writes exactly once.
    void firstTypedEditWritesOnce()
    {
        auto map = makeMap();
        tableOf(*map)->item(Plain, 9)->setText(QStringLiteral("0x12"));
        QCoreApplication::processEvents();
        QCOMPARE(writesOnly(registerTraffic(kit)), QStringList({"W0=12"}));
        QCOMPARE(int(board->reg(0)), 0x12);
    }

    void typedWriteFailureRestores()
    {
        auto map = makeMap();
        board->setReg(0, 0x10);
        readOut(*map);
        SimFaults f;
        f.transferFailure = true;
        board->setFaults(f);
        tableOf(*map)->item(Plain, 9)->setText(QStringLiteral("0x22"));
        QCOMPARE(valueText(*map, Plain), QStringLiteral("0x10"));
        // Column 4 is bit 4, which is set again once 0x10 is restored.
        QCOMPARE(tableOf(*map)->item(Plain, 4)->text(), QStringLiteral("1")); // bit 4
        QCOMPARE(int(board->reg(0)), 0x10);
    }

    void readOnlyRowCannotBeTyped()
    {
        auto map = makeMap();
        // Only a row with every bit read-only loses the editable flag; the partly read-only Mixed
        // row keeps it.
        QVERIFY(!(tableOf(*map)->item(ReadOnly, 9)->flags() & Qt::ItemIsEditable));
        QVERIFY(tableOf(*map)->item(Mixed, 9)->flags() & Qt::ItemIsEditable);
    }

    // ---- value dialog ----

    void valueDialog_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("traffic");
        QTest::newRow("all writable: write") << int(Plain) << 0x42 << QStringList{"W0=42"};
        // Bits 7:6 read-only: a modify under mask 0x3f of the register holding 0x80.
        QTest::newRow("read-only bits: modify") << int(Mixed) << 0xFF << QStringList{"R1", "W1=bf"};
        QTest::newRow("sub-register: verified write")
            << int(Sub1) << 0x42 << QStringList{"R15", "W15=01", "W16=42", "W15=01", "R16"};
    }
    void valueDialog()
    {
        QFETCH(int, row);
        QFETCH(int, value);
        QFETCH(QStringList, traffic);
        auto map = makeMap();
        board->setReg(0, 0x10);
        board->setReg(1, 0x80);
        readOut(*map);
        RegisterTable *t = tableOf(*map);
        bool accepted = false;
        // The dialog does not open inside the emit, which returns first; onModalDialog then finds
        // it while events run.
        emit t->itemDoubleClicked(t->item(row, 9));
        const bool opened = onModalDialog(
            [&](QInputDialog *d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Edit Register Value"));
                QCOMPARE(d->labelText(), QStringLiteral("Register value:"));
                QCOMPARE(d->parentWidget(), map.get());
                d->setIntValue(value);
                d->accept();
                accepted = true;
            },
            [&] { return accepted && !registerTraffic(kit).isEmpty(); });
        QVERIFY(opened);
        QCOMPARE(registerTraffic(kit), traffic);
    }

    void valueDialogStartsAtShownValue()
    {
        auto map = makeMap();
        board->setReg(0, 0x10);
        readOut(*map);
        RegisterTable *t = tableOf(*map);
        int startValue = -1;
        emit t->itemDoubleClicked(t->item(Plain, 9));
        QVERIFY(onModalDialog(
            [&](QInputDialog *d) {
                startValue = d->intValue();
                d->reject();
            },
            [&] { return startValue >= 0; }));
        // The dialog starts from the value shown in the row, 0x10; rejecting it writes nothing.
        QCOMPARE(startValue, 0x10);
        QCoreApplication::processEvents();
        QVERIFY(registerTraffic(kit).isEmpty());
    }

    void noValueDialog_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("editvalue absent") << "nodialog.xml" << int(Plain) << 9;
        QTest::newRow("all read-only") << "map.xml" << int(ReadOnly) << 9;
        QTest::newRow("not the value cell") << "map.xml" << int(Plain) << 8;
    }
    void noValueDialog()
    {
        QFETCH(QString, file);
        QFETCH(int, row);
        QFETCH(int, column);
        auto map = makeMap(file);
        RegisterTable *t = tableOf(*map);
        emit t->itemDoubleClicked(t->item(row, column));
        int rounds = 0;
        // Five rounds of events pass without any dialog opening.
        QVERIFY(!onModalDialog([](QInputDialog *d) { d->reject(); }, [&] { return ++rounds > 5; }));
        QVERIFY(registerTraffic(kit).isEmpty());
    }

    void mapDeletedWhileDialogOpen()
    {
        auto map = makeMap();
        map->show();
        QVERIFY(QTest::qWaitForWindowExposed(map.get()));
        kit.clearLog();
        RegisterTable *t = tableOf(*map);
        QPointer<RegisterMap> watch(map.get());
        // A real double click: the view is still handling it when the dialog would open.
        const QPoint at = t->visualItemRect(t->item(Plain, 9)).center();
        QTest::mousePress(t->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(onModalDialog(
            [&](QInputDialog *d) {
                d->setIntValue(0x55);
                // The dialog has the map as its parent, so destroying the map takes the dialog
                // with it.
                map.reset(); // the board goes away; the dialog goes with its map
            },
            [&] { return watch.isNull(); }));
        QCoreApplication::processEvents();
        // No write goes out for the value set in a dialog whose map is gone.
        QVERIFY(registerTraffic(kit).isEmpty());
    }

    // A comment or processing instruction between the registers is no row: nothing reads or
    // writes register 0 for it.
    void nodesBetweenRegistersMakeNoRow()
    {
        QVERIFY(testsupport::writeFile(
            dir.path(), QStringLiteral("comments.xml"),
            "<map><regs>\n  <!-- plain registers -->\n"
            "  <r address=\"5\"><bits><!-- bit 7 is fixed --><b no=\"7\" ro=\"1\"/></bits></r>\n"
            "  <?generator regtool 2?>\n  <r address=\"15\"/>\n  <!-- sub-registers of 16 -->\n"
            "  <r address=\"16-1\"><control><ctrlregister>15</ctrlregister><ctrlbits>0-1</ctrlbits></control></r>\n"
            "</regs></map>"));
        auto map = makeMap(QStringLiteral("comments.xml"));
        RegisterTable *t = tableOf(*map);
        // Only the three register elements become rows.
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(map->registerAddresses(), QList<unsigned char>({5, 15, 16}));
        map->readOnce();
        QCoreApplication::processEvents();
        QVERIFY(!registerTraffic(kit).contains(QStringLiteral("R0")));
        kit.clearLog();
        for (int row = 0; row < t->rowCount(); ++row)
            for (int c = RegisterTable::FirstBitColumn; c <= RegisterTable::LastBitColumn; ++c)
                emit t->itemPressed(t->item(row, c));
        for (const QString &op : registerTraffic(kit))
            QVERIFY2(!op.startsWith(QLatin1String("W0=")), qPrintable(op));
        // Row 5 has bit 7 read-only, so it gives seven writes, and row 15 gives eight.
        QCOMPARE(writesOnly(registerTraffic(kit)).size(), 7 + 8 + 8 * 3); // 16-1: select, write, select
    }

    // ---- writes for the register commands ----

    void writeAddressValue()
    {
        auto map = makeMap();
        board->setReg(1, 0x80);
        map->writeAddressValue(QStringLiteral("14"), 0xFF); // all read-only: passed over
        map->writeAddressValue(QStringLiteral("99"), 0xFF); // no such row
        QVERIFY(registerTraffic(kit).isEmpty());
        QVERIFY(map->hasAddress(QStringLiteral("16-2")));
        // Address text is compared exactly, so "16-02" does not match "16-2".
        QVERIFY(!map->hasAddress(QStringLiteral("16-02")));
        map->writeAddressValue(QStringLiteral("1"), 0x01);
        // Bits 7:6 of register 1 are read-only, so it is read first and the stored 0x80 is kept:
        // 0x80 | 0x01 = 0x81.
        QCOMPARE(registerTraffic(kit), QStringList({"R1", "W1=81"}));
        kit.clearLog();
        map->writeAddressValue(QStringLiteral("20-1"), 0x07); // no usable control: plain register
        // The sub-address is ignored and register 20 is written directly.
        QCOMPARE(registerTraffic(kit), QStringList({"W20=07"}));
    }

    // ---- window ----

    void superUserDock()
    {
        ModeSource modes;
        auto map = makeMap(QStringLiteral("map.xml"), &modes);
        auto docks = [&] { return map->findChildren<RegisterSettingsDock *>(); };
        // true creates the dock at the bottom, with no dock features.
        emit modes.modeChanged(true);
        QCOMPARE(docks().size(), 1);
        QPointer<RegisterSettingsDock> first = docks().first();
        QCOMPARE(first->windowTitle(), QStringLiteral("Register Commands"));
        QCOMPARE(first->features(), QDockWidget::NoDockWidgetFeatures);
        QCOMPARE(map->dockWidgetArea(first), Qt::BottomDockWidgetArea);
        // A second true replaces the dock instead of adding one: the first is deleted and a new
        // one is made.
        emit modes.modeChanged(true);
        QCOMPARE(docks().size(), 1);
        QVERIFY(first.isNull());
        emit modes.modeChanged(false);
        QCOMPARE(docks().size(), 0);
        // false with no dock present leaves nothing to remove.
        emit modes.modeChanged(false); // no dock: nothing to do
        QCOMPARE(docks().size(), 0);
    }

    void showReadsOut()
    {
        auto map = makeMap();
        QSignalSpy finished(map.get(), &RegisterMap::readOnceFinished);
        map->show();
        QCOMPARE(finished.count(), 1);
        // On show, the window's maximum width is fixed to the width the table needs.
        QCOMPARE(map->maximumWidth(), tableOf(*map)->requiredWidth());
        QVERIFY(registerTraffic(kit).contains(QStringLiteral("R0")));
    }

    void settings()
    {
        auto map = makeMap();
        map->show();
        map->resize(420, 380);
        // Saves the window settings and hides the window.
        map->saveAndClose();
        QVERIFY(!map->isVisible());
        // Reads the same organization and application settings that the map writes.
        QSettings s(QStringLiteral("vantorix"), QStringLiteral("XNE GUI"));
        s.beginGroup(QStringLiteral("RegMap_Window"));
        QCOMPARE(s.value(QStringLiteral("size")).toSize(), QSize(420, 380));
        QVERIFY(!s.value(QStringLiteral("geometry")).toByteArray().isEmpty());
        QCOMPARE(s.value(QStringLiteral("visible")).toBool(), true);
        // The saved geometry decides; the size counts where there is none.
        s.setValue(QStringLiteral("size"), QSize(333, 444));
        s.endGroup();
        s.sync();
        // When a saved geometry is present, it wins over the saved size.
        map->restoreWindowSettings();
        QCOMPARE(map->size(), QSize(420, 380));
        s.remove(QStringLiteral("RegMap_Window/geometry"));
        s.sync();
        // Without a geometry, the saved size is used.
        map->restoreWindowSettings();
        QCOMPARE(map->size(), QSize(333, 444));
    }

    void stayOnTopKeepsPosition()
    {
        auto map = makeMap();
        map->show();
        map->move(120, 90);
        const QPoint before = map->pos();
        QAction *onTop = action(*map, QStringLiteral("&Stay On Top"));
        // Changing window flags hides a Qt widget, so the map must be visible again afterwards and
        // in the same place.
        onTop->trigger();
        QVERIFY(map->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(map->isVisible());
        QCOMPARE(map->pos(), before);
        onTop->trigger();
        QVERIFY(!(map->windowFlags() & Qt::WindowStaysOnTopHint));
        // Clearing the flag still leaves the map a top-level window.
        QVERIFY(map->isWindow());
        QCOMPARE(map->pos(), before);
    }
};

QTEST_MAIN(TestRegisterMap)
#include "tst_registermap.moc"
