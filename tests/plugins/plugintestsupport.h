#pragma once

#include "boardcommand.h"
#include "clock.h"
#include "receivertab.h"
#include "simkit/simboards.h"
#include "simkit/simkit.h"
#include "usbhidcommunication.h"
#include "vtxcontrol.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

// The plugin's communication object as the root object sets it up for a chip's board: the
// boards do not number their reports and take them on the interrupt pipes.
inline USBHIDCommunication *pluginComm(platform::SimChip chip = platform::SimChip::QM583)
{
    const int productId = platform::simKitProductId(chip);
    auto *c = new USBHIDCommunication(productId);
    configureBoardConnection(c, platform::simBoardVendorId(), quint16(productId));
    return c;
}

// Time for a receiver tab and its ticker: sleeps of the GUI thread pass at once and move the time
// on; the ticker's sleeps wait until the test (or a GUI sleep) moves the time past their end, or
// until the thread is asked to stop.
class TickClock : public platform::Clock
{
public:
    int64_t nowUs() override
    {
        std::lock_guard<std::mutex> lock(m);
        return now;
    }
    void sleepUs(int64_t us) override
    {
        if (us <= 0)
            return;
        std::unique_lock<std::mutex> lock(m);
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            now += us;
            guiSlept += us;
            cv.notify_all();
            return;
        }
        const int64_t end = now + us;
        sleeperEnd = end;
        cv.notify_all();
        while (now < end && !QThread::currentThread()->isInterruptionRequested())
            cv.wait_for(lock, std::chrono::milliseconds(1));
        sleeperEnd = -1;
    }
    void advanceMs(int64_t ms)
    {
        std::lock_guard<std::mutex> lock(m);
        now += ms * 1000;
        cv.notify_all();
    }
    // The end of the sleep the ticker is in, -1 when it is not sleeping.
    int64_t sleeper()
    {
        std::lock_guard<std::mutex> lock(m);
        return sleeperEnd;
    }
    // Waits until the ticker is in a sleep that ends after `afterUs` and gives that end. Passing
    // the time an advance reached waits until the ticker has woken from it and slept again.
    int64_t waitForSleep(int64_t afterUs)
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return sleeperEnd > afterUs; });
        return sleeperEnd;
    }
    int64_t guiSleptMs()
    {
        std::lock_guard<std::mutex> lock(m);
        return guiSlept / 1000;
    }

private:
    std::mutex m;
    std::condition_variable cv;
    int64_t now = 0;
    int64_t guiSlept = 0;
    int64_t sleeperEnd = -1;
};

// A chip's receiver board with register reads and queries that a test can silence.
class MutableReceiver : public platform::SimReceiverBoard
{
public:
    explicit MutableReceiver(platform::SimChip chip)
        : SimReceiverBoard(chip)
    {
    }
    std::set<uint8_t> mutedReads;     // registers whose read gets no answer
    std::set<uint8_t> mutedCommands;  // command bytes that get no answer
    std::map<uint8_t, int> mutedOnce; // registers whose next n reads get no answer

protected:
    void handleReport(const uint8_t *payload) override
    {
        if (payload[0] == 0x02 && mutedReads.count(payload[1]))
            return;
        if (payload[0] == 0x02 && mutedOnce[payload[1]] > 0) {
            --mutedOnce[payload[1]];
            return;
        }
        if (mutedCommands.count(payload[0]))
            return;
        SimReceiverBoard::handleReport(payload);
    }
};

struct Write
{
    int reg;
    int value;
};

// Register writes (01 rr vv) in the kit's log, of one register or of all (reg -1).
inline std::vector<Write> registerWrites(const platform::SimKit &kit, int reg = -1)
{
    std::vector<Write> out;
    for (const platform::SimLogEntry &e : kit.log())
        if (e.pipe == platform::SimLogEntry::InterruptOut && e.data.size() > 3 && e.data[1] == 0x01
            && (reg < 0 || e.data[2] == reg))
            out.push_back({e.data[2], e.data[3]});
    return out;
}

// Register reads (02 rr) of one register in the kit's log.
inline int registerReads(const platform::SimKit &kit, int reg)
{
    int n = 0;
    for (const platform::SimLogEntry &e : kit.log())
        n += e.pipe == platform::SimLogEntry::InterruptOut && e.data.size() > 2 && e.data[1] == 0x02 && e.data[2] == reg;
    return n;
}

