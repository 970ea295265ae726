/*
 * Tests the QM583 receiver tab against a simulated kit, board and clock. init gives each test a
 * fresh kit holding a mutable QM583 receiver, and cleanup tears it down. makeTab builds the tab
 * from the QM583 form description, optionally with the board connected. Most tests set board
 * registers, push them to the tab through comm reads or by calling a slot by name with call, and
 * then check widget state together with the kit's log of reads, writes and commands. The test
 * clock controls both the ticker thread's sleeps and the GUI thread's sleeps, so timing checks
 * compare exact microsecond and millisecond values.
 */
#include "boardcommand.h"
#include "clock.h"
#include "plugintestsupport.h"
#include "qm583receiver.h"
#include "receivertab.h"
#include "receivertabthread.h"
#include "simkit/simboards.h"
#include "simkit/simkit.h"
#include "usbhidcommunication.h"
#include "vtxcheckbox.h"
#include "vtxcombobox.h"
#include "vtxradiobutton.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <map>
#include <set>

using namespace platform;

namespace {

// The form's 74 widgets: those of the fixed-position forms, then its own.
QList<ExpectedWidget> qm583Widgets()
{
    // Each row holds the object name, class name, parent object name, text and geometry; an empty
    // rect means form() does not check that widget's geometry.
    return fixedFormWidgets() + QList<ExpectedWidget>{
        {"calibrateRcOscillator_cb", "QComboBox", "calibrateRcOscillator_gb", "", {}},
        {"groupBox_11", "QGroupBox", "ReceiverTab", "Correlator", {470, 200, 231, 261}},
        {"patternLength_gb", "QGroupBox", "groupBox_11", "Manchester Pattern Length", {40, 70, 151, 71}},
        {"correlator16bit_rb", "VTXRadioButton", "patternLength_gb", "16 bit", {}},
        {"correlator32bit_rb", "VTXRadioButton", "patternLength_gb", "32 bit", {}},
        {"correlatorPattern_gb", "QGroupBox", "groupBox_11", "Correlator", {40, 160, 151, 71}},
        {"enableManchesterDecoder_cb", "VTXCheckBox", "groupBox_11", "enable manchester decoder", {}},
        {"groupBox_13", "QGroupBox", "ReceiverTab", "Input Capacitor Bank", {720, 320, 261, 141}},
        {"capacitorChannel1_cb", "VTXComboBox", "groupBox_13", "", {}},
        {"capacitorChannel2_cb", "VTXComboBox", "groupBox_13", "", {}},
        {"capacitorChannel3_cb", "VTXComboBox", "groupBox_13", "", {}},
        {"label", "QLabel", "groupBox_13", "channel 1 (x)", {}},
        {"label_2", "QLabel", "groupBox_13", "channel 2 (y)", {}},
        {"label_3", "QLabel", "groupBox_13", "channel 3 (z)", {}},
        {"groupBox_14", "QGroupBox", "ReceiverTab", "Check Resonance Frequency", {720, 230, 261, 71}},
        {"checkResonanceFrequency_cb", "QComboBox", "groupBox_14", "", {20, 30, 91, 22}},
        {"measuredFrequency_lb", "QLabel", "groupBox_14", "measured\nfrequency", {160, 20, 101, 41}},
        {"groupBox_18", "QGroupBox", "ReceiverTab", "General Settings", {470, 50, 231, 131}},
        {"enableSensitivityBoost_cb", "VTXCheckBox", "groupBox_18", "enable sensitivity boost", {}},
        {"dataMaskBeforeWakeup_cb", "VTXCheckBox", "groupBox_18", "mask data before wakeup", {}},
        {"displayCrystalOscillator_cb", "VTXCheckBox", "groupBox_18", "display clock generator", {}},
    };
}

} // namespace

// QObject comes first so moc can handle the class; ReceiverTabTest is inherited privately (the
// class default) and supplies tab, comm, board, kit, testClock and the lookup and log helpers used
// below.
class TestReceiverTab : public QObject, ReceiverTabTest
{
    Q_OBJECT

    void makeTab(bool connectBoard = true) { ReceiverTabTest::makeTab(qm583ReceiverTab(), connectBoard); }

private slots:
    // QtTest runs this before each test function and before each data row, so no register, mute
    // set or log carries over between rows.
    void init() { setUpKit(std::make_shared<MutableReceiver>(SimChip::QM583), SimChip::QM583); }
    void cleanup() { tearDownKit(); }

    // Adds one data row per expected widget, using the same list that formPageAndItems counts
    // against.
    void form_data() { addFormRows(qm583Widgets()); }

    void form()
    {
        // Only the geometry column is fetched here; checkFormRow reads the row's other columns.
        QFETCH(QRect, geometry);
        makeTab(false);
        // patternLength_gb joins the shared set of widgets expected to be disabled; a null result
        // ends the row before the geometry check.
        QWidget *x = checkFormRow(formDisabledWidgets() + QSet<QString>{"patternLength_gb"});
        if (!x)
            return;
        // Widgets listed with {} sit where no fixed geometry is expected, so only rows with a rect
        // compare it.
        if (!geometry.isEmpty())
            QCOMPARE(x->geometry(), geometry);
    }

