// The QM582 receiver tab over the simulated QM582 receiver board: its form with fixed positions,
// its 25 bindings and the 16-bit receiver operations with the QM583's preset.
#include "boardcommand.h"
#include "plugintestsupport.h"
#include "qm582receiver.h"
#include "receivertab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace platform;

namespace {

// The 25 bound controls in binding order: the three channel enables and the three-mode low-power
// field, then the rows of the 16-bit forms.
QList<ExpectedBinding> qm582Bindings()
{
    const QStringList none;
    return QList<ExpectedBinding>{
               {"enableChannel1_cb", 0, 0x02, false, none},
               {"enableChannel2_cb", 0, 0x08, false, none},
               {"enableChannel3_cb", 0, 0x04, false, none},
               {"lowPowerMode_cb", 0, 0x30, false, {"disabled", "scanning mode", "on / off mode"}},
           }
           + sixteenBitBindings();
}

// The output reports on the wire: "read rr", "write rr vv" or "command xx yy".
QStringList wire(const SimKit &kit)
{
    QStringList out;
    for (const SimLogEntry &e : kit.log()) {
        if (e.pipe != SimLogEntry::InterruptOut || e.wire.size() < 2)
            continue;
        if (e.wire[0] == 0x02)
            out << QString::asprintf("read %d", e.wire[1]);
        else if (e.wire[0] == 0x01 && e.wire.size() > 2)
            out << QString::asprintf("write %d %02x", e.wire[1], e.wire[2]);
        else
            out << QString::asprintf("command %02x %02x", e.wire[0], e.wire[1]);
    }
    return out;
}

// The form's 59 widgets: those of the fixed-position forms, then its own.
QList<ExpectedWidget> qm582Widgets()
{
    return fixedFormWidgets() + QList<ExpectedWidget>{
        {"groupBox_4", "QGroupBox", "groupBox_2", "Power Down", {140, 20, 101, 61}},
        {"pwrDown_cb", "VTXCheckBox", "groupBox_4", "Power Down", {}},
        {"label", "QLabel", "calibrateRcOscillator_gb", "with \xc2\xb5" "C (over SPI)", {}},
        {"groupBox_18", "QGroupBox", "ReceiverTab", "General Settings", {470, 50, 231, 71}},
        {"groupBox_11", "QGroupBox", "ReceiverTab", "Correlator", {470, 200, 231, 171}},
        {"correlatorPattern_gb", "QGroupBox", "groupBox_11", "Correlator", {40, 70, 151, 71}},
    };
}

} // namespace

class TestQM582ReceiverTab : public QObject, ReceiverTabTest
{
    Q_OBJECT

    void makeTab(bool connectBoard = true) { ReceiverTabTest::makeTab(qm582ReceiverTab(), connectBoard); }
    void dataChanged(int reg, int value) { emit comm->dataChanged(uchar(reg), 0, false, uchar(value)); }
    bool enabled(const char *name) const { return w<QWidget>(name)->isEnabled(); }
    bool checked(const char *name) const { return w<QAbstractButton>(name)->isChecked(); }
    QString shown(const char *name) const { return w<QComboBox>(name)->currentText(); }

private slots:
    void init() { setUpKit(std::make_shared<MutableReceiver>(SimChip::QM582), SimChip::QM582); }
    void cleanup() { tearDownKit(); }

    void form_data() { addFormRows(qm582Widgets()); }

    void form()
    {
        QFETCH(QRect, geometry);
        makeTab(false);
        QWidget *x = checkFormRow(formDisabledWidgets());
        if (!x)
            return;
        if (!geometry.isEmpty())
            QCOMPARE(x->geometry(), geometry);
        QVERIFY(!x->layout());
    }