// Board commands in the kit's log (everything but register traffic), as hex of bytes 1 and 2.
inline QStringList boardCommands(const platform::SimKit &kit)
{
    QStringList out;
    for (const platform::SimLogEntry &e : kit.log())
        if (e.pipe == platform::SimLogEntry::InterruptOut && e.data.size() > 2 && e.data[1] != 0x01 && e.data[1] != 0x02)
            out << QString::asprintf("%02x%02x", e.data[1], e.data[2]);
    return out;
}

// The items of a combo box, index 0 first.
inline QStringList itemsOf(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A widget of a receiver form: its class, its parent's name, its text (a button's or label's
// text, a group box's title) and the geometry the form fixes (empty: the form's own choice).
struct ExpectedWidget
{
    const char *name;
    const char *cls;
    const char *parent;
    const char *text;
    QRect geometry;
};

// The widgets that the fixed-position receiver forms (QM583, QM582) have alike.
inline QList<ExpectedWidget> fixedFormWidgets()
{
    return {
        {"groupBox", "QGroupBox", "ReceiverTab", "Channel Enable", {10, 50, 251, 91}},
        {"enableChannel1_cb", "VTXCheckBox", "groupBox", "enable channel 1 (x)", {}},
        {"enableChannel2_cb", "VTXCheckBox", "groupBox", "enable channel 2 (y)", {}},
        {"enableChannel3_cb", "VTXCheckBox", "groupBox", "enable channel 3 (z)", {}},
        {"groupBox_2", "QGroupBox", "ReceiverTab", "Low Power Mode", {10, 160, 251, 101}},
        {"lowPowerMode_cb", "VTXComboBox", "groupBox_2", "", {}},
        {"lowPowerModeOffTime_cb", "VTXComboBox", "groupBox_2", "", {}},
        {"groupBox_3", "QGroupBox", "ReceiverTab", "Clock Generator", {10, 280, 251, 91}},
        {"crystalOscillator_rb", "VTXRadioButton", "groupBox_3", "crystal oscillator", {}},
        {"rcOscillator_rb", "VTXRadioButton", "groupBox_3", "RC oscillator", {}},
        {"calibrateRcOscillator_gb", "VTXGroupBox", "ReceiverTab", "Calibrate RC Oscillator", {10, 390, 251, 71}},
        {"calibrate_pb", "QPushButton", "calibrateRcOscillator_gb", "calibrate", {}},
        {"groupBox_5", "QGroupBox", "ReceiverTab", "Antenna Damper", {10, 480, 251, 91}},
        {"enableAntennaDamper_cb", "VTXCheckBox", "groupBox_5", "enable antenna damper", {}},
        {"antennaDamper_cb", "VTXComboBox", "groupBox_5", "", {}},
        {"groupBox_8", "QGroupBox", "ReceiverTab", "Envelop Detector Time Constant", {280, 50, 171, 91}},
        {"label_4", "QLabel", "groupBox_8", "Symbol Rate", {}},
        {"envelopDetectorTimeConstant_cb", "VTXComboBox", "groupBox_8", "", {}},
        {"groupBox_9", "QGroupBox", "ReceiverTab", "Data Slicer", {280, 150, 171, 131}},
        {"enableDataSlicer_cb", "VTXCheckBox", "groupBox_9", "hard threshold enable", {}},
        {"dataSlices_cb", "VTXComboBox", "groupBox_9", "", {}},
        {"label_5", "QLabel", "groupBox_9", "Minimum Preamble Length", {}},
        {"reduceDataSlicer_cb", "VTXCheckBox", "groupBox_9", "hard threshold reduction", {}},
        {"groupBox_10", "QGroupBox", "ReceiverTab", "Comparator Hysteresis", {280, 290, 171, 121}},
        {"comparatorHysteresis_cb", "VTXComboBox", "groupBox_10", "", {}},
        {"positiveHysteresisOnly_rb", "VTXRadioButton", "groupBox_10", "positive hysteresis only", {}},
        {"posNegHysteresis_rb", "VTXRadioButton", "groupBox_10", "pos && neg hysteresis", {}},
        {"groupBox_6", "QGroupBox", "ReceiverTab", "Gain Reduction", {280, 420, 171, 71}},
        {"gainReduction_cb", "QComboBox", "groupBox_6", "", {}},
        {"groupBox_7", "QGroupBox", "ReceiverTab", "Frequency Detection Tolerance", {280, 500, 171, 71}},
        {"frequencyDetectionTolerance_cb", "VTXComboBox", "groupBox_7", "", {}},
        {"agcOnlyOnCarrierBurst_cb", "VTXCheckBox", "groupBox_18", "AGC only on carrier burst", {}},
        {"agcUpDown_cb", "VTXCheckBox", "groupBox_18", "AGC UP-DOWN", {}},
        {"enableCorrelator_cb", "VTXCheckBox", "groupBox_11", "enable correlator", {}},
        {"correlatorSinglePattern_rb", "VTXRadioButton", "correlatorPattern_gb", "single pattern", {}},
        {"correlatorDoublePattern_rb", "VTXRadioButton", "correlatorPattern_gb", "double pattern", {}},
        {"groupBox_17", "QGroupBox", "ReceiverTab", "Wakeup Pattern (Manchester)", {470, 480, 231, 91}},
        {"wakeupPattern2h_cb", "QComboBox", "groupBox_17", "", {120, 30, 41, 22}},
        {"wakeupPattern1h_cb", "QComboBox", "groupBox_17", "", {20, 30, 41, 22}},
        {"wakeupPattern2l_cb", "QComboBox", "groupBox_17", "", {170, 30, 41, 22}},
        {"wakeupPattern1l_cb", "QComboBox", "groupBox_17", "", {70, 30, 41, 22}},
        {"groupBox_16", "QGroupBox", "ReceiverTab", "Automatic Time-Out", {720, 50, 261, 71}},
        {"automaticTimeOut_cb", "VTXComboBox", "groupBox_16", "", {}},
        {"groupBox_15", "QGroupBox", "ReceiverTab", "Symbol Rate", {720, 140, 261, 71}},
        {"dataRate_cb", "QComboBox", "groupBox_15", "", {}},
        {"groupBox_12", "QGroupBox", "ReceiverTab", "Artificial Wakeup", {720, 480, 111, 91}},
        {"artificialWakeup_cb", "VTXComboBox", "groupBox_12", "", {}},
        {"version_lb", "QLabel", "ReceiverTab", "", {15, 10, 451, 20}},
        {"presetDefault_pb", "QPushButton", "ReceiverTab", "Preset Default", {480, 10, 111, 23}},
        {"clearWake_pb", "QPushButton", "ReceiverTab", "Clear Wake", {610, 10, 111, 23}},
        {"resetRssi_pb", "QPushButton", "ReceiverTab", "Reset RSSI", {740, 10, 111, 23}},
        {"clearFalseWakeup_pb", "QPushButton", "ReceiverTab", "Clear False Wakeup", {870, 10, 111, 23}},
        {"storeSettings_pb", "QPushButton", "ReceiverTab", "Store Settings", {870, 550, 111, 23}},
    };
}

// One data row per widget, named by the widget: columns className, parentName, text, geometry.
inline void addFormRows(const QList<ExpectedWidget> &rows)
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    for (const ExpectedWidget &r : rows)
        QTest::newRow(r.name) << r.cls << r.parent << QString::fromUtf8(r.text) << r.geometry;
}