    void formPageAndItems()
    {
        makeTab(false);
        QCOMPARE(tab->objectName(), QStringLiteral("ReceiverTab"));
        QCOMPARE(tab->size(), QSize(993, 582));
        // The negative lookahead skips Qt's internal "qt_" children and counts only names starting
        // with a lowercase letter, so any new named widget also needs a row in qm583Widgets.
        QCOMPARE(tab->findChildren<QWidget *>(QRegularExpression("^(?!qt_)[a-z]")).size(), qm583Widgets().size());
        QCOMPARE(tab->windowTitle(), QStringLiteral("Receiver"));
        // The page is built without a parent, so the caller places it.
        QCOMPARE(tab->parent(), nullptr);
        auto *store = w<QPushButton>("storeSettings_pb");
        QCOMPARE(store->toolTip(), QStringLiteral("Store Current QM583 Register Settings in Flash Memory"));
        QCOMPARE(store->statusTip(), store->toolTip());

        // The second item is written as UTF-8 bytes for the micro sign; the next check confirms it
        // decodes to one character.
        QCOMPARE(itemsOf(w<QComboBox>("calibrateRcOscillator_cb")),
                 QStringList({"with LC antenna", QString::fromUtf8("with \xc2\xb5" "C (over SPI)")}));
        // In "with µC", index 5 is the micro sign, so a wrong decoding would shift or replace it
        // and fail here.
        QCOMPARE(itemsOf(w<QComboBox>("calibrateRcOscillator_cb")).at(1).at(5), QChar(0xB5));
        QCOMPARE(itemsOf(w<QComboBox>("gainReduction_cb")),
                 QStringList({"0 dB", "-4 dB", "-8 dB", "-12 dB", "-16 dB", "-20 dB", "-24 dB"}));
        QCOMPARE(itemsOf(w<QComboBox>("checkResonanceFrequency_cb")),
                 QStringList({"none", "channel 1 (x)", "channel 2 (y)", "channel 3 (z)"}));
        const QStringList rates = itemsOf(w<QComboBox>("dataRate_cb"));
        // Checking the count and four sample items fixes the list of 29 rates from 4096 down to
        // 512 symbols/s without spelling out every entry.
        QCOMPARE(rates.size(), 29);
        QCOMPARE(rates.first(), QStringLiteral("4096 symbols/s"));
        QCOMPARE(rates.at(2), QStringLiteral("2730 symbols/s"));
        QCOMPARE(rates.at(27), QStringLiteral("528 symbols/s"));
        QCOMPARE(rates.last(), QStringLiteral("512 symbols/s"));
        QCOMPARE(itemsOf(w<QComboBox>("lowPowerMode_cb")), QStringList({"disabled", "scanning mode", "on / off mode"}));
        // Index 31 being "31 pF" ties each capacitor item index to the 5-bit field value that
        // bindings checks against mask 0x1f.
        QCOMPARE(itemsOf(w<QComboBox>("capacitorChannel3_cb")).size(), 32);
        QCOMPARE(itemsOf(w<QComboBox>("capacitorChannel3_cb")).at(31), QStringLiteral("31 pF"));
        QCOMPARE(itemsOf(w<QComboBox>("automaticTimeOut_cb")).last(), QStringLiteral("350 msec"));
        // The pattern boxes stay empty until a register update chooses 16-bit or 32-bit items.
        for (const char *p : {"wakeupPattern2h_cb", "wakeupPattern2l_cb", "wakeupPattern1h_cb", "wakeupPattern1l_cb"})
            QCOMPARE(w<QComboBox>(p)->count(), 0);
        // These enable states hold before any register has been read, since makeTab(false)
        // connected nothing.
        QVERIFY(!w<QWidget>("calibrate_pb")->isEnabled());
        QVERIFY(!w<QWidget>("correlator16bit_rb")->isEnabled());
        QVERIFY(w<QWidget>("lowPowerMode_cb")->isEnabled());
        QVERIFY(w<QWidget>("dataSlices_cb")->isEnabled());
        QCOMPARE(w<QLabel>("version_lb")->text(), QString());
    }

    // Construction writes nothing and sends nothing; the first tick only reports 0.
    void constructionIsQuiet()
    {
        QCOMPARE(comm->connectDevice(), 0); // before the tab exists: no identification
        kit->clearLog();
        // The tab is built by hand so the log cleared above covers everything its construction
        // might send.
        tab = new ReceiverTab(comm, qm583ReceiverTab());
        QSignalSpy errors(tab, &ReceiverTab::comError);
        testClock->waitForSleep(testClock->nowUs()); // the first tick is queued
        QCoreApplication::processEvents();
        // The first tick emits exactly one comError, carrying 0, and nothing else.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().value<VTXCommunication::Error>(), VTXCommunication::Error(0));
        QVERIFY(kit->log().empty());
    }

    void bindings_data()
    {
        QTest::addColumn<int>("reg");
        // A hex mask such as 0x30 names bits 5:4 of the register.
        QTest::addColumn<int>("field"); // the field's bits in the register
        // An inverted radio button is checked when the bit is clear, the opposite of its partner;
        // rcOscillator_rb against crystalOscillator_rb on register 1 bit 0 is an example.
        QTest::addColumn<bool>("inverted");

        // The row name becomes the data tag, and bindings uses that tag as the widget's object
        // name.
        struct Row { const char *name; int reg, field; bool inverted; };
        const Row rows[] = {
            {"enableChannel1_cb", 0, 0x02, false}, {"enableChannel2_cb", 0, 0x08, false},
            {"enableChannel3_cb", 0, 0x04, false}, {"lowPowerMode_cb", 0, 0x30, false},
            {"lowPowerModeOffTime_cb", 4, 0xc0, false}, {"crystalOscillator_rb", 1, 0x01, false},
            {"rcOscillator_rb", 1, 0x01, true}, {"enableAntennaDamper_cb", 1, 0x10, false},
            {"antennaDamper_cb", 4, 0x30, false}, {"enableSensitivityBoost_cb", 2, 0x20, false},
            {"agcOnlyOnCarrierBurst_cb", 1, 0x40, false}, {"agcUpDown_cb", 1, 0x20, false},
            {"frequencyDetectionTolerance_cb", 2, 0x03, false}, {"envelopDetectorTimeConstant_cb", 3, 0x07, false},
            {"reduceDataSlicer_cb", 2, 0x80, false}, {"enableDataSlicer_cb", 1, 0x80, false},
            {"dataSlices_cb", 3, 0x38, false}, {"positiveHysteresisOnly_rb", 3, 0x40, false},
            {"posNegHysteresis_rb", 3, 0x40, true}, {"comparatorHysteresis_cb", 3, 0x80, false},
            {"enableCorrelator_cb", 1, 0x02, false}, {"correlator16bit_rb", 0, 0x80, true},
            {"correlator32bit_rb", 0, 0x80, false}, {"correlatorSinglePattern_rb", 1, 0x04, true},
            {"correlatorDoublePattern_rb", 1, 0x04, false}, {"automaticTimeOut_cb", 7, 0xe0, false},
            {"enableManchesterDecoder_cb", 1, 0x08, false}, {"displayCrystalOscillator_cb", 16, 0x80, false},
            {"capacitorChannel1_cb", 17, 0x1f, false}, {"capacitorChannel2_cb", 18, 0x1f, false},
            {"capacitorChannel3_cb", 19, 0x1f, false}, {"artificialWakeup_cb", 8, 0x07, false},
            {"dataMaskBeforeWakeup_cb", 0, 0x40, false},
        };
        // The assert stops the table from gaining or losing a row without this count being updated
        // too.
        static_assert(sizeof(rows) / sizeof(rows[0]) == 33, "33 bound controls");
        for (const Row &r : rows)
            QTest::newRow(r.name) << r.reg << r.field << r.inverted;
    }

