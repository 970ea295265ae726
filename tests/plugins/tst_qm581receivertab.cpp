// The QM581 receiver tab over the simulated QM581 receiver board: its form with layouts, its 22
// bindings and the 16-bit receiver operations.
#include "boardcommand.h"
#include "plugintestsupport.h"
#include "qm581receiver.h"
#include "receivertab.h"
#include "vtxcheckbox.h"
#include "vtxcombobox.h"
#include "vtxgroupbox.h"
#include "vtxradiobutton.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace platform;

namespace {

// Where a widget sits: "<layout> row,column" (",rowspan,colspan" when it spans) in a grid,
// "<layout> index" in a box layout, "" when no layout of its parent holds it.
QString placeIn(QLayout *layout, QLayoutItem *wanted)
{
    // Walks the layout in order; an item matches when it is the wanted item, holds the same widget
    // or holds the same layout. Grid hits give "name r,c", plus ",rs,cs" when spanning; box hits
    // give "name index". Otherwise it recurses into nested layouts, so a nested hit carries the
    // inner layout's name, e.g. "gridLayout_15 0,1".
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item == wanted || (item->widget() && item->widget() == wanted->widget())
            || (item->layout() && item->layout() == wanted->layout())) {
            if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
                int r, c, rs, cs;
                grid->getItemPosition(i, &r, &c, &rs, &cs);
                QString place = QStringLiteral("%1 %2,%3").arg(layout->objectName()).arg(r).arg(c);
                if (rs != 1 || cs != 1)
                    place += QStringLiteral(",%1,%2").arg(rs).arg(cs);
                return place;
            }
            return QStringLiteral("%1 %2").arg(layout->objectName()).arg(i);
        }
        if (QLayout *inner = item->layout()) {
            const QString place = placeIn(inner, wanted);
            if (!place.isEmpty())
                return place;
        }
    }
    return QString();
}

// A temporary QWidgetItem for w is not in any layout, so placeIn can only match it by its widget.
QString placeOf(QWidget *w)
{
    QWidget *parent = w->parentWidget();
    if (!parent || !parent->layout())
        return QString();
    QWidgetItem item(w);
    return placeIn(parent->layout(), &item);
}

// Searches only the page's top layout, and returns the cell of the named inner layout without a
// layout name, e.g. "1,4,1,2" for verticalLayout_3.
QString placeOfLayout(QWidget *page, const char *name)
{
    QLayout *inner = page->findChild<QLayout *>(QLatin1String(name));
    if (!inner || !page->layout())
        return QString();
    for (int i = 0; i < page->layout()->count(); ++i)
        if (page->layout()->itemAt(i)->layout() == inner) {
            int r, c, rs, cs;
            // The page's top layout must be a QGridLayout for this cast to hold.
            static_cast<QGridLayout *>(page->layout())->getItemPosition(i, &r, &c, &rs, &cs);
            QString place = QStringLiteral("%1,%2").arg(r).arg(c);
            if (rs != 1 || cs != 1)
                place += QStringLiteral(",%1,%2").arg(rs).arg(cs);
            return place;
        }
    return QString();
}

// The 22 bound controls in binding order: the one-bit low-power mode, then the rows of the 16-bit
// forms.
QList<ExpectedBinding> qm581Bindings()
{
    // The low-power entry follows bit 0x20 of register 0, as registerValues shows;
    // sixteenBitBindings supplies the other 21 entries of the 22.
    return QList<ExpectedBinding>{{"lowPowerMode_cb", 0, 0x20, false, {"disabled", "on / off mode"}}}
           + sixteenBitBindings();
}

} // namespace

class TestQM581ReceiverTab : public QObject, ReceiverTabTest
{
    Q_OBJECT

    void makeTab(bool connectBoard = true) { ReceiverTabTest::makeTab(qm581ReceiverTab(), connectBoard); }
    // The tests rely on a read through comm updating the widgets bound to that register, so this
    // brings the tab in line with a value set on the board.
    void readBack(int reg)
    {
        unsigned char v = 0;
        QCOMPARE(comm->readRegister(uchar(reg), &v, true, 1), 0);
    }
    // The registers read, each once, in the order of their first read.
    QList<int> readOrder() const
    {
        // Keeps InterruptOut entries whose command byte is 0x02 and takes byte 2 as the register,
        // adding each only once: reads of 4, 4, 7 give {4, 7}.
        QList<int> out;
        for (const SimLogEntry &e : kit->log())
            if (e.pipe == SimLogEntry::InterruptOut && e.data.size() > 2 && e.data[1] == 0x02 && !out.contains(e.data[2]))
                out << e.data[2];
        return out;
    }

private slots:
    // Each test gets a fresh kit around a new MutableReceiver, so register values and logs never
    // carry over; cleanup tears it down.
    void init() { setUpKit(std::make_shared<MutableReceiver>(SimChip::QM581), SimChip::QM581); }
    void cleanup() { tearDownKit(); }