    // The page, the creation order inside the group boxes, the items the form gives, what it
    // lacks and the focus order.
    void formPage()
    {
        makeTab(false);
        QCOMPARE(tab->objectName(), QStringLiteral("ReceiverTab"));
        QCOMPARE(tab->size(), QSize(993, 582));
        QCOMPARE(tab->findChildren<QWidget *>(QRegularExpression("^(?!qt_)[a-z]")).size(), qm582Widgets().size());
        QCOMPARE(tab->windowTitle(), QStringLiteral("Receiver"));
        QCOMPARE(tab->parent(), nullptr);
        QVERIFY(!tab->layout());
        auto *store = w<QPushButton>("storeSettings_pb");
        QCOMPARE(store->toolTip(), QStringLiteral("Store Current QM582 Register Settings in Flash Memory"));
        QCOMPARE(store->statusTip(), store->toolTip());
        QCOMPARE(w<QLabel>("label")->text().at(5), QChar(0xB5));
        QCOMPARE(w<QLabel>("version_lb")->text(), QString());

        const auto children = [this](const char *parent) {
            QStringList names;
            for (QObject *o : w<QWidget>(parent)->children())
                if (o->isWidgetType())
                    names << o->objectName();
            return names;
        };
        QCOMPARE(children("groupBox_2"), QStringList({"lowPowerMode_cb", "lowPowerModeOffTime_cb", "groupBox_4"}));
        QCOMPARE(children("calibrateRcOscillator_gb"), QStringList({"calibrate_pb", "label"}));
        QCOMPARE(children("groupBox_9"),
                 QStringList({"enableDataSlicer_cb", "dataSlices_cb", "label_5", "reduceDataSlicer_cb"}));
        QCOMPARE(children("groupBox_11"), QStringList({"enableCorrelator_cb", "correlatorPattern_gb"}));
        QCOMPARE(children("groupBox_17"),
                 QStringList({"wakeupPattern2h_cb", "wakeupPattern1h_cb", "wakeupPattern2l_cb", "wakeupPattern1l_cb"}));

        checkSixteenBitItems();
        if (QTest::currentTestFailed())
            return;

        // Neither the QM583's own widgets nor the QM581's.
        for (const char *absent : {"calibrateRcOscillator_cb", "patternLength_gb", "correlator16bit_rb",
                                   "correlator32bit_rb", "enableManchesterDecoder_cb", "groupBox_13",
                                   "capacitorChannel1_cb", "groupBox_14", "checkResonanceFrequency_cb",
                                   "measuredFrequency_lb", "enableSensitivityBoost_cb", "dataMaskBeforeWakeup_cb",
                                   "displayCrystalOscillator_cb", "label_2", "label_3"})
            QVERIFY2(!tab->findChild<QWidget *>(QLatin1String(absent)), absent);

        // Focus goes through the form in reading order: the button row, the columns, Store.
        const QStringList order = {
            "presetDefault_pb", "clearWake_pb", "resetRssi_pb", "clearFalseWakeup_pb", "enableChannel1_cb",
            "enableChannel2_cb", "enableChannel3_cb", "lowPowerMode_cb", "lowPowerModeOffTime_cb", "pwrDown_cb",
            "crystalOscillator_rb", "rcOscillator_rb", "calibrate_pb", "enableAntennaDamper_cb", "antennaDamper_cb",
            "envelopDetectorTimeConstant_cb", "reduceDataSlicer_cb", "enableDataSlicer_cb", "dataSlices_cb",
            "positiveHysteresisOnly_rb", "posNegHysteresis_rb", "comparatorHysteresis_cb", "gainReduction_cb",
            "frequencyDetectionTolerance_cb", "agcOnlyOnCarrierBurst_cb", "agcUpDown_cb", "enableCorrelator_cb",
            "correlatorSinglePattern_rb", "correlatorDoublePattern_rb", "wakeupPattern1h_cb", "wakeupPattern1l_cb",
            "wakeupPattern2h_cb", "wakeupPattern2l_cb", "automaticTimeOut_cb", "dataRate_cb", "artificialWakeup_cb",
            "storeSettings_pb"};
        QCOMPARE(focusChain(tab), order);
    }