    // Register value to widget state, then one user change to exactly one write of the field.
    void bindings()
    {
        QFETCH(int, reg);
        QFETCH(int, field);
        QFETCH(bool, inverted);
        makeTab();
        // currentDataTag returns the row name, so each row looks up its own widget.
        checkBoundField(w<QWidget>(QTest::currentDataTag()), reg, field, inverted);
    }

    void identification_data()
    {
        QTest::addColumn<bool>("receiver");
        QTest::newRow("receiver board R") << true;
        QTest::newRow("transmitter board T") << false;
    }

    void identification()
    {
        QFETCH(bool, receiver);
        if (!receiver) {
            // The kit is cleared and a transmitter board put in its place, so connectDevice meets
            // a board of the other kind.
            kit->reset();
            kit->attach(std::make_shared<SimTransmitterBoard>());
        }
        makeTab(false);
        QSignalSpy focus(tab, &ReceiverTab::grabFocus);
        QSignalSpy updates(tab, &ReceiverTab::updateRegisters);
        // Identification happens inside connectDevice: the version label, boardKind and both
        // signals are all set by the time it returns.
        QCOMPARE(comm->connectDevice(), 0);
        QCOMPARE(w<QLabel>("version_lb")->text(), QString::fromLatin1(receiver ? "Firmware Version: R1.00" : "Firmware Version: T1.00"));
        QCOMPARE(comm->boardKind, receiver ? 1 : 0);
        // Only a receiver board pulls focus and asks for a register update, and each happens
        // exactly once, with the tab as the focus target.
        QCOMPARE(focus.size(), receiver ? 1 : 0);
        QCOMPARE(updates.size(), receiver ? 1 : 0);
        if (receiver)
            QCOMPARE(focus.first().first().value<QWidget *>(), tab);

        // A visible style sheet is set first so the check below proves disconnect clears it.
        w<QWidget>("calibrateRcOscillator_gb")->setStyleSheet(QStringLiteral("background-color: red"));
        comm->disconnectDevice();
        // Disconnect resets boardKind to 0 and empties the version label and the calibration
        // group's style, whatever board was attached.
        QCOMPARE(comm->boardKind, 0);
        QCOMPARE(w<QLabel>("version_lb")->text(), QString());
        QCOMPARE(w<QWidget>("calibrateRcOscillator_gb")->styleSheet(), QString());
    }

    void silentBoardChangesNothing()
    {
        // With command 0x03 unanswered, connectDevice still returns 0, but identification must
        // leave the label, boardKind and focus untouched.
        board->mutedCommands = {0x03};
        makeTab(false);
        QSignalSpy focus(tab, &ReceiverTab::grabFocus);
        w<QLabel>("version_lb")->setText(QStringLiteral("old"));
        QCOMPARE(comm->connectDevice(), 0);
        QCOMPARE(w<QLabel>("version_lb")->text(), QStringLiteral("old"));
        QCOMPARE(comm->boardKind, 0);
        QCOMPARE(focus.size(), 0);
    }

    void doUpdateDecoding_data()
    {
        QTest::addColumn<int>("reg4");
        QTest::addColumn<int>("reg7");
        QTest::addColumn<int>("gainIndex");
        QTest::addColumn<int>("reg4After");
        QTest::addColumn<int>("rateIndex");
        QTest::addColumn<int>("reg7After");
        // Gain is the low nibble of register 4 and rate the low 5 bits of register 7. In this row
        // the field 5 selects gain index 1 and is written back as that item's code 4, while rate
        // field 3 selects index 0 and stays 3.
        QTest::newRow("gain 5 written as 4") << 0x05 << 0x03 << 1 << 0x04 << 0 << 0x03;
        // A gain field of 2 matches no item, so the box shows -1 and the register keeps 2; rate
        // field 31 selects the last index, 28.
        QTest::newRow("gain 2 no selection") << 0x02 << 0x1f << -1 << 0x02 << 28 << 0x1f;
        QTest::newRow("gain 14, rate 10") << 0x0e << 0x0a << 6 << 0x0e << 7 << 0x0a;
        // A rate field of 1 leaves dataRate_cb at -1, yet the register ends holding 2.
        QTest::newRow("rate 1 written as 2") << 0x00 << 0x01 << 0 << 0x00 << -1 << 0x02;
    }