// The widgets every receiver form starts disabled; the QM583 form adds its pattern length group.
inline QSet<QString> formDisabledWidgets()
{
    return {"lowPowerModeOffTime_cb", "calibrateRcOscillator_gb", "antennaDamper_cb", "reduceDataSlicer_cb",
            "correlatorPattern_gb"};
}

// A bound control as a receiver form's binding table gives it: its register, its field's bits in
// the register, its sense and a combo box's items.
struct ExpectedBinding
{
    const char *name;
    int reg;
    int field;
    bool inverted;
    QStringList items;
};

// The rows the 16-bit receiver forms (QM581, QM582) bind alike, in their binding order after the
// forms' own low-power rows.
inline QList<ExpectedBinding> sixteenBitBindings()
{
    const QStringList none;
    return {
        {"lowPowerModeOffTime_cb", 4, 0xc0, false, {"1 ms", "2 ms", "4 ms", "8 ms"}},
        {"pwrDown_cb", 0, 0x01, false, none},
        {"crystalOscillator_rb", 1, 0x01, false, none},
        {"rcOscillator_rb", 1, 0x01, true, none},
        {"enableAntennaDamper_cb", 1, 0x10, false, none},
        {"antennaDamper_cb", 4, 0x30, false, {"1 kOhm", "3 kOhm", "9 kOhm", "27 kOhm"}},
        {"agcOnlyOnCarrierBurst_cb", 1, 0x40, false, none},
        {"agcUpDown_cb", 1, 0x20, false, none},
        {"frequencyDetectionTolerance_cb", 2, 0x03, false, {"relaxed", "medium", "tight"}},
        {"envelopDetectorTimeConstant_cb", 3, 0x07, false,
         {"4096 symbols/s", "2184 symbols/s", "1490 symbols/s", "1130 symbols/s", "910 symbols/s", "762 symbols/s",
          "655 symbols/s", "512 symbols/s"}},
        {"reduceDataSlicer_cb", 2, 0x80, false, none},
        {"enableDataSlicer_cb", 1, 0x80, false, none},
        {"dataSlices_cb", 3, 0x38, false, {"0.8 ms", "1.15 ms", "1.55 ms", "1.9 ms", "2.3 ms", "2.65 ms", "3 ms", "3.5 ms"}},
        {"positiveHysteresisOnly_rb", 3, 0x40, false, none},
        {"posNegHysteresis_rb", 3, 0x40, true, none},
        {"comparatorHysteresis_cb", 3, 0x80, false, {"40 mV", "20 mV"}},
        {"enableCorrelator_cb", 1, 0x02, false, none},
        {"correlatorSinglePattern_rb", 1, 0x04, true, none},
        {"correlatorDoublePattern_rb", 1, 0x04, false, none},
        {"automaticTimeOut_cb", 7, 0xe0, false,
         {"disabled", "50 msec", "100 msec", "150 msec", "200 msec", "250 msec", "300 msec", "350 msec"}},
        {"artificialWakeup_cb", 8, 0x07, false, {"none", "1 sec", "5 sec", "20 sec", "2 min", "15 min", "1 hour", "2 hour"}},
    };
}