    // The form by itself connects nothing: only the tab's slot switches the data slicer pair.
    void noFormConnection()
    {
        QWidget page;
        qm582ReceiverTab().setupUi(&page);
        auto *slicer = page.findChild<QCheckBox *>(QStringLiteral("enableDataSlicer_cb"));
        QVERIFY(slicer);
        slicer->setChecked(true);
        QVERIFY(!page.findChild<QWidget *>(QStringLiteral("reduceDataSlicer_cb"))->isEnabled());
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("dataSlices_cb"))->isEnabled());
    }

    void bindings_data() { addBindingRows(qm582Bindings()); }
    void bindings()
    {
        makeTab();
        checkBindingRow();
    }

    void bindingOrder()
    {
        QCOMPARE(qm582Bindings().size(), 25);
        QCOMPARE(bindingNames(qm582ReceiverTab()), expectedNames(qm582Bindings()));
    }

    void register0_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QList<bool>>("buttons"); // channels 1, 2, 3, power down
        QTest::addColumn<int>("mode");            // lowPowerMode_cb index
        QTest::addColumn<bool>("offTime");
        QTest::newRow("0x2b: on / off") << 0x2b << QList<bool>{true, true, false, true} << 2 << true;
        QTest::newRow("0x14: scanning") << 0x14 << QList<bool>{false, false, true, false} << 1 << false;
        QTest::newRow("0x0e: disabled") << 0x0e << QList<bool>{true, true, true, false} << 0 << false;
        // Bits 5:4 = 3 name no item: the combo box shows none.
        QTest::newRow("0x31: field 3") << 0x31 << QList<bool>{false, false, false, true} << -1 << false;
    }

    // One dataChanged of register 0 sets its five controls, each from its own bits, and writes
    // nothing back.
    void register0()
    {
        QFETCH(int, value);
        QFETCH(QList<bool>, buttons);
        QFETCH(int, mode);
        QFETCH(bool, offTime);
        makeTab();
        w<QComboBox>("lowPowerMode_cb")->setCurrentIndex(2); // from "on / off mode"
        kit->clearLog();
        dataChanged(0, value);
        QCOMPARE((QList<bool>{checked("enableChannel1_cb"), checked("enableChannel2_cb"), checked("enableChannel3_cb"),
                              checked("pwrDown_cb")}),
                 buttons);
        QCOMPARE(w<QComboBox>("lowPowerMode_cb")->currentIndex(), mode);
        QCOMPARE(enabled("lowPowerModeOffTime_cb"), offTime);
        QVERIFY(kit->log().empty());
    }

    void lowPowerMode_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("offTime");
        QTest::newRow("disabled") << 0 << false;
        QTest::newRow("scanning mode") << 1 << false;
        QTest::newRow("on / off mode") << 2 << true;
    }

    // Only "on / off mode" makes the off time usable; each choice writes bits 5:4.
    void lowPowerMode()
    {
        QFETCH(int, index);
        QFETCH(bool, offTime);
        board->setReg(0, 0xcf);
        makeTab();
        auto *mode = w<QComboBox>("lowPowerMode_cb");
        mode->setCurrentIndex(index == 2 ? 1 : 2);
        kit->clearLog();
        mode->setCurrentIndex(index);
        QCOMPARE(enabled("lowPowerModeOffTime_cb"), offTime);
        QCOMPARE(int(writes(0).size()), 1);
        QCOMPARE(int(board->reg(0)), 0xcf | (index << 4)); // bits 7:6 read-only
    }

    // The oscillator pair follows register 1 bit 0, and the calibration group the RC oscillator.
    void oscillatorPair()
    {
        makeTab();
        // The form checks neither button; bit 0 = 1 keeps the group disabled.
        dataChanged(1, 0x03);
        QVERIFY(checked("crystalOscillator_rb"));
        QVERIFY(!checked("rcOscillator_rb"));
        QVERIFY(!enabled("calibrateRcOscillator_gb"));
        dataChanged(1, 0x02);
        QVERIFY(checked("rcOscillator_rb"));
        QVERIFY(!checked("crystalOscillator_rb"));
        QVERIFY(enabled("calibrateRcOscillator_gb"));
        dataChanged(1, 0x03); // and a change to the crystal disables it again
        QVERIFY(!enabled("calibrateRcOscillator_gb"));
        dataChanged(1, 0x02);

        // The user's choice writes bit 0 alone.
        board->setReg(1, 0x02);
        kit->clearLog();
        w<QAbstractButton>("crystalOscillator_rb")->click();
        QCOMPARE(int(board->reg(1)), 0x03);
        QVERIFY(!enabled("calibrateRcOscillator_gb"));
        w<QAbstractButton>("rcOscillator_rb")->click();
        QCOMPARE(int(board->reg(1)), 0x02);
        QVERIFY(enabled("calibrateRcOscillator_gb"));
        QCOMPARE(int(writes(1).size()), 2);
    }

    void calibration_data()
    {
        QTest::addColumn<int>("boardKind");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("receiver board") << 1 << QStringList{"command 05 02"};
        QTest::newRow("transmitter board") << 2 << QStringList{};
        QTest::newRow("no board") << 0 << QStringList{};
    }

    // Over SPI only: the command with a receiver board, then nothing: no wait, no result, no colour.
    void calibration()
    {
        QFETCH(int, boardKind);
        QFETCH(QStringList, sent);
        makeTab();
        comm->boardKind = boardKind;
        auto *group = w<QWidget>("calibrateRcOscillator_gb");
        group->setStyleSheet(QStringLiteral("before"));
        kit->clearLog();
        enableUpTo(w<QWidget>("calibrate_pb"), tab);
        w<QPushButton>("calibrate_pb")->click();
        QCOMPARE(wire(*kit), sent);
        QCOMPARE(testClock->guiSleptMs(), 0);
        QCOMPARE(group->styleSheet(), QStringLiteral("before"));
        auto *timer = tab->findChild<QTimer *>(QStringLiteral("calibrationResetTimer"));
        QVERIFY(!timer || !timer->isActive());
    }

    void dataRateWriteBack_data()
    {
        QTest::addColumn<int>("before"); // dataRate_cb index before the refresh
        QTest::addColumn<int>("reg7");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("writes"); // of register 7
        QTest::newRow("field 7, a change") << 0 << 0xe7 << 4 << QStringList{"write 7 e7"};
        QTest::newRow("field 7, no change") << 4 << 0xe7 << 4 << QStringList{};
        QTest::newRow("field 31") << 0 << 0x1f << 28 << QStringList{"write 7 1f"};
        QTest::newRow("field 1: none, 2 written") << 4 << 0x21 << -1 << QStringList{"write 7 22"};
        QTest::newRow("field 0 while none") << -1 << 0x20 << -1 << QStringList{};
    }

    // A refresh selects the rate from register 7 bits 4:0; a change writes the field back, and a
    // field below 3 leaves no selection, which writes 2 when it is a change.
    void dataRateWriteBack()
    {
        QFETCH(int, before);
        QFETCH(int, reg7);
        QFETCH(int, index);
        QFETCH(QStringList, writes);
        makeTab();
        w<QComboBox>("dataRate_cb")->setCurrentIndex(before);
        board->setReg(7, uint8_t(reg7));
        kit->clearLog();
        call("doUpdate");
        QCOMPARE(w<QComboBox>("dataRate_cb")->currentIndex(), index);
        QStringList written;
        for (const Write &x : this->writes(7))
            written << QString::asprintf("write 7 %02x", x.value);
        QCOMPARE(written, writes);
    }

    void preset_data()
    {
        QTest::addColumn<int>("boardKind");
        QTest::newRow("receiver board") << 1;
        QTest::newRow("transmitter board") << 2;
        QTest::newRow("no board") << 0;
    }

    // The QM583's preset: 05 04 with a receiver board, 300 ms in any case, the automatic time-out
    // bits set and a refresh; register 0 is not written.
    void preset()
    {
        QFETCH(int, boardKind);
        makeTab();
        comm->boardKind = boardKind;
        board->setReg(0, 0x2d);
        board->setReg(7, 0x07);
        QSignalSpy updates(tab, &ReceiverTab::updateRegisters);
        QSignalSpy errors(tab, &ReceiverTab::comError);
        kit->clearLog();
        w<QPushButton>("presetDefault_pb")->click();
        QStringList expected = {"read 7", "write 7 e7", "read 7", "read 4", "read 7", "read 5", "read 6"};
        if (boardKind == 1)
            expected.prepend(QStringLiteral("command 05 04"));
        QCOMPARE(wire(*kit), expected);
        QCOMPARE(testClock->guiSleptMs(), 300);
        QCOMPARE(int(board->reg(0)), boardKind == 1 ? 0x0e : 0x2d); // the board's own preset only
        QCOMPARE(shown("automaticTimeOut_cb"), QStringLiteral("350 msec"));
        QCOMPARE(updates.size(), 1);
        QCOMPARE(errors.size(), 1);
    }

    void commandButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("boardKind");
        const struct { const char *button, *command; } rows[] = {
            {"clearWake_pb", "05 00"}, {"resetRssi_pb", "05 01"}, {"clearFalseWakeup_pb", "05 03"},
            {"storeSettings_pb", "08 00"}};
        for (const auto &r : rows)
            for (int kind : {1, 2, 0})
                QTest::addRow("%s, board kind %d", r.button, kind) << r.button << r.command << kind;
    }

    // Each command button sends its command to an identified receiver board and nothing else.
    void commandButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, command);
        QFETCH(int, boardKind);
        makeTab();
        comm->boardKind = boardKind;
        QSignalSpy updates(tab, &ReceiverTab::updateRegisters);
        kit->clearLog();
        w<QPushButton>(button.toLatin1().constData())->click();
        QCOMPARE(wire(*kit), boardKind == 1 ? QStringList{"command " + command} : QStringList{});
        QVERIFY(updates.isEmpty());
    }

    // With the transmitter board identified, the bound controls and the register combo boxes still
    // write their registers; no board command goes out.
    void registersNotGated()
    {
        makeTab();
        comm->boardKind = BoardCommand::TransmitterBoard;
        board->setReg(0, 0x00);
        kit->clearLog();
        w<QAbstractButton>("enableChannel2_cb")->click();
        w<QComboBox>("lowPowerMode_cb")->setCurrentIndex(1);
        w<QComboBox>("gainReduction_cb")->setCurrentIndex(6);
        w<QComboBox>("dataRate_cb")->setCurrentIndex(0);
        w<QComboBox>("wakeupPattern2h_cb")->setCurrentIndex(2);
        QCOMPARE(int(board->reg(0)), 0x18);
        QCOMPARE(int(board->reg(4)) & 0x0f, 14);
        QCOMPARE(int(board->reg(7)) & 0x1f, 3);
        QCOMPARE(int(board->reg(5)) >> 4, 9);
        QVERIFY(commands().isEmpty());
    }

    // The ticker calls doPeriodicUpdates every second: it sends and reports nothing.
    void periodicUpdatesAreQuiet()
    {
        makeTab();
        QSignalSpy errors(tab, &ReceiverTab::comError);
        testClock->waitForSleep(testClock->nowUs()); // the first tick went out
        QCoreApplication::processEvents();
        call("doPeriodicUpdates");
        const int64_t start = testClock->nowUs();
        testClock->advanceMs(1000);
        testClock->waitForSleep(start + 1000000); // and the one a second later
        QCoreApplication::processEvents();
        QVERIFY(kit->log().empty());
        QVERIFY(errors.isEmpty());
    }
};

QTEST_MAIN(TestQM582ReceiverTab)
#include "tst_qm582receivertab.moc"