    void doUpdateDecoding()
    {
        QFETCH(int, reg4);
        QFETCH(int, reg7);
        QFETCH(int, gainIndex);
        QFETCH(int, reg4After);
        QFETCH(int, rateIndex);
        QFETCH(int, reg7After);
        makeTab();
        // Start from selections the new values change.
        w<QComboBox>("gainReduction_cb")->setCurrentIndex(3);
        w<QComboBox>("dataRate_cb")->setCurrentIndex(5);
        // The registers change only on the board, so the tab sees them only through the doUpdate
        // call below.
        board->setReg(4, uint8_t(reg4));
        board->setReg(7, uint8_t(reg7));
        QSignalSpy errors(tab, &ReceiverTab::comError);
        QSignalSpy updates(tab, &ReceiverTab::updateRegisters);
        // call invokes the tab's slot by name, synchronously on this thread.
        call("doUpdate");
        QCOMPARE(w<QComboBox>("gainReduction_cb")->currentIndex(), gainIndex);
        QCOMPARE(w<QComboBox>("dataRate_cb")->currentIndex(), rateIndex);
        QCOMPARE(int(board->reg(4)) & 0x0f, reg4After);
        QCOMPARE(int(board->reg(7)) & 0x1f, reg7After);
        // One doUpdate gives exactly one updateRegisters and one comError, and the error carries 0
        // when every read succeeded.
        QCOMPARE(updates.size(), 1);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(int(errors.first().first().value<VTXCommunication::Error>()), 0);
    }

    void doUpdateErrors_data()
    {
        QTest::addColumn<QList<int>>("muted");
        QTest::addColumn<bool>("failed");
        QTest::newRow("none") << QList<int>{} << false;
        // Each muted read leaves that register unanswered; the failed column says whether
        // doUpdate's single error is nonzero.
        QTest::newRow("register 4 only") << QList<int>{4} << true;
        QTest::newRow("register 7 only") << QList<int>{7} << true;
        QTest::newRow("register 0 only") << QList<int>{0} << true;
        // Pattern registers going unanswered is not reported as a failure.
        QTest::newRow("pattern registers only") << QList<int>{5, 6} << false;
    }