// One data row per binding, named by the control: columns reg, field, inverted and items.
inline void addBindingRows(const QList<ExpectedBinding> &rows)
{
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<QStringList>("items");
    for (const ExpectedBinding &r : rows)
        QTest::newRow(r.name) << r.reg << r.field << r.inverted << r.items;
}

inline QStringList expectedNames(const QList<ExpectedBinding> &rows)
{
    QStringList names;
    for (const ExpectedBinding &r : rows)
        names << QLatin1String(r.name);
    return names;
}

// The object names of a receiver description's binding table, in binding order.
inline QStringList bindingNames(const ReceiverTabDescription &description)
{
    QStringList names;
    for (const VTXBinding &row : description.bindings)
        names << QLatin1String(row.objectName);
    return names;
}

// The widgets Tab reaches on the page, in focus order; a spin box's own line edit is left out.
inline QStringList focusChain(QWidget *page)
{
    QStringList chain;
    for (QWidget *x = page->nextInFocusChain(); x != page; x = x->nextInFocusChain())
        if ((x->focusPolicy() & Qt::TabFocus) && !x->objectName().startsWith(QLatin1String("qt_")))
            chain << x->objectName();
    return chain;
}

// Makes a widget usable by the user: it and its parents up to top enabled.
inline void enableUpTo(QWidget *widget, QWidget *top)
{
    for (QWidget *x = widget; x && x != top; x = x->parentWidget())
        x->setEnabled(true);
}