    void form_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QString>("text");  // button or label text, group-box title
        QTest::addColumn<QString>("place"); // the layout cell

        // place is "layout r,c" for cells in the page's layouts, a bare "r,c" inside group boxes,
        // and empty for the two groupBox_11 children, which have no layout.
        struct Row { const char *name, *cls, *parent, *text, *place; };
        const Row rows[] = {
            {"version_lb", "QLabel", "ReceiverTab", "Frimware Version:", "gridLayout_16 0,0"},
            {"groupBox", "QGroupBox", "ReceiverTab", "", "gridLayout_16 0,2,1,4"},
            {"presetDefault_pb", "QPushButton", "groupBox", "Preset Default", "gridLayout_15 0,0"},
            {"clearWake_pb", "QPushButton", "groupBox", "Clear Wake", "gridLayout_15 0,1"},
            {"resetRssi_pb", "QPushButton", "groupBox", "Reset RSSI", "gridLayout_15 0,2"},
            {"clearFalseWakeup_pb", "QPushButton", "groupBox", "Clear False Wakeup", "gridLayout_15 0,3"},
            {"groupBox_2", "QGroupBox", "ReceiverTab", "Low Power Mode", "verticalLayout 0"},
            {"label", "QLabel", "groupBox_2", "Mode", "0,0"},
            {"label_2", "QLabel", "groupBox_2", "", "0,1"},
            {"lowPowerMode_cb", "VTXComboBox", "groupBox_2", "", "1,0"},
            {"lowPowerModeOffTime_cb", "VTXComboBox", "groupBox_2", "", "1,1"},
            {"pwrDown_cb", "VTXCheckBox", "groupBox_2", "Power Down", "1,2"},
            {"groupBox_3", "QGroupBox", "ReceiverTab", "Clock Generator", "verticalLayout 1"},
            {"crystalOscillator_rb", "VTXRadioButton", "groupBox_3", "Crystal oscillator", "0,0"},
            {"rcOscillator_rb", "VTXRadioButton", "groupBox_3", "RC oscillator", "1,0"},
            {"calibrateRcOscillator_gb", "VTXGroupBox", "ReceiverTab", "Calibrate RC Oscillator", "verticalLayout 2"},
            {"label_3", "QLabel", "calibrateRcOscillator_gb", "with \xc2\xb5" "C (over SPI)", "0,0"},
            {"calibrate_pb", "QPushButton", "calibrateRcOscillator_gb", "Calibrate", "0,1"},
            {"groupBox_5", "QGroupBox", "ReceiverTab", "Antenna Damper", "verticalLayout 3"},
            {"enableAntennaDamper_cb", "VTXCheckBox", "groupBox_5", "Enable", "0,0"},
            {"antennaDamper_cb", "VTXComboBox", "groupBox_5", "", "1,0"},
            {"groupBox_6", "QGroupBox", "ReceiverTab", "Gain Reduction", "verticalLayout 4"},
            {"gainReduction_cb", "QComboBox", "groupBox_6", "", "0,0"},
            {"groupBox_16", "QGroupBox", "ReceiverTab", "Automatic Time-Out", "verticalLayout 5"},
            {"automaticTimeOut_cb", "VTXComboBox", "groupBox_16", "", "0,0"},
            {"groupBox_8", "QGroupBox", "ReceiverTab", "Envelop Detector Time Constant", "verticalLayout_2 0"},
            {"label_4", "QLabel", "groupBox_8", "Symbol Rate", "0,0"},
            {"envelopDetectorTimeConstant_cb", "VTXComboBox", "groupBox_8", "", "1,0"},
            {"groupBox_9", "QGroupBox", "ReceiverTab", "Data Slicer", "verticalLayout_2 1"},
            {"reduceDataSlicer_cb", "VTXCheckBox", "groupBox_9", "hard threshold reduction", "0,0,1,2"},
            {"enableDataSlicer_cb", "VTXCheckBox", "groupBox_9", "hard threshold enable", "1,0,1,2"},
            {"label_5", "QLabel", "groupBox_9", "Minimum Preamble Length", "2,0,1,2"},
            {"dataSlices_cb", "VTXComboBox", "groupBox_9", "", "3,0"},
            {"groupBox_10", "QGroupBox", "ReceiverTab", "Comparator Hysteresis", "verticalLayout_2 2"},
            {"positiveHysteresisOnly_rb", "VTXRadioButton", "groupBox_10", "Positive hysteresis only", "0,0,1,2"},
            {"posNegHysteresis_rb", "VTXRadioButton", "groupBox_10", "Pos && neg hysteresis", "1,0,1,2"},
            {"comparatorHysteresis_cb", "VTXComboBox", "groupBox_10", "", "2,0"},
            {"groupBox_7", "QGroupBox", "ReceiverTab", "Frequency Detection Tolerance", "verticalLayout_2 3"},
            {"frequencyDetectionTolerance_cb", "VTXComboBox", "groupBox_7", "", "0,0"},
            {"groupBox_17", "QGroupBox", "ReceiverTab", "Wakeup Pattern (Manchester)", "verticalLayout_2 4"},
            {"wakeupPattern1h_cb", "QComboBox", "groupBox_17", "", "0,0"},
            {"wakeupPattern1l_cb", "QComboBox", "groupBox_17", "", "0,1"},
            {"wakeupPattern2h_cb", "QComboBox", "groupBox_17", "", "0,2"},
            {"wakeupPattern2l_cb", "QComboBox", "groupBox_17", "", "0,3"},
            {"groupBox_18", "QGroupBox", "ReceiverTab", "General Settings", "verticalLayout_3 0"},
            {"agcOnlyOnCarrierBurst_cb", "VTXCheckBox", "groupBox_18", "AGC only on carrier burst", "0,0"},
            {"agcUpDown_cb", "VTXCheckBox", "groupBox_18", "AGC UP-DOWN", "1,0"},
            {"groupBox_11", "QGroupBox", "ReceiverTab", "Correlator", "verticalLayout_3 1"},
            {"enableCorrelator_cb", "VTXCheckBox", "groupBox_11", "Enable correlator", ""},
            {"correlatorPattern_gb", "QGroupBox", "groupBox_11", "Correlator", ""},
            {"correlatorSinglePattern_rb", "VTXRadioButton", "correlatorPattern_gb", "Single pattern", "0,0"},
            {"correlatorDoublePattern_rb", "VTXRadioButton", "correlatorPattern_gb", "Double pattern", "1,0"},
            {"groupBox_15", "QGroupBox", "ReceiverTab", "Symbol Rate", "verticalLayout_3 2"},
            {"dataRate_cb", "QComboBox", "groupBox_15", "", "0,0"},
            {"groupBox_12", "QGroupBox", "ReceiverTab", "Artificial Wakeup", "verticalLayout_3 3"},
            {"artificialWakeup_cb", "VTXComboBox", "groupBox_12", "", "0,0"},
            {"storeSettings_pb", "QPushButton", "ReceiverTab", "Store Settings", "gridLayout_16 2,5"},
        };
        // Keeps the row count in step with the form, so adding or removing a widget fails the
        // build until this table is updated.
        static_assert(sizeof(rows) / sizeof(rows[0]) == 57, "the form has 57 widgets");
        for (const Row &r : rows)
            QTest::newRow(r.name) << r.cls << r.parent << QString::fromUtf8(r.text) << QString::fromLatin1(r.place);
    }

    // Built without a board. checkFormRow returns null once the row has already failed. When the
    // expected place has no space, the layout name is cut off, so "gridLayout_x 0,0" becomes
    // "0,0", and an empty place stays empty.
    void form()
    {
        QFETCH(QString, place);
        makeTab(false);
        QWidget *x = checkFormRow(formDisabledWidgets());
        if (!x)
            return;
        // Cells inside a group box are named without their layout's name.
        QString at = placeOf(x);
        if (!place.contains(QLatin1Char(' ')))
            at = at.section(QLatin1Char(' '), 1);
        QCOMPARE(at, place);
    }

    // The page, the outline's sizes and the items the form gives.
    void formPage()
    {
        makeTab(false);
        QCOMPARE(tab->objectName(), QStringLiteral("ReceiverTab"));
        QCOMPARE(tab->size(), QSize(802, 539));
        QCOMPARE(tab->windowTitle(), QStringLiteral("Receiver"));
        QCOMPARE(tab->parent(), nullptr);
        QCOMPARE(tab->layout()->objectName(), QStringLiteral("gridLayout_16"));
        QCOMPARE(placeOfLayout(tab, "verticalLayout"), QStringLiteral("1,0"));
        QCOMPARE(placeOfLayout(tab, "verticalLayout_2"), QStringLiteral("1,2"));
        QCOMPARE(placeOfLayout(tab, "verticalLayout_3"), QStringLiteral("1,4,1,2"));
        auto *grid = static_cast<QGridLayout *>(tab->layout());
        // Cells 1,1 and 1,3 of the top grid hold spacers between the three columns; only the first
        // expands vertically.
        QLayoutItem *between = grid->itemAtPosition(1, 1);
        QVERIFY(between && between->spacerItem());
        QCOMPARE(between->sizeHint(), QSize(20, 438));
        QVERIFY(between->expandingDirections() & Qt::Vertical);
        QLayoutItem *beside = grid->itemAtPosition(1, 3);
        QVERIFY(beside && beside->spacerItem());
        QCOMPARE(beside->sizeHint(), QSize(20, 20));

        QCOMPARE(w<QWidget>("groupBox")->maximumHeight(), 45);
        QCOMPARE(w<QWidget>("groupBox_16")->minimumWidth(), 130);
        QCOMPARE(w<QWidget>("groupBox_8")->minimumWidth(), 170);
        QCOMPARE(w<QWidget>("groupBox_11")->minimumSize(), QSize(180, 160));
        QCOMPARE(w<QWidget>("groupBox_15")->minimumWidth(), 130);
        QCOMPARE(w<QWidget>("frequencyDetectionTolerance_cb")->minimumWidth(), 100);
        QCOMPARE(w<QWidget>("correlatorPattern_gb")->minimumHeight(), 70);
        // With no layout, the children of groupBox_11 keep the fixed geometries checked on the
        // next two lines.
        QVERIFY(!w<QWidget>("groupBox_11")->layout());
        QCOMPARE(w<QWidget>("enableCorrelator_cb")->geometry(), QRect(11, 24, 106, 18));
        QCOMPARE(w<QWidget>("correlatorPattern_gb")->geometry(), QRect(11, 72, 117, 77));

        auto *store = w<QPushButton>("storeSettings_pb");
        QCOMPARE(store->toolTip(), QStringLiteral("Store Current QM581 Register Settings in Flash Memory"));
        QCOMPARE(store->statusTip(), store->toolTip());
        // "with " is five characters, so index 5 is the micro sign that form_data wrote as UTF-8
        // \xc2\xb5.
        QCOMPARE(w<QLabel>("label_3")->text().at(5), QChar(0xB5));

        // A helper that fails only returns from itself, so the test has to check for failure and
        // stop here.
        checkSixteenBitItems();
        if (QTest::currentTestFailed())
            return;

        // The QM583's own widgets are not there.
        for (const char *absent : {"calibrateRcOscillator_cb", "patternLength_gb", "correlator16bit_rb",
                                   "correlator32bit_rb", "checkResonanceFrequency_cb", "measuredFrequency_lb",
                                   "displayCrystalOscillator_cb", "enableChannel1_cb", "enableManchesterDecoder_cb",
                                   "enableSensitivityBoost_cb", "dataMaskBeforeWakeup_cb", "groupBox_13",
                                   "groupBox_14", "capacitorChannel1_cb"})
            QVERIFY2(!tab->findChild<QWidget *>(QLatin1String(absent)), absent);

        // Focus goes through the form in reading order: the button row, the columns, Store.
        const QStringList order = {
            "presetDefault_pb", "clearWake_pb", "resetRssi_pb", "clearFalseWakeup_pb", "lowPowerMode_cb",
            "lowPowerModeOffTime_cb", "pwrDown_cb", "crystalOscillator_rb", "rcOscillator_rb", "calibrate_pb",
            "enableAntennaDamper_cb", "antennaDamper_cb", "gainReduction_cb", "automaticTimeOut_cb",
            "envelopDetectorTimeConstant_cb", "reduceDataSlicer_cb", "enableDataSlicer_cb", "dataSlices_cb",
            "positiveHysteresisOnly_rb", "posNegHysteresis_rb", "comparatorHysteresis_cb",
            "frequencyDetectionTolerance_cb", "wakeupPattern1h_cb", "wakeupPattern1l_cb", "wakeupPattern2h_cb",
            "wakeupPattern2l_cb", "agcOnlyOnCarrierBurst_cb", "agcUpDown_cb", "enableCorrelator_cb",
            "correlatorSinglePattern_rb", "correlatorDoublePattern_rb", "dataRate_cb", "artificialWakeup_cb",
            "storeSettings_pb"};
        // Compares the whole chain, so a widget added to the form has to be placed in this list as
        // well.
        QCOMPARE(focusChain(tab), order);
    }

    // Construction writes and sends nothing, and the ticker's ticks report nothing.
    void constructionIsQuiet()
    {
        // Connecting before the tab exists means no identification traffic can reach the log when
        // the tab is built.
        QCOMPARE(comm->connectDevice(), 0); // before the tab exists: no identification
        kit->clearLog();
        tab = new ReceiverTab(comm, qm581ReceiverTab());
        QSignalSpy errors(tab, &ReceiverTab::comError);
        const int64_t start = testClock->nowUs();
        // Waits for the first tick, then advances the manual clock by 1000 ms to release the next
        // one; neither tick may log traffic or emit comError.
        testClock->waitForSleep(start); // the first tick went out
        QCoreApplication::processEvents();
        testClock->advanceMs(1000);
        testClock->waitForSleep(start + 1000000); // and the one a second later
        QCoreApplication::processEvents();
        QVERIFY(errors.isEmpty());
        QVERIFY(kit->log().empty());
        // Calling the periodic update directly must be just as silent.
        call("doPeriodicUpdates");
        QVERIFY(errors.isEmpty());
        QVERIFY(kit->log().empty());
    }

    void bindings_data() { addBindingRows(qm581Bindings()); }

    // The control's binding, its items, register value to widget state, and one user change
    // to exactly one write of the field.
    void bindings()
    {
        // makeTab() connects the board, so the row's write is checked against the simulated
        // registers.
        makeTab();
        checkBindingRow();
    }

    void bindingOrder()
    {
        // 22 = the low-power entry + 21 from sixteenBitBindings; the names must come in the tab's
        // binding order.
        QCOMPARE(qm581Bindings().size(), 22);
        QCOMPARE(bindingNames(qm581ReceiverTab()), expectedNames(qm581Bindings()));
    }

    // Several controls of one register follow one value, each from its own bits, and the enable
    // rules follow them.
    void registerValues()
    {
        // Register 0 = 0x20 shows "on / off mode" and enables the off-time box; 0x21 also checks
        // Power Down through bit 0x01. Choosing "disabled" then makes one write that clears 0x20,
        // giving 0x01, and disables the off-time box.
        makeTab();
        board->setReg(0, 0x20);
        readBack(0);
        QCOMPARE(w<QComboBox>("lowPowerMode_cb")->currentText(), QStringLiteral("on / off mode"));
        QVERIFY(w<QWidget>("lowPowerModeOffTime_cb")->isEnabled());
        QVERIFY(!w<QCheckBox>("pwrDown_cb")->isChecked());
        board->setReg(0, 0x21);
        readBack(0);
        QVERIFY(w<QCheckBox>("pwrDown_cb")->isChecked());
        kit->clearLog();
        w<QComboBox>("lowPowerMode_cb")->setCurrentIndex(0); // "disabled"
        QCOMPARE(int(writes(0).size()), 1);
        QCOMPARE(int(board->reg(0)), 0x01);
        QVERIFY(!w<QWidget>("lowPowerModeOffTime_cb")->isEnabled());

        // The low nibble is kept so that the gain field is unchanged; the high nibble 0xf sets the
        // off time to "8 ms" and the damper to "27 kOhm".
        const int gain = board->reg(4) & 0x0f;
        board->setReg(4, uint8_t(0xf0 | gain));
        readBack(4);
        QCOMPARE(w<QComboBox>("lowPowerModeOffTime_cb")->currentText(), QStringLiteral("8 ms"));
        QCOMPARE(w<QComboBox>("antennaDamper_cb")->currentText(), QStringLiteral("27 kOhm"));

        // One value, 0x80 in register 3, drives four controls, each from its own bits.
        board->setReg(3, 0x80);
        readBack(3);
        QCOMPARE(w<QComboBox>("comparatorHysteresis_cb")->currentText(), QStringLiteral("20 mV"));
        QVERIFY(w<QRadioButton>("posNegHysteresis_rb")->isChecked());
        QCOMPARE(w<QComboBox>("dataSlices_cb")->currentText(), QStringLiteral("0.8 ms"));
        QCOMPARE(w<QComboBox>("envelopDetectorTimeConstant_cb")->currentText(), QStringLiteral("4096 symbols/s"));

        // Each enable rule follows its bit of register 1: 0x00 and 0x93 give opposite states for
        // all five widgets checked.
        board->setReg(1, 0x00); // RC oscillator, damper, slicer and correlator off
        readBack(1);
        QVERIFY(w<QWidget>("calibrateRcOscillator_gb")->isEnabled());
        QVERIFY(!w<QWidget>("antennaDamper_cb")->isEnabled());
        QVERIFY(w<QWidget>("dataSlices_cb")->isEnabled());
        QVERIFY(!w<QWidget>("reduceDataSlicer_cb")->isEnabled());
        QVERIFY(!w<QWidget>("correlatorPattern_gb")->isEnabled());
        board->setReg(1, 0x93); // crystal, damper, slicer and correlator on
        readBack(1);
        QVERIFY(!w<QWidget>("calibrateRcOscillator_gb")->isEnabled());
        QVERIFY(w<QWidget>("antennaDamper_cb")->isEnabled());
        QVERIFY(!w<QWidget>("dataSlices_cb")->isEnabled());
        QVERIFY(w<QWidget>("reduceDataSlicer_cb")->isEnabled());
        QVERIFY(w<QWidget>("correlatorPattern_gb")->isEnabled());
    }

    // The form's own connection and the slot switch the data slicer pair on every click.
    void dataSlicerClicks()
    {
        // Starting from 0x00, the first click sets bit 0x80 of register 1 and swaps which slicer
        // control is enabled; the second click clears the bit and swaps them back.
        makeTab();
        board->setReg(1, 0x00);
        readBack(1);
        auto *slicer = w<QCheckBox>("enableDataSlicer_cb");
        slicer->click();
        QVERIFY(w<QWidget>("reduceDataSlicer_cb")->isEnabled());
        QVERIFY(!w<QWidget>("dataSlices_cb")->isEnabled());
        QCOMPARE(int(board->reg(1)) & 0x80, 0x80);
        slicer->click();
        QVERIFY(!w<QWidget>("reduceDataSlicer_cb")->isEnabled());
        QVERIFY(w<QWidget>("dataSlices_cb")->isEnabled());
        QCOMPARE(int(board->reg(1)) & 0x80, 0);
    }

    void doUpdate_data()
    {
        // In these rows register 7 = 0x07 selects rate index 4, 0x1f index 28 and 0x03 index 0.
        // Register 5 = 0x96 shows 2h "9" and 2l "6"; 0x12 has nibbles with no item, so both boxes
        // are empty.
        QTest::addColumn<int>("reg4");
        QTest::addColumn<int>("reg7");
        QTest::addColumn<int>("reg5");
        QTest::addColumn<int>("reg6");
        QTest::addColumn<int>("gainIndex");
        QTest::addColumn<int>("rateIndex");
        QTest::addColumn<QStringList>("patterns"); // 2h, 2l, 1h, 1l
        QTest::addColumn<QList<int>>("after");     // registers 4, 7, 5, 6 after the refresh
        QTest::newRow("0x96 / 0x5A") << 0x00 << 0x07 << 0x96 << 0x5a << 0 << 4 << QStringList{"9", "6", "5", "A"}
                                     << QList<int>{0x00, 0x07, 0x96, 0x5a};
        QTest::newRow("0x12 loses 2h and 2l") << 0x00 << 0x07 << 0x12 << 0x5a << 0 << 4 << QStringList{"", "", "5", "A"}
                                              << QList<int>{0x00, 0x07, 0x12, 0x5a};
        QTest::newRow("rate 0x1F") << 0x00 << 0x1f << 0x96 << 0x5a << 0 << 28 << QStringList{"9", "6", "5", "A"}
                                   << QList<int>{0x00, 0x1f, 0x96, 0x5a};
        QTest::newRow("rate 0x03") << 0x00 << 0x03 << 0x96 << 0x5a << 0 << 0 << QStringList{"9", "6", "5", "A"}
                                   << QList<int>{0x00, 0x03, 0x96, 0x5a};
        // Gain nibble 5 selects index 1, and the refresh writes that item's value back, leaving
        // register 4 at 0x04.
        QTest::newRow("gain nibble 5") << 0x05 << 0x07 << 0x96 << 0x5a << 1 << 4 << QStringList{"9", "6", "5", "A"}
                                       << QList<int>{0x04, 0x07, 0x96, 0x5a};
    }

    // Registers 4, 7, 5 and 6 in this order, no register 0, and the 16-bit pattern every time.
    void doUpdate()
    {
        QFETCH(int, reg4);
        QFETCH(int, reg7);
        QFETCH(int, reg5);
        QFETCH(int, reg6);
        QFETCH(int, gainIndex);
        QFETCH(int, rateIndex);
        QFETCH(QStringList, patterns);
        QFETCH(QList<int>, after);
        makeTab();
        // Start from selections the new values change.
        w<QComboBox>("gainReduction_cb")->setCurrentIndex(3);
        w<QComboBox>("dataRate_cb")->setCurrentIndex(5);
        for (const char *p : {"wakeupPattern2h_cb", "wakeupPattern2l_cb", "wakeupPattern1h_cb", "wakeupPattern1l_cb"})
            w<QComboBox>(p)->setCurrentIndex(1);
        board->setReg(4, uint8_t(reg4));
        board->setReg(7, uint8_t(reg7));
        board->setReg(5, uint8_t(reg5));
        board->setReg(6, uint8_t(reg6));
        // Clearing the log here limits readOrder and writes to the traffic of doUpdate alone.
        kit->clearLog();
        QSignalSpy errors(tab, &ReceiverTab::comError);
        QSignalSpy updates(tab, &ReceiverTab::updateRegisters);
        call("doUpdate");
        QCOMPARE(w<QComboBox>("gainReduction_cb")->currentIndex(), gainIndex);
        QCOMPARE(w<QComboBox>("dataRate_cb")->currentIndex(), rateIndex);
        QStringList shown;
        for (const char *p : {"wakeupPattern2h_cb", "wakeupPattern2l_cb", "wakeupPattern1h_cb", "wakeupPattern1l_cb"})
            shown << w<QComboBox>(p)->currentText();
        QCOMPARE(shown, patterns);
        QCOMPARE((QList<int>{board->reg(4), board->reg(7), board->reg(5), board->reg(6)}), after);
        // A nibble with no item writes nothing back; the others write what they show.
        for (const Write &x : writes(5))
            QCOMPARE(x.value, reg5);
        if (patterns.first().isEmpty())
            QVERIFY(writes(5).empty());
        // Exactly registers 4, 7, 5 and 6, in that order; register 0 is never read.
        QCOMPARE(readOrder(), (QList<int>{4, 7, 5, 6}));
        QCOMPARE(updates.size(), 1);
        // A successful refresh still emits comError once, carrying error 0.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(int(errors.first().first().value<VTXCommunication::Error>()), 0);
    }

    void doUpdateErrors_data()
    {
        // Muting reads of register 4 or 7 makes the single report non-zero; muting both pattern
        // registers still reports 0.
        QTest::addColumn<QList<int>>("muted");
        QTest::addColumn<bool>("failed");
        QTest::newRow("register 4") << QList<int>{4} << true;
        QTest::newRow("register 7") << QList<int>{7} << true;
        QTest::newRow("pattern registers") << QList<int>{5, 6} << false;
    }

    void doUpdateErrors()
    {
        QFETCH(QList<int>, muted);
        QFETCH(bool, failed);
        makeTab();
        for (int r : muted)
            board->mutedReads.insert(uint8_t(r));
        QSignalSpy errors(tab, &ReceiverTab::comError);
        call("doUpdate");
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().value<VTXCommunication::Error>() != 0, failed);
    }

    // Every change of a pattern box writes its nibble: no operation of this tab disarms them.
    void patternSlots()
    {
        // After the refresh from 0x96 / 0x5a, the box items run "5", "6", "9", "A" by index; each
        // change writes its nibble, so four changes make four writes.
        makeTab();
        board->setReg(5, 0x96);
        board->setReg(6, 0x5a);
        call("doUpdate");
        kit->clearLog();
        w<QComboBox>("wakeupPattern2h_cb")->setCurrentIndex(3); // "A"
        w<QComboBox>("wakeupPattern2l_cb")->setCurrentIndex(0); // "5"
        w<QComboBox>("wakeupPattern1h_cb")->setCurrentIndex(2); // "9"
        w<QComboBox>("wakeupPattern1l_cb")->setCurrentIndex(1); // "6"
        QCOMPARE(int(writes().size()), 4);
        QCOMPARE(int(board->reg(5)), 0xa5);
        QCOMPARE(int(board->reg(6)), 0x96);
    }

    void buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("boardKind");
        // Each button gets three rows: boardKind 1 (receiver), 2 (transmitter) and 0 (none
        // identified).
        const struct { const char *button, *command; } rows[] = {
            {"clearWake_pb", "0500"}, {"resetRssi_pb", "0501"}, {"clearFalseWakeup_pb", "0503"},
            {"storeSettings_pb", "0800"}, {"calibrate_pb", "0502"}, {"presetDefault_pb", "0504"}};
        for (const auto &r : rows) {
            QTest::addRow("%s", r.button) << r.button << r.command << 1;
            QTest::addRow("%s, transmitter board", r.button) << r.button << r.command << 2;
            QTest::addRow("%s, no board", r.button) << r.button << r.command << 0;
        }
    }

    // Each button sends its one command to an identified receiver board, and nothing otherwise.
    // The calibration is that command alone; the preset also writes and refreshes in any case.
    void buttons()
    {
        QFETCH(QString, button);
        QFETCH(QString, command);
        QFETCH(int, boardKind);
        makeTab();
        // Setting boardKind directly stands for the outcome of identification, so the gating can
        // be checked without a matching board.
        comm->boardKind = boardKind;
        // Register 0 = 0x2d has bits 3:2 set (0x2d & 0x0c = 0x0c), so that the preset clearing
        // them is visible; register 7 starts at 0x03.
        board->setReg(0, 0x2d);
        board->setReg(7, 0x03);
        auto *calibration = w<QWidget>("calibrateRcOscillator_gb");
        // A marker style that every button must leave unchanged on the calibration group.
        calibration->setStyleSheet(QStringLiteral("before"));
        // QAbstractButton::click does nothing on a disabled button, so the button is enabled
        // first, whatever the register-driven enable rules say.
        enableUpTo(w<QWidget>(button.toLatin1().constData()), tab);
        QSignalSpy updates(tab, &ReceiverTab::updateRegisters);
        kit->clearLog();
        w<QPushButton>(button.toLatin1().constData())->click();
        // Only an identified receiver board gets the button's command; the other two rows must
        // send nothing.
        QCOMPARE(commands(), boardKind == 1 ? QStringList{command} : QStringList{});
        if (button == QLatin1String("presetDefault_pb")) {
            QCOMPARE(testClock->guiSleptMs(), 300);
            // The board's preset sets the defaults (bits 3:2 clear already); register 0's bits 3:2 are
            // cleared whatever the board did.
            QCOMPARE(int(board->reg(0)) & 0x0c, 0);
            // After the preset, the top three bits of register 7 are all set and the time-out box
            // shows "350 msec".
            QCOMPARE(int(board->reg(7)) >> 5, 7);
            QCOMPARE(w<QComboBox>("automaticTimeOut_cb")->currentText(), QStringLiteral("350 msec"));
            QCOMPARE(updates.size(), 1);
            const std::vector<Write> ws = writes();
            QVERIFY(ws.size() >= 2);
            QCOMPARE(ws[0].reg, 0);
            QCOMPARE(ws[1].reg, 7);
            // With no command sent, the board stays as set, so register 0 is written as 0x2d with
            // bits 3:2 cleared: 0x2d & ~0x0c = 0x21.
            if (boardKind != 1)
                QCOMPARE(ws[0].value, 0x21);
        } else {
            QCOMPARE(testClock->guiSleptMs(), 0);
            QVERIFY(writes().empty());
            QVERIFY(updates.isEmpty());
            // Calibration sends only its command and must not read register 14 back.
            if (button == QLatin1String("calibrate_pb"))
                QCOMPARE(registerReads(*kit, 14), 0);
        }
        QCOMPARE(calibration->styleSheet(), QStringLiteral("before"));
        auto *timer = tab->findChild<QTimer *>(QStringLiteral("calibrationResetTimer"));
        // The reset timer may be missing, but if it exists it must not be running after any
        // button.
        QVERIFY(!timer || !timer->isActive());
    }

    // With the transmitter board identified the register combos still write their registers.
    void registerCombosNotGated()
    {
        // Gain index 2 sets the low nibble of register 4 to 6, rate index 28 sets the low five
        // bits of register 7 to 31, and 1l index 3 ("A") sets the low nibble of register 6 to 0xa;
        // no board command is sent.
        makeTab();
        comm->boardKind = BoardCommand::TransmitterBoard;
        kit->clearLog();
        w<QComboBox>("gainReduction_cb")->setCurrentIndex(2);
        w<QComboBox>("dataRate_cb")->setCurrentIndex(28);
        w<QComboBox>("wakeupPattern1l_cb")->setCurrentIndex(3);
        QCOMPARE(int(board->reg(4)) & 0x0f, 6);
        QCOMPARE(int(board->reg(7)) & 0x1f, 31);
        QCOMPARE(int(board->reg(6)) & 0x0f, 0x0a);
        QVERIFY(commands().isEmpty());
    }

    void identificationAndDisconnection()
    {
        // Built without connecting, so the connectDevice below is the one that runs identification
        // with the tab present.
        makeTab(false);
        QSignalSpy focus(tab, &ReceiverTab::grabFocus);
        QSignalSpy errors(tab, &ReceiverTab::comError);
        QCOMPARE(comm->connectDevice(), 0);
        QCOMPARE(w<QLabel>("version_lb")->text(), QStringLiteral("Firmware Version: R1.00"));
        QCOMPARE(comm->boardKind, 1);
        QCOMPARE(focus.size(), 1);
        QCOMPARE(errors.size(), 1);
        w<QWidget>("calibrateRcOscillator_gb")->setStyleSheet(QStringLiteral("background-color: red"));
        // Disconnecting resets boardKind and clears the version label and the calibration group's
        // style that was set just before.
        comm->disconnectDevice();
        QCOMPARE(comm->boardKind, 0);
        QCOMPARE(w<QLabel>("version_lb")->text(), QString());
        QCOMPARE(w<QWidget>("calibrateRcOscillator_gb")->styleSheet(), QString());
    }
};

QTEST_MAIN(TestQM581ReceiverTab)
#include "tst_qm581receivertab.moc"
