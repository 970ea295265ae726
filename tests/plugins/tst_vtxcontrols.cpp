/*
 * Exercises the form controls bound to register fields: check boxes, radio buttons, combo boxes
 * and group boxes. VTXBinding::bindTable attaches each named widget to a field of a recording
 * communication stub. Each test then either emits the stub's dataChanged signal and checks widget
 * state, or acts on a widget as a user would and compares the stub's call log with expected
 * strings. The echo tests let the stub apply a modify through a read-only mask and emit the merged
 * value back. init builds a fresh page, stub and binding before every test, and cleanup deletes
 * them afterwards.
 */
#include "ui_bindingform.h"
#include "vtxbinding.h"
#include "vtxcheckbox.h"
#include "vtxcombobox.h"
#include "vtxcommunication.h"
#include "vtxgroupbox.h"
#include "vtxradiobutton.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Records every register call; a modify keeps the bits the test made read-only and emits
// dataChanged with the merged value, as the board would answer the read-back.
class RecordingComm : public VTXCommunication
{
public:
    // One formatted string per register call, compared whole against the expected lists. Calls are
    // logged before the failure check, so a failed write still appears.
    QStringList calls;
    // Simulated register contents indexed by register number. Only modifyRegister changes them,
    // and they start at zero unless a test sets them.
    uchar regs[256] = {};
    // Per-register mask of bits a modify cannot change, so the read-back can differ from what the
    // control asked for.
    uchar readOnly[256] = {};
    int result = 0; // non-zero: every write fails and emits nothing

    // Two lowercase hex digits, because QString::number in base 16 gives lowercase: 0xC0 gives
    // "c0" and 0x1 gives "01".
    static QString hex(uint v) { return QString::number(v, 16).rightJustified(2, QLatin1Char('0')); }

    int modifyRegister(uchar reg, uchar mask, uchar value, bool verify, bool doEmit, uchar trcLevel) override
    {
        calls << QStringLiteral("modify(%1,%2,%3,%4,%5,%6)")
                     .arg(hex(reg), hex(mask), hex(value))
                     .arg(int(verify))
                     .arg(int(doEmit))
                     .arg(int(trcLevel));
        if (result)
            return result;
        // Worked example: mask 0x40 with readOnly 0x40 leaves writable 0, so register 1 keeps its
        // old value and the echo tells the control the tick did not stick.
        const uchar writable = uchar(mask & ~readOnly[reg]);
        regs[reg] = uchar((writable & value) | (~writable & regs[reg]));
        // The echo goes out as a plain change (sub-address 0, not a sub-register) carrying the
        // whole merged register byte.
        if (doEmit)
            emit dataChanged(reg, 0, false, regs[reg]);
        return 0;
    }
    // Keeps no sub-register state, so its echo carries only mask & value.
    int modifySubRegister(uchar reg, uchar mask, uchar value, uchar subAddress, bool verify, bool doEmit,
                          uchar trcLevel) override
    {
        calls << QStringLiteral("modifySub(%1,%2,%3,%4,%5,%6,%7)")
                     .arg(hex(reg), hex(mask), hex(value), hex(subAddress))
                     .arg(int(verify))
                     .arg(int(doEmit))
                     .arg(int(trcLevel));
        if (result)
            return result;
        if (doEmit)
            emit dataChanged(reg, subAddress, true, uchar(mask & value));
        return 0;
    }
    // Logged so the write test can check that the preselect comes before every sub-register
    // modify.
    void setSubRegisterControl(ushort controlRegister, uchar controlMask) override
    {
        calls << QStringLiteral("preselect(%1,%2)").arg(hex(controlRegister), hex(controlMask));
    }
    // The remaining access methods only log and succeed; no test here expects any of them to
    // appear.
    int writeRegister(uchar reg, uchar, bool, bool, uchar) override
    {
        calls << QStringLiteral("write(%1)").arg(hex(reg));
        return 0;
    }
    int writeSubRegister(uchar reg, uchar, uchar, bool, bool, uchar) override
    {
        calls << QStringLiteral("writeSub(%1)").arg(hex(reg));
        return 0;
    }
    int readRegister(uchar reg, uchar *, bool, uchar) override
    {
        calls << QStringLiteral("read(%1)").arg(hex(reg));
        return 0;
    }
    int readSubRegister(uchar reg, uchar *, uchar, bool, uchar) override
    {
        calls << QStringLiteral("readSub(%1)").arg(hex(reg));
        return 0;
    }