// Checks the one widget of this name below page: its class, its parent's name and its text (a
// button's or label's text, a group box's title). The caller stops when the test has failed.
inline void checkFormWidget(QWidget *page, const QString &name, const QString &className,
                            const QString &parentName, const QString &text)
{
    const QList<QWidget *> found = page->findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    QWidget *x = found.first();
    QCOMPARE(QString::fromLatin1(x->metaObject()->className()), className);
    QCOMPARE(x->parentWidget()->objectName(), parentName);
    if (auto *b = qobject_cast<QAbstractButton *>(x))
        QCOMPARE(b->text(), text);
    else if (auto *l = qobject_cast<QLabel *>(x))
        QCOMPARE(l->text(), text);
    else if (auto *g = qobject_cast<QGroupBox *>(x))
        QCOMPARE(g->title(), text);
}

// The current row of a form table (columns className, parentName and text) for the widget of
// this name below page, checked by checkFormWidget: the widget, or null when the test has failed.
inline QWidget *checkFormRowWidget(QWidget *page, const QString &name)
{
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QString, text);
    checkFormWidget(page, name, className, parentName, text);
    return QTest::currentTestFailed() ? nullptr : page->findChild<QWidget *>(name);
}

// What a tab test runs on: the test clock, the simulated kit with one board, the plugin's
// communication object on it, and the tab. The test's init calls setUpKit, its cleanup
// tearDownKit.
template <class TestClock, class Board, class Tab> class TabTestKit
{
protected:
    std::unique_ptr<TestClock> testClock;
    std::unique_ptr<platform::ScopedClock> scoped;
    std::unique_ptr<platform::SimKit> kit;
    std::unique_ptr<platform::ScopedHidBackend> backendInstalled;
    std::shared_ptr<Board> board;
    USBHIDCommunication *comm = nullptr;
    Tab *tab = nullptr;

    void setUpKit(std::shared_ptr<Board> onlyBoard, platform::SimChip chip)
    {
        // A by-name connection that finds no widget or signal warns: fail on it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("connectSlotsByName|QObject::connect")));
        testClock = std::make_unique<TestClock>();
        scoped = std::make_unique<platform::ScopedClock>(testClock.get());
        kit = std::make_unique<platform::SimKit>();
        backendInstalled = std::make_unique<platform::ScopedHidBackend>(kit.get());
        board = std::move(onlyBoard);
        kit->attach(board);
        comm = pluginComm(chip);
    }

    void tearDownKit()
    {
        delete tab;
        tab = nullptr;
        comm->disconnectDevice();
        delete comm;
        comm = nullptr;
        backendInstalled.reset();
        kit.reset();
        board.reset();
        scoped.reset();
        testClock.reset();
    }

    template <class T> T *w(const char *name) const
    {
        T *x = tab->template findChild<T *>(QLatin1String(name));
        if (!x)
            qFatal("no widget %s", name);
        return x;
    }
};

// A receiver tab test: the tab on its chip's receiver board, with the ticker's clock.
class ReceiverTabTest : public TabTestKit<TickClock, MutableReceiver, ReceiverTab>
{
protected:
    // The tab as the plugin root makes it; connected: the board is opened and identified.
    void makeTab(const ReceiverTabDescription &description, bool connectBoard)
    {
        tab = new ReceiverTab(comm, description);
        QObject::connect(comm, &VTXCommunication::connectionChanged, tab, &ReceiverTab::onConnectionChanged);
        if (connectBoard) {
            QCOMPARE(comm->connectDevice(), 0);
            QCOMPARE(comm->boardKind, int(BoardCommand::ReceiverBoard));
        }
        kit->clearLog();
        board->clearActions();
    }

    // A bound control of the tab's form follows its field of a register value read from the
    // board, and one change by the user writes exactly that field, once.
    void checkBoundField(QWidget *control, int reg, int field, bool inverted)
    {
        const int others = 0xa5 & ~field & ~board->readOnlyMask(uint8_t(reg));
        auto *box = qobject_cast<QComboBox *>(control);
        auto *button = qobject_cast<QAbstractButton *>(control);
        QVERIFY(box || button);
        unsigned char v = 0;
        int after = 0;
        if (box) {
            board->setReg(uint8_t(reg), uint8_t(others | (field & -field))); // the field holds 1
            QCOMPARE(comm->readRegister(uchar(reg), &v, true, 1), 0);
            QCOMPARE(box->currentIndex(), 1);
            after = others; // the user picks item 0
            kit->clearLog();
            box->setCurrentIndex(0);
        } else {
            board->setReg(uint8_t(reg), uint8_t(others | (inverted ? field : 0))); // the button reads off
            QCOMPARE(comm->readRegister(uchar(reg), &v, true, 1), 0);
            QVERIFY(!button->isChecked());
            after = others | (inverted ? 0 : field);
            enableUpTo(button, tab);
            kit->clearLog();
            button->click();
            QVERIFY(button->isChecked());
        }
        const std::vector<Write> ws = writes(reg);
        QCOMPARE(int(ws.size()), 1);
        QCOMPARE(ws.front().value, after);
        QCOMPARE(int(board->reg(uint8_t(reg))), after);
    }