    // A failed read keeps its error against later good reads and feeds no selection.
    void doUpdateErrors()
    {
        QFETCH(QList<int>, muted);
        QFETCH(bool, failed);
        makeTab();
        w<QComboBox>("gainReduction_cb")->setCurrentIndex(3);
        w<QComboBox>("dataRate_cb")->setCurrentIndex(5);
        board->setReg(4, 0x00);
        board->setReg(7, 0x03);
        for (int r : muted)
            board->mutedReads.insert(uint8_t(r));
        kit->clearLog();
        QSignalSpy errors(tab, &ReceiverTab::comError);
        call("doUpdate");
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().value<VTXCommunication::Error>() != 0, failed);
        // With register 4 at 0 and register 7 at 3, a good read selects index 0 in both boxes; an
        // unanswered register keeps the preset index 3 or 5.
        QCOMPARE(w<QComboBox>("gainReduction_cb")->currentIndex(), muted.contains(4) ? 3 : 0);
        QCOMPARE(w<QComboBox>("dataRate_cb")->currentIndex(), muted.contains(7) ? 5 : 0);
        // Registers 5 and 6 are read once each only when register 0 answered, so a failed mode
        // read skips the pattern reads.
        QCOMPARE(reads(5), muted.contains(0) ? 0 : 1);
        QCOMPARE(reads(6), muted.contains(0) ? 0 : 1);
        // An unread gain register is never written from the stale selection.
        if (muted.contains(4))
            QVERIFY(writes(4).empty());
    }

    void patterns16bit_data()
    {
        QTest::addColumn<int>("reg5");
        QTest::addColumn<QString>("h");
        QTest::addColumn<QString>("l");
        // In 16-bit mode the items are 5, 6, 9 and A, so 0x56 splits into high "5" and low "6".
        QTest::newRow("0x56") << 0x56 << "5" << "6";
        QTest::newRow("0x9a") << 0x9a << "9" << "A";
        // Neither 7 nor 3 is an item, so both boxes end with no current text.
        QTest::newRow("0x73") << 0x73 << "" << "";
    }

    void patterns16bit()
    {
        QFETCH(int, reg5);
        QFETCH(QString, h);
        QFETCH(QString, l);
        board->setReg(0, 0x00); // 16-bit mode
        makeTab();
        auto *box16 = w<QRadioButton>("correlator16bit_rb");
        QVERIFY(box16->isChecked());
        // Bit 7 of register 0 clear gives the 16-bit list of 4 items.
        QCOMPARE(w<QComboBox>("wakeupPattern2h_cb")->count(), 4);
        // Index 3 is picked first so the update must change both boxes.
        w<QComboBox>("wakeupPattern2h_cb")->setCurrentIndex(3);
        w<QComboBox>("wakeupPattern2l_cb")->setCurrentIndex(3);
        board->setReg(5, uint8_t(reg5));
        kit->clearLog();
        call("doUpdate");
        QCOMPARE(w<QComboBox>("wakeupPattern2h_cb")->currentText(), h);
        QCOMPARE(w<QComboBox>("wakeupPattern2l_cb")->currentText(), l);
        QCOMPARE(int(board->reg(5)), reg5); // write-backs, if any, hold the value read
        for (const Write &x : writes(5))
            QCOMPARE(x.value, reg5);
    }

    // The first register update picks 32-bit mode: the empty boxes get the 16 items.
    void firstUpdate32bitFills()
    {
        // Bit 7 of register 0 set picks 32-bit mode; register 6 value 0x3c splits into high nibble
        // "3" and low nibble "C" on the pattern-1 boxes.
        board->setReg(0, 0x80);
        board->setReg(6, 0x3c);
        makeTab();
        QVERIFY(w<QRadioButton>("correlator32bit_rb")->isChecked());
        QCOMPARE(w<QComboBox>("wakeupPattern1h_cb")->count(), 16);
        QCOMPARE(w<QComboBox>("wakeupPattern1h_cb")->currentText(), QStringLiteral("3"));
        QCOMPARE(w<QComboBox>("wakeupPattern1l_cb")->currentText(), QStringLiteral("C"));
        // Filling the boxes and selecting from register 6 writes nothing that changes it.
        QCOMPARE(int(board->reg(6)), 0x3c);
    }

    // A switch of mode refills; the first change after it writes nothing, later ones write.
    void patternRefill()
    {
        board->setReg(0, 0x80);
        board->setReg(5, 0x00);
        board->setReg(6, 0x00);
        makeTab();
        QCOMPARE(w<QComboBox>("wakeupPattern2h_cb")->count(), 16);
        board->setReg(5, 0x00);
        kit->clearLog();
        // Clears bit 7 of register 0 through comm, which both changes the board and drives the tab
        // to switch mode.
        QCOMPARE(comm->modifyRegister(0, 0x80, 0x00, true, true, 1), 0); // to 16-bit mode
        QVERIFY(w<QRadioButton>("correlator16bit_rb")->isChecked());
        QStringList items;
        auto *h2 = w<QComboBox>("wakeupPattern2h_cb");
        for (int i = 0; i < h2->count(); ++i)
            items << h2->itemText(i);
        // The switch replaces the 16 items with the 4 items of 16-bit mode.
        QCOMPARE(items, QStringList({"5", "6", "9", "A"}));
        // Register 5 holds 00, which no 16-bit item shows: the boxes keep item 0, unwritten.
        QVERIFY(writes(5).empty());
        QVERIFY(writes(6).empty());
        QCOMPARE(h2->currentIndex(), -1);

        kit->clearLog();
        h2->setCurrentIndex(2); // the user picks "9"
        QCOMPARE(int(writes(5).size()), 1);
        // The pick fills the high nibble and keeps the low nibble read earlier: 9 over 0 gives
        // 0x90.
        QCOMPARE(int(board->reg(5)), 0x90);
        kit->clearLog();
        // The first change after the refill already happened on h2, so this change on another box
        // writes at once.
        w<QComboBox>("wakeupPattern1l_cb")->setCurrentIndex(3); // "A"
        QCOMPARE(int(writes(6).size()), 1);
        // "A" goes to the low nibble of register 6 with high nibble 0, giving 0x0a.
        QCOMPARE(int(board->reg(6)), 0x0a);
    }

    void gainAndRateSlots_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("value");
        // The gain code for each box index: index i above 0 writes 2 * i + 2 into the low nibble
        // of register 4.
        const int codes[7] = {0, 4, 6, 8, 10, 12, 14};
        for (int i = 0; i < 7; ++i)
            QTest::addRow("gain %d", i) << "gainReduction_cb" << i << 4 << 0x0f << codes[i];
        // Rate index n writes n + 3 into the low 5 bits of register 7: index 0 gives 3 and index
        // 28 gives 31.
        QTest::newRow("rate 0") << "dataRate_cb" << 0 << 7 << 0x1f << 3;
        QTest::newRow("rate 28") << "dataRate_cb" << 28 << 7 << 0x1f << 31;
    }

    void gainAndRateSlots()
    {
        QFETCH(QString, box);
        QFETCH(int, index);
        QFETCH(int, reg);
        QFETCH(int, mask);
        QFETCH(int, value);
        makeTab();
        auto *b = w<QComboBox>(box.toLatin1().constData());
        // A different index is selected first so the final setCurrentIndex is a real change; Qt
        // emits no change signal when the index stays the same.
        b->setCurrentIndex(index == 0 ? 1 : 0);
        // Bits outside the mask come from 0xa5 and must survive: for gain index 1, 0xa5 & ~0x0f is
        // 0xa0, and writing code 4 gives 0xa4.
        board->setReg(uint8_t(reg), uint8_t(0xa5 & ~mask));
        kit->clearLog();
        b->setCurrentIndex(index);
        // Exactly one write must reach the register, so the preset change above must not leak into
        // the log.
        QCOMPARE(int(writes(reg).size()), 1);
        QCOMPARE(int(board->reg(uint8_t(reg))), (0xa5 & ~mask) | value);
    }

    // Every change of the check box, a register update's included, writes register 2 bits 3:2.
    void displayCrystalWritesRegister2()
    {
        makeTab();
        board->setReg(2, 0x21);
        board->setReg(16, 0x80);
        kit->clearLog();
        unsigned char v = 0;
        // Reading register 16 with bit 7 set ticks the box, which sets bits 3:2 of register 2:
        // 0x21 | 0x0c gives 0x2d.
        QCOMPARE(comm->readRegister(16, &v, true, 1), 0);
        QCOMPARE(int(board->reg(2)), 0x2d);
        board->setReg(16, 0x00);
        // Clearing bit 7 and reading again clears the same bits, which brings register 2 back to
        // 0x21.
        QCOMPARE(comm->readRegister(16, &v, true, 1), 0);
        QCOMPARE(int(board->reg(2)), 0x21);
        QCOMPARE(int(writes(2).size()), 2);
        // Register 16 is only read, never written back by the check box change.
        QVERIFY(writes(16).empty());
    }

    void enableRules()
    {
        makeTab();
        auto *lp = w<QComboBox>("lowPowerMode_cb");
        // Index 2 enables the off-time box, index 1 disables it, and no selection (-1) also
        // disables it.
        const struct { int index; bool enabled; } lpRows[] = {{2, true}, {1, false}, {2, true}, {-1, false}};
        for (const auto &r : lpRows) {
            lp->setCurrentIndex(r.index);
            QCOMPARE(w<QWidget>("lowPowerModeOffTime_cb")->isEnabled(), r.enabled);
        }
        // A field beyond the items (bits 5:4 = 3) goes to no selection and disables the off time.
        lp->setCurrentIndex(2);
        board->setReg(0, uint8_t(board->reg(0) | 0x30));
        unsigned char v = 0;
        // Reading register 0 pushes the field value 3 into the tab, and no item matches it.
        QCOMPARE(comm->readRegister(0, &v, true, 1), 0);
        QCOMPARE(lp->currentIndex(), -1);
        QVERIFY(!w<QWidget>("lowPowerModeOffTime_cb")->isEnabled());

        board->setReg(1, 0x00); // RC oscillator, damper off, slicer off, correlator off
        QCOMPARE(comm->readRegister(1, &v, true, 1), 0);
        QVERIFY(w<QWidget>("calibrateRcOscillator_gb")->isEnabled());
        QVERIFY(!w<QWidget>("antennaDamper_cb")->isEnabled());
        QVERIFY(w<QWidget>("dataSlices_cb")->isEnabled());
        QVERIFY(!w<QWidget>("reduceDataSlicer_cb")->isEnabled());
        QVERIFY(!w<QWidget>("patternLength_gb")->isEnabled());
        QVERIFY(!w<QWidget>("correlatorPattern_gb")->isEnabled());

        // 0x93 sets bit 0 (crystal), bit 1 (correlator), bit 4 (damper) and bit 7 (slicer).
        board->setReg(1, 0x93); // crystal, damper on, slicer on, correlator on
        QCOMPARE(comm->readRegister(1, &v, true, 1), 0);
        QVERIFY(!w<QWidget>("calibrateRcOscillator_gb")->isEnabled());
        QVERIFY(w<QWidget>("antennaDamper_cb")->isEnabled());
        // dataSlices_cb follows the slicer bit inversely, while reduceDataSlicer_cb, bound to
        // register 2, follows it directly.
        QVERIFY(!w<QWidget>("dataSlices_cb")->isEnabled());
        QVERIFY(w<QWidget>("reduceDataSlicer_cb")->isEnabled());
        QVERIFY(w<QWidget>("patternLength_gb")->isEnabled());
        QVERIFY(w<QWidget>("correlatorPattern_gb")->isEnabled());
    }

    void commandButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("identified");
        const struct { const char *button, *command; } rows[] = {
            {"clearWake_pb", "0500"}, {"resetRssi_pb", "0501"}, {"clearFalseWakeup_pb", "0503"},
            {"storeSettings_pb", "0800"}, {"presetDefault_pb", "0504"}};
        for (const auto &r : rows) {
            // Each button is tested twice: with the receiver identified, and with boardKind set to
            // transmitter, where the click sends nothing.
            QTest::addRow("%s", r.button) << r.button << r.command << true;
            QTest::addRow("%s unidentified", r.button) << r.button << r.command << false;
        }
    }

    void commandButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, command);
        QFETCH(bool, identified);
        makeTab();
        if (!identified)
            comm->boardKind = BoardCommand::TransmitterBoard;
        board->setReg(7, 0x03);
        w<QPushButton>(button.toLatin1().constData())->click();
        QCOMPARE(commands(), identified ? QStringList{command} : QStringList{});
        if (button == QLatin1String("presetDefault_pb")) {
            // Preset default sleeps 300 ms on the GUI clock, after which register 7 bits 7:5 read
            // 7 and the time-out box shows its last item, "350 msec".
            QCOMPARE(testClock->guiSleptMs(), 300);
            QCOMPARE(int(board->reg(7)) >> 5, 7);
            QCOMPARE(w<QComboBox>("automaticTimeOut_cb")->currentText(), QStringLiteral("350 msec"));
        }
    }

    void calibration_data()
    {
        QTest::addColumn<int>("method");     // calibrateRcOscillator_cb index
        QTest::addColumn<bool>("identified");
        QTest::addColumn<int>("reg14");      // before; a calibration sets bits 7:6
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("sleptMs");
        QTest::addColumn<QString>("style");  // "keep": unchanged
        const QString red = QStringLiteral("background-color: rgb(255, 0, 0)");
        const QString green = QStringLiteral("background-color: rgb(0, 255, 0)");
        QTest::newRow("LC succeeds") << 0 << true << 0x00 << true << "0505" << 2000 << green;
        QTest::newRow("LC fails") << 0 << true << 0x00 << false << "0505" << 2000 << red;
        QTest::newRow("SPI succeeds") << 1 << true << 0x00 << true << "0502" << 1000 << green;
        QTest::newRow("SPI fails") << 1 << true << 0x00 << false << "0502" << 1000 << red;
        // Without identification no command is sent, but the same sleep still runs, and the
        // outcome comes from register 14 bits 7:6: 00 and 11 leave the style alone, 10 turns it
        // green.
        QTest::newRow("unidentified, bits 00") << 1 << false << 0x00 << true << "" << 1000 << "keep";
        QTest::newRow("unidentified, bits 11") << 1 << false << 0xc0 << true << "" << 1000 << "keep";
        QTest::newRow("unidentified, bits 10") << 0 << false << 0x80 << true << "" << 2000 << green;
    }

    void calibration()
    {
        QFETCH(int, method);
        QFETCH(bool, identified);
        QFETCH(int, reg14);
        QFETCH(bool, succeeds);
        QFETCH(QString, command);
        QFETCH(int, sleptMs);
        QFETCH(QString, style);
        makeTab();
        if (!identified)
            comm->boardKind = 0;
        board->setCalibrationSucceeds(succeeds);
        board->setReg(14, uint8_t(reg14));
        // Register 4 holds damper field 0 and register 1 has the damper enable bit clear, so both
        // forced values and both restores show in the log.
        board->setReg(4, 0x05);
        board->setReg(1, 0x01);
        auto *gb = w<QWidget>("calibrateRcOscillator_gb");
        // A marker style lets the "keep" rows prove the group's style was not touched.
        gb->setStyleSheet(QStringLiteral("before"));
        w<QComboBox>("calibrateRcOscillator_cb")->setCurrentIndex(method);
        kit->clearLog();
        call("on_calibrate_pb_clicked");

        QCOMPARE(commands(), command.isEmpty() ? QStringList{} : QStringList{command});
        QCOMPARE(testClock->guiSleptMs(), sleptMs);
        QCOMPARE(gb->styleSheet(), style == QLatin1String("keep") ? QStringLiteral("before") : style);
        // The damper was forced for the LC calibration only, and is back as it was.
        QCOMPARE(writes(4).size(), method == 0 ? size_t(2) : size_t(0));
        QCOMPARE(writes(1).size(), method == 0 ? size_t(2) : size_t(0));
        if (method == 0) {
            // The LC method first forces the damper field to its top value (0x05 | 0x30) and sets
            // the enable bit (0x01 | 0x10); the second write in each log restores the saved value.
            QCOMPARE(writes(4).front().value, 0x35);
            QCOMPARE(writes(1).front().value, 0x11);
        }
        QCOMPARE(int(board->reg(4)), 0x05);
        QCOMPARE(int(board->reg(1)), 0x01);

        // The group's colour is cleared by a named single-shot timer of 3000 ms, started by every
        // calibration row.
        auto *timer = tab->findChild<QTimer *>(QStringLiteral("calibrationResetTimer"));
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), 3000);
        // Restarting with 0 ms lets the reset run on the next event-loop pass, which QTRY_COMPARE
        // spins until the style is empty.
        timer->start(0); // let the reset come now
        QTRY_COMPARE(gb->styleSheet(), QString());
    }

    // A register the calibration could not save is not written back from a guess.
    void calibrationKeepsUnreadRegister()
    {
        makeTab();
        board->setReg(4, 0x05);
        // Only the first read of register 4 goes unanswered, and that read is the calibration's
        // save of the register.
        board->mutedOnce[4] = 1; // the read that saves it
        w<QComboBox>("calibrateRcOscillator_cb")->setCurrentIndex(0);
        kit->clearLog();
        call("on_calibrate_pb_clicked");
        QCOMPARE(writes(4).size(), size_t(1)); // the damper forced, never restored from nothing
        QCOMPARE(int(board->reg(4)), 0x35);
    }

    void resonanceSaveRestore()
    {
        makeTab();
        board->setReg(4, 0x10); // damper "3 kOhm"
        board->setReg(1, 0x00); // damper off
        unsigned char v = 0;
        // This read pushes register 4 into the tab, so the damper box shows index 1 before the
        // check starts.
        QCOMPARE(comm->readRegister(4, &v, true, 1), 0);
        auto *damper = w<QComboBox>("antennaDamper_cb");
        auto *check = w<QComboBox>("checkResonanceFrequency_cb");
        QCOMPARE(damper->currentIndex(), 1);
        kit->clearLog();
        // Changing channel while a check runs saves register 1 only once; each channel sets the
        // damper field to 0x30 and its enable bit through a read-modify-verify.
        check->setCurrentIndex(2);
        check->setCurrentIndex(3);
        QCOMPARE(reads(1), 1 + 2 * 2); // the save once, and the read and verify of each modify
        QCOMPARE(damper->currentIndex(), 3);
        QCOMPARE(int(board->reg(4)) & 0x30, 0x30);
        QCOMPARE(int(board->reg(1)) & 0x10, 0x10);
        // Back to "none" restores the saved damper index 1 and turns the enable bit in register 1
        // off again.
        check->setCurrentIndex(0);
        QCOMPARE(damper->currentIndex(), 1);
        QCOMPARE(int(board->reg(4)) & 0x30, 0x10);
        QCOMPARE(int(board->reg(1)) & 0x10, 0x00);

        // doUpdate ends a running check.
        check->setCurrentIndex(1);
        // doUpdate ends the running check, sets the box to "none" and restores the saved damper.
        call("doUpdate");
        QCOMPARE(check->currentIndex(), 0);
        QCOMPARE(int(board->reg(1)) & 0x10, 0x00);
    }

    // A new tab never writes back what an earlier tab saved from its board.
    void resonanceStateStartsFresh()
    {
        makeTab();
        // The first tab saves register 1 with the damper bit set.
        board->setReg(1, 0x10);
        w<QComboBox>("checkResonanceFrequency_cb")->setCurrentIndex(1);
        delete tab; // the check was still running
        tab = nullptr;
        comm->disconnectDevice();
        // The new board state has the damper off, and the second tab must save and restore that
        // state.
        board->setReg(1, 0x00);
        makeTab();
        w<QComboBox>("checkResonanceFrequency_cb")->setCurrentIndex(2);
        QCOMPARE(reads(1), 1 + 2); // saved again: the save, the modify's read and verify
        w<QComboBox>("checkResonanceFrequency_cb")->setCurrentIndex(0);
        // The restore uses the second tab's own save, so bit 4 stays clear rather than coming back
        // as 0x10.
        QCOMPARE(int(board->reg(1)) & 0x10, 0x00);
    }

    void resonanceMeasurement_data()
    {
        QTest::addColumn<double>("hz"); // the channel's resonance; < 0: the count query is unanswered
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("failed");
        QTest::newRow("count 0") << 0.0 << "0 kHz" << false;
        // Row names give the count that matches hz = 256e6 / count; the label shows hz in kHz with
        // at most one decimal, so 256e6 / 2043, about 125306 Hz, appears as 125.3 kHz.
        QTest::newRow("count 1") << 256e6 << "256000 kHz" << false;
        QTest::newRow("count 2043") << 256e6 / 2043 << "125.3 kHz" << false;
        QTest::newRow("count 20000") << 12800.0 << "12.8 kHz" << false;
        // When the count query goes unanswered, the label shows 0 kHz and the tick's error is
        // nonzero.
        QTest::newRow("missing") << -1.0 << "0 kHz" << true;
    }

    void resonanceMeasurement()
    {
        QFETCH(double, hz);
        QFETCH(QString, label);
        QFETCH(bool, failed);
        makeTab();
        if (hz < 0)
            board->mutedCommands = {0x07};
        else
            board->setResonanceFrequency(2, hz);
        auto *shown = w<QLabel>("measuredFrequency_lb");
        w<QComboBox>("checkResonanceFrequency_cb")->setCurrentIndex(2);
        kit->clearLog();
        QSignalSpy errors(tab, &ReceiverTab::comError);
        call("doPeriodicUpdates");
        // A tick on channel 2 sends 0602 and then 0700, with a 300 ms GUI sleep between them when
        // the board answers.
        QCOMPARE(commands(), QStringList({"0602", "0700"}));
        if (!failed)
            QCOMPARE(testClock->guiSleptMs(), 300);
        QCOMPARE(shown->text(), label);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().value<VTXCommunication::Error>() != 0, failed);

        // Each tick is a new measurement.
        call("doPeriodicUpdates");
        // The log is not cleared, so a second measuring tick brings the total from two commands to
        // four.
        QCOMPARE(commands().size(), 4);

        // Back to "none": the next tick stops, resets the label, and the one after does nothing.
        w<QComboBox>("checkResonanceFrequency_cb")->setCurrentIndex(0);
        kit->clearLog();
        call("doPeriodicUpdates");
        QCOMPARE(commands(), QStringList{"0600"});
        QCOMPARE(shown->text(), QStringLiteral("measured\nfrequency"));
        kit->clearLog();
        call("doPeriodicUpdates");
        QVERIFY(commands().isEmpty());
        // Four ticks gave four comError signals: two measuring ticks, the stopping tick and the
        // idle one.
        QCOMPARE(errors.size(), 4);
    }

    void resonanceUnidentified()
    {
        makeTab();
        // With boardKind 0 the tick sends nothing, yet it still sets the label to 0 kHz and
        // reports error 0.
        comm->boardKind = 0;
        w<QComboBox>("checkResonanceFrequency_cb")->setCurrentIndex(1);
        kit->clearLog();
        QSignalSpy errors(tab, &ReceiverTab::comError);
        call("doPeriodicUpdates");
        QVERIFY(commands().isEmpty());
        QCOMPARE(w<QLabel>("measuredFrequency_lb")->text(), QStringLiteral("0 kHz"));
        QCOMPARE(int(errors.first().first().value<VTXCommunication::Error>()), 0);
    }

    // The ticker ticks at start and then every 1000 ms of the clock, drops ticks the tab has not
    // taken, and stops at once when the tab goes, over several tabs.
    void ticker()
    {
        // Four tabs are built and deleted in turn, so each new ticker must start from the current
        // clock time and none may outlive its tab.
        for (int cycle = 0; cycle < 4; ++cycle) {
            const int64_t start = testClock->nowUs();
            tab = new ReceiverTab(comm, qm583ReceiverTab());
            QSignalSpy errors(tab, &ReceiverTab::comError);
            auto *thread = tab->findChild<QThread *>();
            QCOMPARE(thread, nullptr); // not a child of the page

            // The ticker posts its tick before it sleeps, so once it sleeps the tick is queued.
            const int64_t slice = 20000; // the ticker sleeps in slices, so it hears a stop soon
            // waitForSleep returns the time the ticker sleeps until; the first slice ends 20 ms
            // after start.
            QCOMPARE(testClock->waitForSleep(start), start + slice);
            QCoreApplication::processEvents();
            QCOMPARE(errors.size(), 1);
            testClock->advanceMs(999);
            // At 999 ms the ticker cuts its slice short to wake exactly at the 1000 ms period
            // mark, and no tick is posted before then.
            QCOMPARE(testClock->waitForSleep(start + 999000), start + 1000000);
            QCoreApplication::processEvents();
            QCOMPARE(errors.size(), 1);
            testClock->advanceMs(1);
            // Reaching 1000 ms posts the second tick, and the ticker goes back to 20 ms slices.
            QCOMPARE(testClock->waitForSleep(start + 1000000), start + 1000000 + slice);
            QCoreApplication::processEvents();
            QCOMPARE(errors.size(), 2);

            // Five periods pass while the GUI thread takes no tick: one tick waits, the rest drop.
            for (int k = 2; k <= 6; ++k) {
                testClock->advanceMs(1000);
                const int64_t reached = start + k * 1000000;
                QCOMPARE(testClock->waitForSleep(reached), reached + slice);
            }
            QCoreApplication::processEvents();
            QCOMPARE(errors.size(), 3);
            // Taking the waiting tick lets no dropped one through while time stands still.
            QCoreApplication::processEvents();
            QCOMPARE(errors.size(), 3);

            // The ticker is asleep with time standing still, so the delete only returns if the
            // ticker hears the stop instead of waiting for the period.
            delete tab;
            tab = nullptr;
            // -1 means no thread is asleep on the clock: the ticker has ended, and the clock did
            // not move past the sixth period.
            QCOMPARE(testClock->sleeper(), int64_t(-1));
            QCOMPARE(testClock->nowUs(), start + 6000000);
        }
    }
};

// Creates the application object and runs each private slot as a test; the moc include below is
// required because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestReceiverTab)
#include "tst_receivertab.moc"