    // The rest of the interface is stubbed to do nothing and report success.
    void setConnectionProperties(const HidConnectionProperties *) override {}
    int readByte(uchar, uchar *) override { return 0; }
    int writeByte(uchar, uchar) override { return 0; }
    int transferReport(QString, QString *) override { return 0; }
    int openDevice() override { return 0; }
    void closeDevice() override {}
};

// One dataChanged emission in a display_data row: register, sub-address, whether it is a
// sub-register change, and value.
struct Change
{
    uchar reg;
    uchar subreg;
    bool isSubreg;
    uchar value;
};

} // namespace

// Lets QTest::addColumn and QFETCH carry QList<Change> through the data rows.
Q_DECLARE_METATYPE(QList<Change>)

class TestVtxControls : public QObject
{
    Q_OBJECT

private:
    // The form's binding table, as the plugins' tabs write theirs.
    static QList<VTXBinding> bindings()
    {
        // Item texts for the two combo boxes. short_cb gets only three items for a two-bit field,
        // so field value 3 has no item.
        const QStringList four{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        const QStringList three{QStringLiteral("off"), QStringLiteral("scan"), QStringLiteral("on/off")};
        // Rows give name, register and mask, then shift, inverted flag and item list. For example,
        // field_cb reads register 4, mask 0x03, shift 6, which places the field at bits 0xC0.
        QList<VTXBinding> table{
            {"check_cb", 1, 0x40},
            {"inverted_cb", 1, 0x40, 0, true},
            {"plain_rb", 1, 0x01},
            {"inverted_rb", 1, 0x01, 0, true},
            {"field_cb", 4, 0x03, 6, false, four},
            {"short_cb", 0, 0x03, 4, false, three},
            {"status_gb", 14, 0xC0},
            {"statusInv_gb", 14, 0xC0, 0, true},
            {"sub_cb", 9, 0x01},
        };
        // These lines address rows by position: 6 and 7 are the group boxes and 8 is sub_cb.
        // Reordering the table above would move these settings onto other controls.
        table[6].onStyle = table[7].onStyle = QStringLiteral("background-color: green");
        table[6].offStyle = table[7].offStyle = QStringLiteral("background-color: red");
        table[8].isSubreg = true;
        table[8].subreg = 2;
        table[8].preselectReg = 0x20;
        table[8].preselectMask = 0x0F;
        table[8].verify = false; // the sub-register path writes with 1, 1, 1 whatever these hold
        table[8].doEmit = false;
        table[8].trcLevel = 0;
        return table;
    }

    // Renders a widget's state as text: buttons as checked or unchecked, combos as their current
    // index, group boxes as their style sheet. It returns "missing" when nothing matches, so a
    // wrong name fails with a readable comparison.
    QString stateOf(const QString &name) const
    {
        QWidget *w = page->findChild<QWidget *>(name);
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            return b->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
        if (auto *c = qobject_cast<QComboBox *>(w))
            return QString::number(c->currentIndex());
        if (auto *g = qobject_cast<QGroupBox *>(w))
            return g->styleSheet();
        return QStringLiteral("missing");
    }

    // Casts to each concrete control type so the VTXControl base is reached through the right
    // class. It returns nullptr for any other widget.
    VTXControl *control(const QString &name) const
    {
        QWidget *w = page->findChild<QWidget *>(name);
        if (auto *c = qobject_cast<VTXCheckBox *>(w))
            return c;
        if (auto *c = qobject_cast<VTXRadioButton *>(w))
            return c;
        if (auto *c = qobject_cast<VTXComboBox *>(w))
            return c;
        if (auto *c = qobject_cast<VTXGroupBox *>(w))
            return c;
        return nullptr;
    }

    // "click", or "index N", or "clear", done to a control as the user would.
    void act(const QString &name, const QString &action)
    {
        QWidget *w = page->findChild<QWidget *>(name);
        // Steps separated by ';' run in order; "click;click" ticks and then unticks.
        for (const QString &step : action.split(QLatin1Char(';'))) {
            if (step == QLatin1String("click"))
                qobject_cast<QAbstractButton *>(w)->click();
            else if (step.startsWith(QLatin1String("index ")))
                qobject_cast<QComboBox *>(w)->setCurrentIndex(step.mid(6).toInt());
            else if (step == QLatin1String("clear"))
                qobject_cast<QComboBox *>(w)->clear();
            else
                QFAIL(qPrintable(QStringLiteral("unknown action ") + step));
        }
    }

    // Owns the form widgets. The stub is owned separately through comm.
    QWidget *page = nullptr;
    Ui_BindingForm ui;
    RecordingComm *comm = nullptr;

private slots:
    void init()
    {
        // A fresh page and stub per test keep call logs and register state from leaking between
        // tests.
        page = new QWidget;
        ui.setupUi(page);
        comm = new RecordingComm;
        // bindTable returns true only when every row found its control; the binding test sees
        // false when a row names none.
        QVERIFY(VTXBinding::bindTable(page, comm, bindings()));
    }

    void cleanup()
    {
        // The page goes first, so no bound control outlives the stub it points to.
        delete page;
        delete comm;
    }

    // Checks that binding copies each row into its control, fills the combo boxes from their item
    // lists and sends nothing to the stub.
    void binding()
    {
        // Filling the combo boxes and connecting wrote nothing.
        QVERIFY(comm->calls.isEmpty());
        QCOMPARE(ui.field_cb->count(), 4);
        QCOMPARE(ui.field_cb->currentIndex(), 0);
        QCOMPARE(ui.short_cb->itemText(2), QStringLiteral("on/off"));
        VTXControl *field = ui.field_cb;
        QCOMPARE(field->reg, uchar(4));
        QCOMPARE(field->shift, uchar(6));
        QCOMPARE(field->comm, static_cast<VTXCommunication *>(comm));
        QVERIFY(field->active);
        QCOMPARE(static_cast<VTXControl *>(ui.status_gb)->comm, static_cast<VTXCommunication *>(comm));
        QCOMPARE(ui.status_gb->onStyle, QStringLiteral("background-color: green"));

        // The widgets' own repaint calls are not hidden by the register update.
        ui.check_cb->update();
        ui.field_cb->update(QRect(0, 0, 1, 1));

        // A row that names no register-bound control is reported; the others are still bound.
        auto *extra = new VTXCheckBox(page);
        extra->setObjectName(QStringLiteral("extra_cb"));
        // ignoreMessage must be registered before the call that logs the warning.
        QTest::ignoreMessage(QtWarningMsg, "VTXBinding: no register-bound control \"typo_cb\" in the form");
        QTest::ignoreMessage(QtWarningMsg, "VTXBinding: no register-bound control \"radios_gb\" in the form");
        QVERIFY(!VTXBinding::bindTable(page, comm, {{"typo_cb", 2, 1}, {"radios_gb", 2, 1}, {"extra_cb", 2, 0x10}}));
        QVERIFY(static_cast<VTXControl *>(extra)->active);
        // extra_cb was bound to register 2 with mask 0x10, so this value ticks it, proving the
        // good row was bound despite the bad ones.
        emit comm->dataChanged(2, 0, false, 0x10);
        QVERIFY(extra->isChecked());
    }

    // The reg and mask fields are set by hand without bindTable. The update is ignored and the
    // click never reaches the stub.
    void unboundControl()
    {
        // A control nobody bound neither follows a register nor writes.
        VTXCheckBox box;
        VTXControl *c = &box;
        c->reg = 1;
        c->mask = 0x40;
        c->update(1, 0, false, 0x40);
        QVERIFY(!box.isChecked());
        box.click();
        QVERIFY(comm->calls.isEmpty());
    }

    void display_data()
    {
        QTest::addColumn<QList<Change>>("changes");
        QTest::addColumn<QStringList>("expected"); // "name=state"

        // 0x41 & 0x40 is set, so check_cb ticks; a later 0x3F clears bit 6 and unticks it.
        QTest::newRow("check 0x41") << QList<Change>{{1, 0, false, 0x41}} << QStringList{"check_cb=checked"};
        QTest::newRow("check 0x3F") << QList<Change>{{1, 0, false, 0x41}, {1, 0, false, 0x3F}}
                                    << QStringList{"check_cb=unchecked"};
        QTest::newRow("other register") << QList<Change>{{1, 0, false, 0x41}, {2, 0, false, 0x00}}
                                        << QStringList{"check_cb=checked"};
        // A plain control still follows its register when the change is flagged as a sub-register
        // change. 0x40 ticks check_cb and unticks inverted_cb.
        QTest::newRow("plain control, sub-register change")
            << QList<Change>{{1, 5, true, 0x40}} << QStringList{"check_cb=checked", "inverted_cb=unchecked"};
        // With bit 6 clear, the inverted check box shows checked.
        QTest::newRow("inverted check") << QList<Change>{{1, 0, false, 0x00}}
                                        << QStringList{"check_cb=unchecked", "inverted_cb=checked"};
        QTest::newRow("radio pair 1") << QList<Change>{{1, 0, false, 0x01}}
                                      << QStringList{"plain_rb=checked", "inverted_rb=unchecked"};
        // 0xFE clears bit 0, so the radio pair swaps and inverted_rb becomes checked.
        QTest::newRow("radio pair 1 then 0") << QList<Change>{{1, 0, false, 0x01}, {1, 0, false, 0xFE}}
                                             << QStringList{"plain_rb=unchecked", "inverted_rb=checked"};
        // Index is (value >> 6) & 0x03: 0x80 gives 2 and 0xFF gives 3.
        QTest::newRow("combo shift 6, 0x80") << QList<Change>{{4, 0, false, 0x80}} << QStringList{"field_cb=2"};
        QTest::newRow("combo shift 6, 0xFF") << QList<Change>{{4, 0, false, 0xFF}} << QStringList{"field_cb=3"};
        // 0x3F has no bits at 0xC0, so the index falls back to 0.
        QTest::newRow("combo other bits") << QList<Change>{{4, 0, false, 0x80}, {4, 0, false, 0x3F}}
                                          << QStringList{"field_cb=0"};
        // (0x30 >> 4) & 0x03 is 3, beyond the three items, so the combo ends with no current item
        // (-1).
        QTest::newRow("combo beyond its items") << QList<Change>{{0, 0, false, 0x30}} << QStringList{"short_cb=-1"};
        // 0x80 & 0xC0 is non-zero, so status_gb takes the on style and its inverted twin takes the
        // off style; 0x3F selects the opposite pair.
        QTest::newRow("group box on")
            << QList<Change>{{14, 0, false, 0x80}}
            << QStringList{"status_gb=background-color: green", "statusInv_gb=background-color: red"};
        QTest::newRow("group box off")
            << QList<Change>{{14, 0, false, 0x3F}}
            << QStringList{"status_gb=background-color: red", "statusInv_gb=background-color: green"};
        // sub_cb follows only sub-register changes of register 9 at sub-address 2. Another
        // sub-address or a plain change of register 9 leaves it unchecked.
        QTest::newRow("sub-register match") << QList<Change>{{9, 2, true, 0x01}} << QStringList{"sub_cb=checked"};
        QTest::newRow("other sub-register") << QList<Change>{{9, 3, true, 0x01}} << QStringList{"sub_cb=unchecked"};
        QTest::newRow("plain change of a sub-register's register")
            << QList<Change>{{9, 2, false, 0x01}} << QStringList{"sub_cb=unchecked"};
    }

    void display()
    {
        QFETCH(QList<Change>, changes);
        QFETCH(QStringList, expected);
        for (const Change &c : changes)
            emit comm->dataChanged(c.reg, c.subreg, c.isSubreg, c.value);
        for (const QString &e : expected) {
            const QString name = e.section(QLatin1Char('='), 0, 0);
            // Comparing "name=state" strings puts the control's name into any failure message.
            QCOMPARE(name + QLatin1Char('=') + stateOf(name), e);
        }
        // Following a register never writes it back.
        QCOMPARE(comm->calls, QStringList());
    }

    void updateEmitsClicked()
    {
        // Every other receiver of clicked follows the register as if the user had clicked,
        // even when the state does not change.
        QSignalSpy clicked(ui.check_cb, &QAbstractButton::clicked);
        QSignalSpy toggled(ui.check_cb, &QAbstractButton::toggled);
        // 0x40 sets bit 6, so clicked and toggled both fire. 0x41 leaves the state unchanged, so
        // only clicked fires again, giving counts 2 and 1.
        emit comm->dataChanged(1, 0, false, 0x40);
        emit comm->dataChanged(1, 0, false, 0x41);
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked.at(1).at(0).toBool(), true);
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(comm->calls, QStringList());
    }