    // A row of a form's binding table as the tab bound it: a plain register field written with
    // verify, doEmit and trace level 1 through the tab's communication object, a combo box with
    // its items; then the round trip of checkBoundField.
    void checkBinding(QWidget *control, int reg, int field, bool inverted, const QStringList &items)
    {
        auto *bound = dynamic_cast<VTXControl *>(control);
        QVERIFY(bound);
        QCOMPARE(int(bound->reg), reg);
        QVERIFY(bound->active);
        QVERIFY(!bound->isSubreg);
        QCOMPARE(int(bound->preselectReg), 0xff);
        QVERIFY(bound->verify && bound->doEmit);
        QCOMPARE(int(bound->trcLevel), 1);
        QCOMPARE(bound->comm, static_cast<VTXCommunication *>(comm));
        if (auto *box = qobject_cast<QComboBox *>(control)) {
            QCOMPARE(itemsOf(box), items);
            QCOMPARE(int(bound->mask) << bound->shift, field);
        } else {
            QCOMPARE(int(bound->mask), field);
            QCOMPARE(bound->inverted, inverted);
        }
        checkBoundField(control, reg, field, inverted);
    }

    // The current row of a form table (columns className, parentName, text first) on a tab the
    // test made: the widget's class, parent and text, whether the form disables it, and no
    // button checked. Null when the widget is not as the row says.
    QWidget *checkFormRow(const QSet<QString> &disabled)
    {
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        QWidget *x = checkFormRowWidget(tab, name);
        if (!x)
            return nullptr;
        [&] {
            QCOMPARE(x->testAttribute(Qt::WA_ForceDisabled), disabled.contains(name));
            if (auto *b = qobject_cast<QAbstractButton *>(x))
                QVERIFY(!b->isChecked());
        }();
        return QTest::currentTestFailed() ? nullptr : x;
    }

    // The current row of addBindingRows: the control named by the row's tag.
    void checkBindingRow()
    {
        QFETCH(int, reg);
        QFETCH(int, field);
        QFETCH(bool, inverted);
        QFETCH(QStringList, items);
        checkBinding(w<QWidget>(QTest::currentDataTag()), reg, field, inverted, items);
    }

    // The gain, symbol rate and pattern items the 16-bit forms (QM581, QM582) give, each pattern
    // box on its first item. The caller stops when the test has failed.
    void checkSixteenBitItems()
    {
        QCOMPARE(itemsOf(w<QComboBox>("gainReduction_cb")),
                 QStringList({"0 dB", "-4 dB", "-8 dB", "-12 dB", "-16 dB", "-20 dB", "-24 dB"}));
        const QStringList rates = itemsOf(w<QComboBox>("dataRate_cb"));
        QCOMPARE(rates.size(), 29);
        for (int i = 0; i < rates.size(); ++i)
            QCOMPARE(rates.at(i), QStringLiteral("%1 symbols/s").arg(16384 / (i + 4)));
        for (const char *p : {"wakeupPattern1h_cb", "wakeupPattern1l_cb", "wakeupPattern2h_cb", "wakeupPattern2l_cb"}) {
            QCOMPARE(itemsOf(w<QComboBox>(p)), QStringList({"5", "6", "9", "A"}));
            QCOMPARE(w<QComboBox>(p)->currentIndex(), 0);
        }
    }

    void call(const char *slot) { QVERIFY(QMetaObject::invokeMethod(tab, slot)); }
    std::vector<Write> writes(int reg = -1) const { return registerWrites(*kit, reg); }
    int reads(int reg) const { return registerReads(*kit, reg); }
    QStringList commands() const { return boardCommands(*kit); }
};