    void write_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("flags"); // -1: the binding's; else verify, doEmit and trcLevel all set to it
        QTest::addColumn<QStringList>("calls");

        // Rows that leave flags at -1 write with the binding's verify, doEmit and trcLevel, logged
        // here as 1,1,1.
        QTest::newRow("check tick") << "check_cb" << "click" << -1 << QStringList{"modify(01,40,40,1,1,1)"};
        QTest::newRow("check untick") << "check_cb" << "click;click" << -1
                                      << QStringList{"modify(01,40,40,1,1,1)", "modify(01,40,00,1,1,1)"};
        QTest::newRow("check own flags") << "check_cb" << "click" << 0 << QStringList{"modify(01,40,40,0,0,0)"};
        // Ticking an inverted box clears the bit, so the value written is 00.
        QTest::newRow("inverted check tick") << "inverted_cb" << "click" << -1
                                             << QStringList{"modify(01,40,00,1,1,1)"};
        QTest::newRow("radio") << "plain_rb" << "click" << -1 << QStringList{"modify(01,01,01,1,1,1)"};
        // A radio button writes 1,1,1 even after its own flags were set to 0.
        QTest::newRow("radio ignores its flags") << "plain_rb" << "click" << 0
                                                 << QStringList{"modify(01,01,01,1,1,1)"};
        QTest::newRow("inverted radio") << "inverted_rb" << "click" << -1 << QStringList{"modify(01,01,00,1,1,1)"};
        // Index 3 shifted by 6 gives value 0xC0 under mask 0x03 << 6 = 0xC0; index 1 would give
        // 0x40.
        QTest::newRow("combo index 3, shift 6") << "field_cb" << "index 3" << -1
                                                << QStringList{"modify(04,c0,c0,1,1,1)"};
        QTest::newRow("combo own flags") << "field_cb" << "index 1" << 0 << QStringList{"modify(04,c0,40,0,0,0)"};
        // Clearing leaves the combo at index -1, and nothing is written.
        QTest::newRow("combo cleared") << "field_cb" << "clear" << -1 << QStringList();
        QTest::newRow("sub-register, preselect before every write")
            << "sub_cb" << "click;click" << 0
            << QStringList{"preselect(20,0f)", "modifySub(09,01,01,02,1,1,1)", "preselect(20,0f)",
                           "modifySub(09,01,00,02,1,1,1)"};
    }

    void write()
    {
        QFETCH(QString, name);
        QFETCH(QString, action);
        QFETCH(int, flags);
        QFETCH(QStringList, calls);
        VTXControl *c = control(name);
        QVERIFY(c);
        // Flags of -1 keep the binding's values; otherwise all three flags take the given number.
        if (flags >= 0) {
            c->verify = flags;
            c->doEmit = flags;
            c->trcLevel = uchar(flags);
        }
        act(name, action);
        QCOMPARE(comm->calls, calls);
        QVERIFY(c->active);
    }

    // With its comm pointer cleared, a control neither writes nor needs the stub.
    void noCommNoWrite()
    {
        static_cast<VTXControl *>(ui.check_cb)->comm = nullptr;
        static_cast<VTXControl *>(ui.field_cb)->comm = nullptr;
        act(QStringLiteral("check_cb"), QStringLiteral("click"));
        act(QStringLiteral("field_cb"), QStringLiteral("index 2"));
        QCOMPARE(comm->calls, QStringList());
    }

    void echo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("readOnly"); // bits the board keeps, so the echo differs from the user's choice
        QTest::addColumn<QStringList>("expected");

        // The writer keeps the user's choice; the other control of the register follows the echo.
        QTest::newRow("check box") << "check_cb" << "click" << 1 << 0x00 << 0x40
                                   << QStringList{"check_cb=checked", "inverted_cb=checked"};
        QTest::newRow("check box, write sticks") << "check_cb" << "click" << 1 << 0x00 << 0x00
                                                 << QStringList{"check_cb=checked", "inverted_cb=unchecked"};
        // Register 1 starts at 0x01. Clicking inverted_rb writes 0 to bit 0, and the echo 0x00
        // unchecks plain_rb.
        QTest::newRow("radio button") << "inverted_rb" << "click" << 1 << 0x01 << 0x00
                                      << QStringList{"inverted_rb=checked", "plain_rb=unchecked"};
        // Bits 0xC0 of register 4 are read-only, so the echo reads as index 0, but field_cb stays
        // at the user's 3.
        QTest::newRow("combo box") << "field_cb" << "index 3" << 4 << 0x00 << 0xC0 << QStringList{"field_cb=3"};
    }

    void echo()
    {
        QFETCH(QString, name);
        QFETCH(QString, action);
        QFETCH(int, reg);
        QFETCH(int, start);
        QFETCH(int, readOnly);
        QFETCH(QStringList, expected);
        comm->regs[reg] = uchar(start);
        comm->readOnly[reg] = uchar(readOnly);

        // Combo boxes have no clicked signal, so this spy exists only for buttons.
        std::unique_ptr<QSignalSpy> ownClicks;
        if (auto *button = page->findChild<QAbstractButton *>(name))
            ownClicks = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
        // qOverload picks the four-argument dataChanged signal for the spy.
        QSignalSpy changes(comm, qOverload<uchar, uchar, bool, uchar>(&VTXCommunication::dataChanged));
        act(name, action);
        QCOMPARE(changes.count(), 1);    // the echo came
        QCOMPARE(comm->calls.size(), 1); // and nobody wrote again
        for (const QString &e : expected) {
            const QString n = e.section(QLatin1Char('='), 0, 0);
            QCOMPARE(n + QLatin1Char('=') + stateOf(n), e);
        }
        if (ownClicks)
            QCOMPARE(ownClicks->count(), 1); // the user's click only: the echo did not reach the writer
    }

    void failedWriteKeepsUserChoice()
    {
        // A non-zero result makes the stub log the modify and return without emitting any echo.
        comm->result = VTXCommunication::WriteError;
        ui.check_cb->click();
        QVERIFY(ui.check_cb->isChecked());
        QCOMPARE(comm->calls.size(), 1);
        // The control follows the register again after the failed write.
        emit comm->dataChanged(1, 0, false, 0x00);
        QVERIFY(!ui.check_cb->isChecked());
        QCOMPARE(comm->calls.size(), 1);
    }
};

QTEST_MAIN(TestVtxControls)
#include "tst_vtxcontrols.moc"
