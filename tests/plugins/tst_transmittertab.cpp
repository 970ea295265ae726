/*
 * Tests the transmitter tab against a simulated transmitter board, without real hardware or real
 * waiting. Each test builds the tab over the kit's communication object. It then clicks or sets
 * widgets, or rewrites the simulated board's settings record and forces a refresh. Afterwards it
 * checks the widgets, the report texts captured from dataChanged, the comError emissions and the
 * board's own state. init installs a fresh TestTransmitter and starts recording report texts,
 * makeTab then creates the tab, and cleanup releases the error spy before the kit goes down. Most
 * tests are data driven: a _data function lists rows, often with the exact command text expected.
 */
#include "boardcommand.h"
#include "clock.h"
#include "plugintestsupport.h"
#include "simkit/simboards.h"
#include "simkit/simkit.h"
#include "transmittertab.h"
#include "transmittertabdescription.h"
#include "usbhidcommunication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <memory>
#include <set>

using namespace platform;

namespace {

// The transmitter board with queries a test can silence, and a record whose pattern length can
// change after every read.
class TestTransmitter : public SimTransmitterBoard
{
public:
    // handleBoardCommand checks this set first and returns before the base class sees the byte, so
    // the tab's query gets no answer; timedOutQueries relies on this.
    std::set<uint8_t> mutedCommands; // command bytes that get no answer
    bool flipLength = false;         // after each 04 answer, 16 bit becomes 32 bit and back

protected:
    // A muted command byte is swallowed whole. Any other byte goes to the base class, whose known
    // flag is returned unchanged. For 0x04 with flipLength set, the length is toggled only after
    // the base has handled the query, so that read carries the old length and the next read
    // carries the new one.
    bool handleBoardCommand(const uint8_t *payload) override
    {
        if (mutedCommands.count(payload[0]))
            return true;
        const bool known = SimTransmitterBoard::handleBoardCommand(payload);
        if (payload[0] == 0x04 && flipLength) {
            SimTransmitterSettings s = settings();
            // 0x10 becomes 0x20; any other value, 0x20 included, becomes 0x10.
            s.patternLength = s.patternLength == 0x10 ? 0x20 : 0x10;
            setSettings(s);
        }
        return known;
    }
};

// Order 1h, 1l, 2h, 2l: the order patternTexts returns and the data rows' boxes columns use.
const char *const patternBoxes[4] = {"wakeupPattern1h_cb", "wakeupPattern1l_cb", "wakeupPattern2h_cb",
                                     "wakeupPattern2l_cb"};

// Builds an expected command text, e.g. cmd("000B00") gives "SetOutputReport_Interrupt(000B00)",
// the same prefix commands() filters on.
QString cmd(const char *digits)
{
    return QLatin1String("SetOutputReport_Interrupt(") + QLatin1String(digits) + QLatin1Char(')');
}

} // namespace

class TestTransmitterTab : public QObject, TabTestKit<ManualClock, TestTransmitter, TransmitterTab>
{
    Q_OBJECT

private:
    // Filled by the lambda connected in init, only for texts whose access is ReportCommand; it
    // holds queries as well as commands. Tests clear it just before the step they check.
    QStringList sent; // every report-command text, in order
    // Recreated with each tab by makeTab, and released in cleanup before tearDownKit.
    std::unique_ptr<QSignalSpy> errors;

    // The tab as the plugin root makes it; identify: the board is opened and identified.
    void makeTab(bool identify = true,
                 const TransmitterTabDescription &d = TransmitterTabDescription::withPatternLength())
    {
        // The tab gets no parent; initialState checks this.
        tab = new TransmitterTab(comm, d);
        // Only through this connection does a later connectDevice reach the tab. initialState and
        // sixteenBitConstruction call connectDevice before makeTab, so no tab sees that
        // identification.
        connect(comm, &VTXCommunication::connectionChanged, tab, &TransmitterTab::onConnectionChanged);
        errors = std::make_unique<QSignalSpy>(tab, &TransmitterTab::comError);
        if (identify) {
            // A failing QCOMPARE here returns only from makeTab; the failure is still recorded for
            // the running test.
            QCOMPARE(comm->connectDevice(), 0);
            QCOMPARE(comm->boardKind, int(BoardCommand::TransmitterBoard));
        }
    }

    // Read, change, write back: only the fields the captureless lambda touches differ from the
    // board's current record.
    void setBoard(void (*change)(SimTransmitterSettings &))
    {
        SimTransmitterSettings s = board->settings();
        change(s);
        board->setSettings(s);
    }

    // The slot is called by name through the meta-object system, so the QVERIFY fails if doUpdate
    // cannot be invoked that way.
    void refresh() { QVERIFY(QMetaObject::invokeMethod(tab, "doUpdate")); }

    // Commands without reply sent since the list was cleared.
    QStringList commands() const
    {
        // Keeps only texts that start with SetOutputReport_Interrupt(, dropping the query texts
        // that sent also holds.
        QStringList out;
        for (const QString &t : sent)
            if (t.startsWith(QLatin1String("SetOutputReport_Interrupt(")))
                out << t;
        return out;
    }
    // Counts exact matches of the query text for one command byte, e.g. 2 when the settings record
    // was read twice.
    int queries(unsigned char command) const { return int(sent.count(BoardCommand::queryText(command))); }

    // Concatenates labels 1 to 8, hidden ones included, so "569A0000" means labels 5 to 8 show
    // "0".
    QString labels() const
    {
        QString out;
        for (int i = 1; i <= 8; ++i)
            out += w<QLabel>(QStringLiteral("setPatternByte%1_lb").arg(i).toLatin1().constData())->text();
        return out;
    }
    QStringList patternTexts() const
    {
        QStringList out;
        for (const char *name : patternBoxes)
            out << w<QComboBox>(name)->currentText();
        return out;
    }
    // The first argument of each comError emission as an int, in order. The tests expect 0 after
    // an answered read and WriteError after a time-out.
    QList<int> errorValues() const
    {
        QList<int> out;
        for (const QList<QVariant> &e : *errors)
            out << int(e.first().value<VTXCommunication::Error>());
        return out;
    }

private slots:
    // Each test starts on a new kit with a new TestTransmitter on chip QM583. qOverload picks the
    // eight-argument dataChanged signal, and only its access and text arguments are used.
    void init()
    {
        setUpKit(std::make_shared<TestTransmitter>(), SimChip::QM583);
        sent.clear();
        connect(comm,
                qOverload<unsigned char, unsigned char, bool, unsigned char, unsigned char, unsigned char, int, QString>(
                    &VTXCommunication::dataChanged),
                this,
                [this](unsigned char, unsigned char, bool, unsigned char, unsigned char, unsigned char access, int,
                       const QString &text) {
                    if (access == VTXCommunication::ReportCommand)
                        sent << text;
                });
    }

    void cleanup()
    {
        // The spy is dropped first, while the tab it watches still exists.
        errors.reset();
        tearDownKit();
    }

    // Each of the 32 rows is added twice, once plain and once tagged with a "16 bit " prefix;
    // form() takes the widget name from the tag's last space-separated section.
    void form_data()
    {
        QTest::addColumn<bool>("sixteenBit");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QString>("text"); // button or label text, group-box title
        QTest::addColumn<QRect>("geometry");

        struct Row { const char *name, *cls, *parent, *text; QRect g; };
        const Row rows[] = {
            {"groupBox", "QGroupBox", "TransmitterTab", "Symbol Rate", {150, 270, 211, 71}},
            {"dataRate_cb", "QComboBox", "groupBox", "", {50, 30, 111, 22}},
            {"groupBox_2", "QGroupBox", "TransmitterTab", "Manchester Pattern Length", {420, 80, 151, 81}},
            {"correlator16bit_rb", "QRadioButton", "groupBox_2", "16 bit", {50, 20, 51, 17}},
            {"correlator32bit_rb", "QRadioButton", "groupBox_2", "32 bit", {50, 40, 51, 17}},
            {"groupBox_3", "QGroupBox", "TransmitterTab", "Correlator", {420, 180, 151, 71}},
            {"correlatorSinglePattern_rb", "QRadioButton", "groupBox_3", "single pattern", {30, 20, 101, 17}},
            {"correlatorDoublePattern_rb", "QRadioButton", "groupBox_3", "double pattern", {30, 40, 101, 17}},
            {"groupBox_6", "QGroupBox", "TransmitterTab", "Duration of Carrier Burst", {150, 80, 211, 81}},
            {"durationOfCarrierBurst_sb", "QSpinBox", "groupBox_6", "", {20, 40, 61, 22}},
            {"carrierCycles_rb", "QRadioButton", "groupBox_6", "carrier cycles", {110, 30, 91, 17}},
            {"milliSeconds_rb", "QRadioButton", "groupBox_6", "milli seconds", {110, 50, 91, 17}},
            {"groupBox_7", "QGroupBox", "TransmitterTab", "Number of Preamble Symbols", {150, 180, 211, 71}},
            {"NrOfPreambleSymbols_sb", "QSpinBox", "groupBox_7", "", {80, 30, 42, 22}},
            {"version_lb", "QLabel", "TransmitterTab", "", {20, 10, 671, 16}},
            {"buzzerEnable_cb", "QCheckBox", "TransmitterTab", "Enable Buzzer", {450, 300, 91, 18}},
            {"groupBox_17", "QGroupBox", "TransmitterTab", "Wakeup Pattern (Manchester)", {150, 360, 421, 91}},
            {"wakeupPattern2h_cb", "QComboBox", "groupBox_17", "", {270, 30, 41, 22}},
            {"wakeupPattern1h_cb", "QComboBox", "groupBox_17", "", {150, 30, 41, 22}},
            {"wakeupPattern2l_cb", "QComboBox", "groupBox_17", "", {330, 30, 41, 22}},
            {"wakeupPattern1l_cb", "QComboBox", "groupBox_17", "", {210, 30, 41, 22}},
            {"setPatternByte1_lb", "QLabel", "groupBox_17", "0", {140, 60, 21, 20}},
            {"setPatternByte2_lb", "QLabel", "groupBox_17", "0", {170, 60, 21, 20}},
            {"setPatternByte3_lb", "QLabel", "groupBox_17", "0", {200, 60, 21, 20}},
            {"setPatternByte4_lb", "QLabel", "groupBox_17", "0", {230, 60, 21, 20}},
            {"setPatternByte5_lb", "QLabel", "groupBox_17", "0", {260, 60, 21, 20}},
            {"setPatternByte6_lb", "QLabel", "groupBox_17", "0", {290, 60, 21, 20}},
            {"setPatternByte7_lb", "QLabel", "groupBox_17", "0", {320, 60, 21, 20}},
            {"setPatternByte8_lb", "QLabel", "groupBox_17", "0", {350, 60, 21, 20}},
            {"mc_lb", "QLabel", "groupBox_17", "Manchester Coding (hex)", {10, 60, 131, 21}},
            {"storeSettings_pb", "QPushButton", "TransmitterTab", "Store Settings", {474, 470, 101, 23}},
            {"restoreDefaultSettings_pb", "QPushButton", "TransmitterTab", "Restore Default Settings", {320, 470, 141, 23}},
        };
        // Keeps the row count in step with the form; a row added or dropped breaks the build here.
        static_assert(sizeof(rows) / sizeof(rows[0]) == 32, "the form has 32 widgets");
        for (const bool sixteenBit : {false, true})
            for (const Row &r : rows)
                QTest::addRow("%s%s", sixteenBit ? "16 bit " : "", r.name)
                    << sixteenBit << r.cls << r.parent << QString::fromLatin1(r.text) << r.g;
    }

    // The 16-bit tab has the same form without the pattern length group, whose place stays empty.
    void form()
    {
        QFETCH(bool, sixteenBit);
        QFETCH(QString, parentName);
        QFETCH(QRect, geometry);
        // The form is checked without identification, so no record changes any widget.
        makeTab(false, sixteenBit ? TransmitterTabDescription::sixteenBit() : TransmitterTabDescription::withPatternLength());
        // E.g. the tag "16 bit dataRate_cb" gives "dataRate_cb".
        const QString name = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), -1);
        // The 16-bit form has no pattern-length group. That group and both radio buttons inside it
        // must be absent: no child of the tab may carry that name.
        if (sixteenBit && (name == "groupBox_2" || parentName == "groupBox_2")) {
            QCOMPARE(tab->findChildren<QWidget *>(name).size(), 0);
            return;
        }
        // A null result ends the row without a geometry check.
        QWidget *x = checkFormRowWidget(tab, name);
        if (!x)
            return;
        QCOMPARE(x->geometry(), geometry);
    }

    // The form's and the constructor's initial state; building the tab sends nothing.
    void initialState()
    {
        QCOMPARE(comm->connectDevice(), 0); // before the tab exists: no identification
        makeTab(false);
        QVERIFY(sent.isEmpty());
        QCOMPARE(tab->objectName(), QStringLiteral("TransmitterTab"));
        QCOMPARE(tab->size(), QSize(992, 582));
        QCOMPARE(tab->windowTitle(), QStringLiteral("Transmitter"));
        QCOMPARE(tab->parent(), nullptr);
        // The defaults: 16 bit, single pattern and carrier cycles checked, and the other button of
        // each pair unchecked.
        for (const char *name : {"correlator16bit_rb", "correlatorSinglePattern_rb", "carrierCycles_rb"})
            QVERIFY2(w<QRadioButton>(name)->isChecked(), name);
        for (const char *name : {"correlator32bit_rb", "correlatorDoublePattern_rb", "milliSeconds_rb"})
            QVERIFY2(!w<QRadioButton>(name)->isChecked(), name);
        QVERIFY(w<QCheckBox>("buzzerEnable_cb")->isChecked());
        auto *burst = w<QSpinBox>("durationOfCarrierBurst_sb");
        QCOMPARE(burst->minimum(), 0);
        QCOMPARE(burst->maximum(), 500);
        QCOMPARE(burst->value(), 250);
        auto *preamble = w<QSpinBox>("NrOfPreambleSymbols_sb");
        QCOMPARE(preamble->minimum(), 3);
        QCOMPARE(preamble->maximum(), 10);
        QCOMPARE(preamble->value(), 3);
        // One item per symbol rate, as listed in symbolRates_data.
        QCOMPARE(w<QComboBox>("dataRate_cb")->count(), 29);
        QCOMPARE(w<QComboBox>("dataRate_cb")->currentIndex(), 0);
        for (const char *name : patternBoxes) {
            auto *box = w<QComboBox>(name);
            QCOMPARE(box->count(), 4);
            // The 16-bit form offers only the four items 5, 6, 9 and A in each pattern box.
            QCOMPARE(box->itemText(0) + box->itemText(1) + box->itemText(2) + box->itemText(3), QStringLiteral("569A"));
            QCOMPARE(box->currentIndex(), 0);
        }
        QCOMPARE(labels(), QStringLiteral("00000000"));
        for (int i = 1; i <= 8; ++i) {
            auto *label = w<QLabel>(QStringLiteral("setPatternByte%1_lb").arg(i).toLatin1().constData());
            QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
            // Only labels 1 to 4 show at 16 bit; labels 5 to 8 start hidden.
            QCOMPARE(label->isHidden(), i > 4);
        }
        auto *store = w<QPushButton>("storeSettings_pb");
        QCOMPARE(store->toolTip(), QStringLiteral("Store Current Settings in Flash Memory"));
        QCOMPARE(store->statusTip(), store->toolTip());
        auto *restore = w<QPushButton>("restoreDefaultSettings_pb");
        QCOMPARE(restore->toolTip(), QStringLiteral("Restore default settings and save to flash memory"));
        QCOMPARE(restore->statusTip(), restore->toolTip());
        QCOMPARE(w<QLabel>("version_lb")->text(), QString());
        QVERIFY(errors->isEmpty());
    }

    void identification_data()
    {
        QTest::addColumn<bool>("transmitter");
        QTest::newRow("transmitter board T") << true;
        QTest::newRow("receiver board R") << false;
    }

    void identification()
    {
        QFETCH(bool, transmitter);
        // The transmitter case changes the preamble to 7 so the read-back is visible. The receiver
        // case replaces the attached board with a receiver board.
        if (transmitter) {
            setBoard([](SimTransmitterSettings &s) { s.preambleSymbols = 7; });
        } else {
            kit->reset();
            kit->attach(std::make_shared<SimReceiverBoard>(SimChip::QM583));
        }
        makeTab(false);
        QSignalSpy focus(tab, &TransmitterTab::grabFocus);
        QCOMPARE(comm->connectDevice(), 0);
        QCOMPARE(w<QLabel>("version_lb")->text(),
                 QString::fromLatin1(transmitter ? "Firmware Version: T1.00" : "Firmware Version: R1.00"));
        // 2 for the transmitter board. For the receiver the kind stays 0, because this tab does
        // not set the receiver kind; userCommands sets it by hand.
        QCOMPARE(comm->boardKind, transmitter ? 2 : 0);
        // Only a transmitter identification emits grabFocus, once, carrying the tab itself.
        QCOMPARE(focus.size(), transmitter ? 1 : 0);
        if (transmitter)
            QCOMPARE(focus.first().first().value<QWidget *>(), tab);
        // Identification reads the settings record once; the receiver case sends no query at all.
        QCOMPARE(queries(BoardCommand::TransmitterSettings), transmitter ? 1 : 0);
        QCOMPARE(w<QSpinBox>("NrOfPreambleSymbols_sb")->value(), transmitter ? 7 : 3);
        // One report for the answered read, and none for the receiver board.
        QCOMPARE(errorValues(), transmitter ? QList<int>{0} : QList<int>{});
        QVERIFY(commands().isEmpty());

        // Disconnecting clears the board kind and empties the version label.
        comm->disconnectDevice();
        QCOMPARE(comm->boardKind, 0);
        QCOMPARE(w<QLabel>("version_lb")->text(), QString());
    }

    void symbolRates_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        struct Row { int rate, code; };
        // Rate in symbols per second and its board code. E.g. row 4 is 2048 symbols/s with code
        // 31, sent as "0007001f".
        const Row rows[] = {{4096, 15}, {3276, 19}, {2730, 23}, {2340, 27}, {2048, 31}, {1820, 34}, {1638, 38},
                            {1489, 42}, {1365, 46}, {1260, 50}, {1170, 53}, {1092, 57}, {1024, 61}, {963, 65},
                            {910, 69},  {862, 72},  {819, 76},  {780, 80},  {744, 84},  {712, 88},  {682, 92},
                            {655, 95},  {630, 99},  {606, 103}, {585, 107}, {564, 111}, {546, 114}, {528, 118},
                            {512, 122}};
        static_assert(sizeof(rows) / sizeof(rows[0]) == 29, "29 rates");
        // The row tag is the combo index.
        for (int i = 0; i < 29; ++i)
            QTest::addRow("%d", i) << i << QStringLiteral("%1 symbols/s").arg(rows[i].rate) << rows[i].code;
    }

    // Index to code when the user chooses, code to index when the board answers.
    void symbolRates()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(int, code);
        // Identified at another rate: index 0, or index 4 for row 0.
        SimTransmitterSettings s = board->settings();
        // Code 31 is index 4 and code 15 is index 0, so the tab starts at an index other than the
        // one under test.
        s.symbolRateCode = uint16_t(index == 0 ? 31 : 15);
        board->setSettings(s);
        makeTab();
        auto *rate = w<QComboBox>("dataRate_cb");
        QCOMPARE(rate->currentIndex(), index == 0 ? 4 : 0);
        QCOMPARE(rate->itemText(index), text);

        sent.clear();
        rate->setCurrentIndex(index);
        // The command is 0007 followed by the code as four lowercase hex digits, e.g. code 122
        // becomes "0007007a".
        QCOMPARE(commands(), QStringList{QStringLiteral("SetOutputReport_Interrupt(0007%1)").arg(code, 4, 16, QLatin1Char('0'))});
        QCOMPARE(int(board->settings().symbolRateCode), code);

        // The board's code comes back to the same index; selecting it sends nothing.
        {
            // Blocking signals moves the box to another index without sending. (index + 5) % 29
            // always differs from index, so the refresh must move the box back to index.
            const QSignalBlocker blocker(rate);
            rate->setCurrentIndex((index + 5) % 29);
        }
        sent.clear();
        refresh();
        QCOMPARE(rate->currentIndex(), index);
        QVERIFY(commands().isEmpty());
    }

    void rearm_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("first");  // value in the record at identification
        QTest::addColumn<int>("second"); // value in the record at the next refresh
        QTest::addColumn<int>("shown");  // what the widget shows then
        QTest::addColumn<int>("choice"); // what the user chooses next
        QTest::addColumn<QString>("expected");
        // Each row sets one record field to first before identification and to second before a
        // refresh; the refresh must send nothing, and the user's later choice must still send.
        // E.g. code 123 shows index 28, then 122, also index 28, leaves the box as it is, and
        // choosing 0 must still send code 15 as "0007000f".
        QTest::newRow("rate index 0, shown already") << "rate" << 15 << 15 << 0 << 5 << cmd("00070022");
        QTest::newRow("rate code 14 is index 0") << "rate" << 14 << 14 << 0 << 28 << cmd("0007007a");
        QTest::newRow("rate code 123 is index 28") << "rate" << 123 << 122 << 28 << 0 << cmd("0007000f");
        // Codes 200 and 250 match no item, so the box shows -1; choosing index 3 sends code 27,
        // "0007001b".
        QTest::newRow("rate out of range twice") << "rate" << 200 << 250 << -1 << 3 << cmd("0007001b");
        QTest::newRow("rate below range twice") << "rate" << 13 << 0 << -1 << 0 << cmd("0007000f");
        // The spin box clamps 0 and 1 to its minimum 3; choosing 10 sends "0006000a".
        QTest::newRow("preamble below range") << "preamble" << 0 << 1 << 3 << 10 << cmd("0006000a");
        QTest::newRow("preamble above range twice") << "preamble" << 200 << 11 << 10 << 4 << cmd("00060004");
        // 600 and 501 both clamp to the maximum 500; choosing 499 sends 0x01f3.
        QTest::newRow("burst above range twice") << "burst" << 600 << 501 << 500 << 499 << cmd("000501f3");
        QTest::newRow("burst 250 as shown") << "burst" << 250 << 250 << 250 << 500 << cmd("000501f4");
    }

    // A record value that leaves the widget as it is must leave its send flag set.
    void rearm()
    {
        QFETCH(QString, field);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, shown);
        QFETCH(int, choice);
        QFETCH(QString, expected);
        // Writes value into the one record field selected by field; the conditional expression
        // picks that field as the assignment target.
        const auto put = [&](int value) {
            SimTransmitterSettings s = board->settings();
            (field == "rate" ? s.symbolRateCode : field == "preamble" ? s.preambleSymbols : s.carrierBurst) = uint16_t(value);
            board->setSettings(s);
        };
        put(first);
        makeTab();
        put(second);
        refresh();
        // The refresh after the second value must not send anything, even where it moves the
        // widget.
        QVERIFY(commands().isEmpty());
        if (field == "rate") {
            QCOMPARE(w<QComboBox>("dataRate_cb")->currentIndex(), shown);
            w<QComboBox>("dataRate_cb")->setCurrentIndex(choice);
        } else {
            auto *box = w<QSpinBox>(field == "preamble" ? "NrOfPreambleSymbols_sb" : "durationOfCarrierBurst_sb");
            QCOMPARE(box->value(), shown);
            box->setValue(choice);
        }
        QCOMPARE(commands(), QStringList{expected});
    }

    void burstUnits_data()
    {
        QTest::addColumn<bool>("startInMs");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("shown");   // after the switch to the other unit
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("next");    // then chosen by the user
        QTest::addColumn<QString>("expected");
        // In milliseconds the spin box tops out at 16 and the command carries ms times 125 cycles.
        // E.g. 2 ms is 250 cycles, "00fa"; 3 ms is 375, "0177"; 16 ms is 2000, "07d0". In cycles
        // the value is sent as it is, e.g. 251 is "00fb".
        QTest::newRow("ms 2 to cycles shows 250") << true << 2 << 250 << 500 << 251 << cmd("000500fb");
        QTest::newRow("250 cycles to ms gives 2") << false << 250 << 2 << 16 << 3 << cmd("00050177");
        // 10 ms would be 1250 cycles; the cycles maximum 500 clamps it.
        QTest::newRow("10 ms to cycles gives 500") << true << 10 << 500 << 500 << 499 << cmd("000501f3");
        QTest::newRow("5 ms to cycles gives 500") << true << 5 << 500 << 500 << 1 << cmd("00050001");
        // The switch to ms truncates: 130 / 125 gives 1, and 500 / 125 gives 4.
        QTest::newRow("130 cycles to ms gives 1, 2 ms is 00fa") << false << 130 << 1 << 16 << 2 << cmd("000500fa");
        QTest::newRow("500 cycles to ms gives 4") << false << 500 << 4 << 16 << 16 << cmd("000507d0");
        QTest::newRow("0 cycles to ms") << false << 0 << 0 << 16 << 1 << cmd("0005007d");
        QTest::newRow("0 ms to cycles") << true << 0 << 0 << 500 << 7 << cmd("00050007");
    }

    // The unit switch converts the shown value and sends nothing; the next change is sent.
    void burstUnits()
    {
        QFETCH(bool, startInMs);
        QFETCH(int, start);
        QFETCH(int, shown);
        QFETCH(int, maximum);
        QFETCH(int, next);
        QFETCH(QString, expected);
        makeTab();
        auto *burst = w<QSpinBox>("durationOfCarrierBurst_sb");
        // The unit is changed before the value is set, so start is read in that unit; the commands
        // this sends are cleared below.
        if (startInMs)
            w<QRadioButton>("milliSeconds_rb")->click();
        burst->setValue(start);
        QCOMPARE(burst->value(), start);
        sent.clear();

        // The switch must only convert the value and maximum, sending nothing.
        w<QRadioButton>(startInMs ? "carrierCycles_rb" : "milliSeconds_rb")->click();
        QCOMPARE(burst->value(), shown);
        QCOMPARE(burst->maximum(), maximum);
        QVERIFY(sent.isEmpty());

        burst->setValue(next);
        QCOMPARE(commands(), QStringList{expected});
    }

    void patternDecoding_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("before"); // record bytes 10..17 at identification
        QTest::addColumn<QByteArray>("after");  // at the refresh
        QTest::addColumn<QStringList>("boxes"); // 1h, 1l, 2h, 2l
        QTest::addColumn<QString>("labels");
        // In 16 bit, each record byte's low nibble is one box's item. In 32 bit, the pairs 5,6 /
        // 9,A / 6,5 / A,9 become box digits 1, B, 4, E, as the 32-bit rows pair them.
        const QByteArray chips16("\x05\x06\x09\x0a\x00\x00\x00\x00", 8);
        const QByteArray chips32("\x05\x06\x09\x0a\x06\x05\x0a\x09", 8);
        QTest::newRow("16 bit") << 0x10 << QByteArray("\x09\x06\x05\x0a\x00\x00\x00\x00", 8) << chips16
                                << QStringList{"5", "6", "9", "A"} << "569A0000";
        QTest::newRow("16 bit, high nibbles ignored") << 0x10 << chips16
                                                      << QByteArray("\x1a\xf9\x06\x05\x00\x00\x00\x00", 8)
                                                      << QStringList{"A", "9", "6", "5"} << "A9650000";
        // Nibble 3 is no box item. Where the box already shows 5 it stays put and label 1 keeps
        // the raw 3. Where the box switches to 5, as in the next row, label 1 is rewritten to 5.
        QTest::newRow("16 bit, no chip nibble, box at 5 keeps the digit")
            << 0x10 << chips16 << QByteArray("\x03\x06\x09\x0a\x00\x00\x00\x00", 8)
            << QStringList{"5", "6", "9", "A"} << "369A0000";
        QTest::newRow("16 bit, no chip nibble, box switches to 5")
            << 0x10 << QByteArray("\x06\x06\x09\x0a\x00\x00\x00\x00", 8)
            << QByteArray("\x03\x06\x09\x0a\x00\x00\x00\x00", 8) << QStringList{"5", "6", "9", "A"} << "569A0000";
        QTest::newRow("32 bit") << 0x20 << QByteArray(8, '\x0a') << chips32 << QStringList{"1", "B", "4", "E"}
                                << "569A65A9";
        // The pair 3,5 matches no digit; the box already at 0 keeps labels 1 and 2 as read.
        QTest::newRow("32 bit, invalid pair, box at 0 keeps the digits")
            << 0x20 << QByteArray("\x05\x05\x09\x0a\x06\x05\x0a\x09", 8)
            << QByteArray("\x03\x05\x09\x0a\x06\x05\x0a\x09", 8) << QStringList{"0", "B", "4", "E"} << "359A65A9";
        // The pair A,C matches no digit. Box 2l switches to 0, and that change rewrites labels 7
        // and 8 to 5,5.
        QTest::newRow("32 bit, invalid pair, box switches to 0")
            << 0x20 << chips32 << QByteArray("\x05\x06\x09\x0a\x06\x05\x0a\x0c", 8)
            << QStringList{"1", "B", "4", "0"} << "569A6555";
    }

    // The record's pattern reaches boxes and labels, and nothing goes back to the board.
    void patternDecoding()
    {
        QFETCH(int, length);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QStringList, boxes);
        QFETCH(QString, labels);
        SimTransmitterSettings s = board->settings();
        s.patternLength = uint8_t(length);
        // The eight bytes go into the record's pattern, which the comments in these rows number 10
        // to 17.
        std::copy(before.begin(), before.end(), s.pattern.begin());
        board->setSettings(s);
        makeTab();
        // The second pattern is installed after identification, so only the refresh can show it.
        std::copy(after.begin(), after.end(), s.pattern.begin());
        board->setSettings(s);
        sent.clear();
        refresh();
        QCOMPARE(patternTexts(), boxes);
        QCOMPARE(this->labels(), labels);
        QVERIFY(commands().isEmpty());
    }

    void userPattern_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("labels");
        QTest::addColumn<QString>("expected");
        // Board pattern 5 6 9 5 6 5 A 9 in 16 bit, 5 6 9 A 6 5 A 9 in 32 bit.
        QTest::newRow("16 bit, A in 2l, hidden labels sent")
            << 0x10 << "wakeupPattern2l_cb" << "A" << "569A65A9" << cmd("000A0506090A06050A09");
        QTest::newRow("16 bit, 6 in 1h") << 0x10 << "wakeupPattern1h_cb" << "6" << "669565A9"
                                         << cmd("000A0606090506050A09");
        QTest::newRow("32 bit, B in 2h") << 0x20 << "wakeupPattern2h_cb" << "B" << "569A9AA9"
                                         << cmd("000A0506090A090A0A09");
        QTest::newRow("32 bit, 0 in 1l") << 0x20 << "wakeupPattern1l_cb" << "0" << "565565A9"
                                         << cmd("000A0506050506050A09");
    }

    void userPattern()
    {
        QFETCH(int, length);
        QFETCH(QString, box);
        QFETCH(QString, item);
        QFETCH(QString, labels);
        QFETCH(QString, expected);
        SimTransmitterSettings s = board->settings();
        s.patternLength = uint8_t(length);
        // The fourth byte is 5 in 16 bit so that choosing A in 2l is a change.
        s.pattern = {0x5, 0x6, 0x9, uint8_t(length == 0x10 ? 0x5 : 0xA), 0x6, 0x5, 0xA, 0x9};
        board->setSettings(s);
        makeTab();
        sent.clear();
        auto *combo = w<QComboBox>(box.toLatin1().constData());
        combo->setCurrentIndex(combo->findText(item));
        QCOMPARE(this->labels(), labels);
        QCOMPARE(commands(), QStringList{expected});
        // The board's stored pattern must equal the labels read as hex digits.
        std::array<uint8_t, 8> digits{};
        for (int i = 0; i < 8; ++i)
            digits[size_t(i)] = uint8_t(QString(labels.at(i)).toInt(nullptr, 16));
        QVERIFY(board->settings().pattern == digits);
    }

    // A record with the other pattern length switches the form, sends no 08 and refreshes twice.
    void lengthSwitchByReply()
    {
        setBoard([](SimTransmitterSettings &s) {
            s.patternLength = 0x20;
            s.pattern = {0x5, 0x6, 0x9, 0xA, 0x6, 0x5, 0xA, 0x9};
        });
        makeTab();
        QVERIFY(w<QRadioButton>("correlator32bit_rb")->isChecked());
        QVERIFY(commands().isEmpty());
        // Two reads: the first one found length 0x20 and switched the form, and that switch read
        // the record once more.
        QCOMPARE(queries(BoardCommand::TransmitterSettings), 2);
        // One error report per read, both 0.
        QCOMPARE(errorValues(), (QList<int>{0, 0}));
        for (const char *name : patternBoxes) {
            auto *box = w<QComboBox>(name);
            // At 32 bit each box holds the sixteen hex digits.
            QCOMPARE(box->count(), 16);
            QCOMPARE(box->itemText(10), QStringLiteral("A"));
            QCOMPARE(box->itemText(15), QStringLiteral("F"));
        }
        QCOMPARE(patternTexts(), (QStringList{"1", "B", "4", "E"}));
        QCOMPARE(labels(), QStringLiteral("569A65A9"));
        for (int i = 5; i <= 8; ++i)
            QVERIFY(!w<QLabel>(QStringLiteral("setPatternByte%1_lb").arg(i).toLatin1().constData())->isHidden());

        // Back to 16 bit by the user: sent, and labels 5..8 hidden and "0".
        sent.clear();
        w<QRadioButton>("correlator16bit_rb")->click();
        // A user switch is sent as 0008 followed by the new length byte.
        QCOMPARE(commands(), QStringList{cmd("000810")});
        QCOMPARE(int(board->settings().patternLength), 0x10);
        QCOMPARE(w<QComboBox>("wakeupPattern1h_cb")->count(), 4);
        QCOMPARE(patternTexts(), (QStringList{"5", "6", "9", "A"}));
        QCOMPARE(labels(), QStringLiteral("569A65A9")); // all eight from the record
        for (int i = 5; i <= 8; ++i)
            QVERIFY(w<QLabel>(QStringLiteral("setPatternByte%1_lb").arg(i).toLatin1().constData())->isHidden());
    }

    // A board whose record switches the length at every read cannot make the refresh recurse.
    void flippingLengthIsBounded()
    {
        // The first read returns length 0x20 and flips the board to 0x10. The tab switches and
        // reads again, gets 0x10, and the board flips back; no third read may follow.
        board->flipLength = true;
        setBoard([](SimTransmitterSettings &s) { s.patternLength = 0x20; });
        makeTab();
        QCOMPARE(queries(BoardCommand::TransmitterSettings), 2);
        QVERIFY(commands().isEmpty());
        QVERIFY(w<QRadioButton>("correlator16bit_rb")->isChecked()); // as the last record said
        QCOMPARE(errorValues(), (QList<int>{0, 0}));
        QCOMPARE(w<QComboBox>("wakeupPattern1h_cb")->count(), 4);
    }

    void buzzerEcho_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("expected");
        // After identification with buzzer 1 the box is checked. A later 0 unchecks it and the tab
        // sends 000B00 back. Any nonzero value, 7 included, leaves the box checked and sends
        // nothing.
        QTest::newRow("read 0 unchecks and echoes 00") << 0 << QStringList{cmd("000B00")};
        QTest::newRow("read 1 leaves the box") << 1 << QStringList{};
        QTest::newRow("read 7 leaves the box") << 7 << QStringList{};
    }

    void buzzerEcho()
    {
        QFETCH(int, state);
        QFETCH(QStringList, expected);
        setBoard([](SimTransmitterSettings &s) { s.buzzer = 1; });
        makeTab();
        QVERIFY(w<QCheckBox>("buzzerEnable_cb")->isChecked());
        SimTransmitterSettings s = board->settings();
        s.buzzer = uint8_t(state);
        board->setSettings(s);
        sent.clear();
        refresh();
        QCOMPARE(w<QCheckBox>("buzzerEnable_cb")->isChecked(), state != 0);
        QCOMPARE(commands(), expected);
        // With no echo the board keeps its nonzero state.
        QCOMPARE(board->buzzerOn(), state != 0);
    }

    void userCommands_data()
    {
        QTest::addColumn<bool>("transmitter"); // false: the receiver board is identified
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        // Each action becomes one T row expecting its command and one R row expecting no text at
        // all. "pattern A in 1h" turns the default 9 6 5 A into A 6 5 A.
        const struct { const char *action, *digits; } rows[] = {
            {"double pattern", "000901"}, {"single pattern", "000900"}, {"preamble 4", "00060004"},
            {"burst 500", "000501f4"},    {"rate 28", "0007007a"},      {"32 bit", "000820"},
            {"16 bit", "000810"},         {"pattern A in 1h", "000A0A06050A00000000"},
            {"buzzer off", "000B00"},     {"buzzer on", "000B01"},      {"store", "000D00"},
            {"restore", "000E00"},
        };
        for (const auto &r : rows) {
            QTest::addRow("T %s", r.action) << true << r.action << cmd(r.digits);
            QTest::addRow("R %s", r.action) << false << r.action << QString();
        }
    }

    // Each user action sends its one command to the transmitter board, and nothing at all
    // while the receiver board is the one identified.
    void userCommands()
    {
        QFETCH(bool, transmitter);
        QFETCH(QString, action);
        QFETCH(QString, expected);
        if (!transmitter) {
            kit->reset();
            kit->attach(std::make_shared<SimReceiverBoard>(SimChip::QM583));
        }
        makeTab(false);
        QCOMPARE(comm->connectDevice(), 0);
        // With the kind set to the receiver board the tab must send nothing.
        if (!transmitter)
            comm->boardKind = BoardCommand::ReceiverBoard; // as the receiver tab sets it
        QCOMPARE(comm->boardKind, transmitter ? 2 : 1);

        // Set-up steps that are themselves sent, before the list is cleared.
        if (action == "single pattern")
            w<QRadioButton>("correlatorDoublePattern_rb")->click();
        if (action == "16 bit")
            w<QRadioButton>("correlator32bit_rb")->click();
        if (action == "buzzer on")
            w<QCheckBox>("buzzerEnable_cb")->click();
        sent.clear();
        errors->clear();

        if (action == "double pattern")
            w<QRadioButton>("correlatorDoublePattern_rb")->click();
        else if (action == "single pattern")
            w<QRadioButton>("correlatorSinglePattern_rb")->click();
        else if (action == "preamble 4")
            w<QSpinBox>("NrOfPreambleSymbols_sb")->setValue(4);
        else if (action == "burst 500")
            w<QSpinBox>("durationOfCarrierBurst_sb")->setValue(500);
        else if (action == "rate 28")
            w<QComboBox>("dataRate_cb")->setCurrentIndex(28);
        else if (action == "32 bit")
            w<QRadioButton>("correlator32bit_rb")->click();
        else if (action == "16 bit")
            w<QRadioButton>("correlator16bit_rb")->click();
        else if (action == "pattern A in 1h")
            w<QComboBox>("wakeupPattern1h_cb")->setCurrentIndex(3);
        else if (action == "buzzer off" || action == "buzzer on")
            w<QCheckBox>("buzzerEnable_cb")->click();
        else if (action == "store")
            w<QPushButton>("storeSettings_pb")->click();
        else if (action == "restore")
            w<QPushButton>("restoreDefaultSettings_pb")->click();
        else
            QFAIL("unknown action");

        if (transmitter) {
            QCOMPARE(commands(), QStringList{expected});
        } else {
            // The whole record is compared, so not even a query may go out.
            QCOMPARE(sent, QStringList()); // neither commands nor queries
            for (int e : errorValues())
                QCOMPARE(e, 0);
            // No record refills the labels: the switch back to 16 bit leaves 5..8 at "0".
            if (action == "16 bit")
                QCOMPARE(labels(), QStringLiteral("55550000"));
        }
    }

    // Store keeps the settings in flash; restore brings the defaults back to board and tab.
    void restoreRoundTrip()
    {
        makeTab();
        // A default-constructed record; a fresh board starts with exactly these values.
        const SimTransmitterSettings defaults;
        QCOMPARE(board->settings(), defaults);
        w<QSpinBox>("NrOfPreambleSymbols_sb")->setValue(7);
        // Index 10 is 1170 symbols/s, code 53.
        w<QComboBox>("dataRate_cb")->setCurrentIndex(10);
        w<QRadioButton>("correlatorDoublePattern_rb")->click();
        // The box starts checked, so this click turns the buzzer off, stored as 0.
        w<QCheckBox>("buzzerEnable_cb")->click();
        w<QPushButton>("storeSettings_pb")->click();
        const SimTransmitterSettings stored = board->flashSettings();
        QCOMPARE(stored, board->settings());
        QCOMPARE(int(stored.preambleSymbols), 7);
        QCOMPARE(int(stored.symbolRateCode), 53);
        QCOMPARE(int(stored.patternMode), 1);
        QCOMPARE(int(stored.buzzer), 0);

        w<QSpinBox>("NrOfPreambleSymbols_sb")->setValue(9);
        sent.clear();
        errors->clear();
        w<QPushButton>("restoreDefaultSettings_pb")->click();
        // Restore resets both the working record and flash. The tab rereads the record: preamble
        // 3, burst 250, code 31 at index 4, and pattern 9 6 5 A.
        QCOMPARE(board->settings(), defaults);
        QCOMPARE(board->flashSettings(), defaults);
        QCOMPARE(w<QSpinBox>("NrOfPreambleSymbols_sb")->value(), 3);
        QCOMPARE(w<QSpinBox>("durationOfCarrierBurst_sb")->value(), 250);
        QCOMPARE(w<QComboBox>("dataRate_cb")->currentIndex(), 4);
        QVERIFY(w<QRadioButton>("correlatorSinglePattern_rb")->isChecked());
        QVERIFY(w<QCheckBox>("buzzerEnable_cb")->isChecked());
        QCOMPARE(labels(), QStringLiteral("965A0000"));
        QCOMPARE(patternTexts(), (QStringList{"9", "6", "5", "A"}));
        // The defaults' buzzer state goes back as the box's echo.
        QCOMPARE(commands(), (QStringList{cmd("000E00"), cmd("000B01")}));
        // One report for the read that follows the restore.
        QCOMPARE(errorValues(), QList<int>{0});
    }

    void timedOutQueries_data()
    {
        QTest::addColumn<bool>("mute04");
        QTest::addColumn<bool>("mute0c");
        QTest::addColumn<int>("waitedMs"); // on the test clock
        // A muted 04 accounts for 2000 ms and a muted 0C for 1000 ms. With both muted the clock
        // still advances only 2000 ms.
        QTest::newRow("04 times out") << true << false << 2000;
        QTest::newRow("0C times out") << false << true << 1000;
        QTest::newRow("both time out") << true << true << 2000;
        QTest::newRow("both answer") << false << false << 0;
    }

    // A query without answer changes nothing of its own and is reported, without real waiting.
    void timedOutQueries()
    {
        QFETCH(bool, mute04);
        QFETCH(bool, mute0c);
        QFETCH(int, waitedMs);
        makeTab();
        // Changed after identification, so only an answered read can show these values.
        setBoard([](SimTransmitterSettings &s) {
            s.preambleSymbols = 8;
            s.symbolRateCode = 122;
            s.pattern = {0xA, 0xA, 0xA, 0xA, 0, 0, 0, 0};
            s.buzzer = 0;
        });
        if (mute04)
            board->mutedCommands.insert(0x04);
        if (mute0c)
            board->mutedCommands.insert(0x0C);
        errors->clear();
        const int64_t before = testClock->sleptUs();
        refresh();
        // The time-outs were waited out on the test clock, which takes no real time.
        QCOMPARE(testClock->sleptUs() - before, int64_t(waitedMs) * 1000);
        // Without a 04 answer the widgets keep the identification values: 3, index 4 and 9 6 5 A.
        QCOMPARE(w<QSpinBox>("NrOfPreambleSymbols_sb")->value(), mute04 ? 3 : 8);
        QCOMPARE(w<QComboBox>("dataRate_cb")->currentIndex(), mute04 ? 4 : 28);
        QCOMPARE(labels(), QString::fromLatin1(mute04 ? "965A0000" : "AAAA0000"));
        // An answered 0C reads buzzer 0 and unchecks the box; a muted one leaves it checked.
        QCOMPARE(w<QCheckBox>("buzzerEnable_cb")->isChecked(), mute0c);
        // One comError per refresh: WriteError if any query went unanswered, otherwise 0.
        QCOMPARE(errorValues(), QList<int>{mute04 || mute0c ? int(VTXCommunication::WriteError) : 0});
        // Only the buzzer's echo goes out, when its state was read.
        QCOMPARE(commands(), mute0c ? QStringList{} : QStringList{cmd("000B00")});
    }

    void focusOrder_data()
    {
        QTest::addColumn<bool>("sixteenBit");
        QTest::newRow("QM583") << false;
        QTest::newRow("16 bit") << true;
    }

    // Reading order: the left column, the right one, the pattern row, then Restore and Store.
    void focusOrder()
    {
        QFETCH(bool, sixteenBit);
        makeTab(false, sixteenBit ? TransmitterTabDescription::sixteenBit() : TransmitterTabDescription::withPatternLength());
        QStringList order = {"durationOfCarrierBurst_sb", "carrierCycles_rb", "milliSeconds_rb", "NrOfPreambleSymbols_sb",
                             "dataRate_cb", "correlator16bit_rb", "correlator32bit_rb", "correlatorSinglePattern_rb",
                             "correlatorDoublePattern_rb", "buzzerEnable_cb", "wakeupPattern1h_cb", "wakeupPattern1l_cb",
                             "wakeupPattern2h_cb", "wakeupPattern2l_cb", "restoreDefaultSettings_pb", "storeSettings_pb"};
        // The 16-bit form lacks correlator16bit_rb and correlator32bit_rb, so both leave the
        // expected chain.
        if (sixteenBit)
            order.removeIf([](const QString &name) { return name.startsWith(QLatin1String("correlator")) && name.contains(QLatin1String("bit")); });
        QCOMPARE(focusChain(tab), order);
    }

    // The 16-bit tab fills its rate box with the slot live: the first item runs it unarmed.
    void sixteenBitConstruction()
    {
        QCOMPARE(comm->connectDevice(), 0); // before the tab exists: no identification
        // The kind is set by hand, since this connectDevice reached no tab.
        comm->boardKind = BoardCommand::TransmitterBoard;
        makeTab(false, TransmitterTabDescription::sixteenBit());
        // The rate slot is already connected while the box is filled, yet building the tab must
        // send nothing.
        QVERIFY(sent.isEmpty());
        auto *rate = w<QComboBox>("dataRate_cb");
        QCOMPARE(rate->count(), 29);
        QCOMPARE(rate->currentIndex(), 0);
        for (const char *name : patternBoxes)
            QCOMPARE(w<QComboBox>(name)->count(), 4);
        for (int i = 5; i <= 8; ++i)
            QVERIFY(w<QLabel>(QStringLiteral("setPatternByte%1_lb").arg(i).toLatin1().constData())->isHidden());
        // Index 1 is code 19, "0013".
        rate->setCurrentIndex(1);
        QCOMPARE(commands(), QStringList{cmd("00070013")});
    }

    void sixteenBitRefresh_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("before"); // record bytes 10..17 at identification
        QTest::addColumn<QByteArray>("after");  // at the refresh
        QTest::addColumn<QStringList>("boxes"); // 1h, 1l, 2h, 2l
        QTest::addColumn<QString>("labels");
        const QByteArray board("\x09\x06\x05\x0a\x00\x00\x00\x00", 8);
        QTest::newRow("05 06 09 0A") << 0x10 << board << QByteArray("\x05\x06\x09\x0a\x00\x00\x00\x00", 8)
                                     << QStringList{"5", "6", "9", "A"} << "569A0000";
        // Box 1h already shows 5, so it stays and label 1 keeps the raw 3. In the next row the box
        // shows 9 and switches to 5, which rewrites label 1.
        QTest::newRow("byte 10 = 03 while 1h shows 5")
            << 0x10 << QByteArray("\x05\x06\x05\x0a\x00\x00\x00\x00", 8)
            << QByteArray("\x03\x06\x05\x0a\x00\x00\x00\x00", 8) << QStringList{"5", "6", "5", "A"} << "365A0000";
        QTest::newRow("byte 10 = 03 while 1h shows 9")
            << 0x10 << board << QByteArray("\x03\x06\x05\x0a\x00\x00\x00\x00", 8) << QStringList{"5", "6", "5", "A"}
            << "565A0000";
        // The length byte is not read: 32 bit on the board changes nothing.
        QTest::newRow("byte 8 = 20") << 0x20 << board << QByteArray("\x05\x06\x09\x0a\x06\x05\x0a\x09", 8)
                                     << QStringList{"5", "6", "9", "A"} << "569A65A9";
    }

    void sixteenBitRefresh()
    {
        QFETCH(int, length);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QStringList, boxes);
        QFETCH(QString, labels);
        SimTransmitterSettings s = board->settings();
        s.patternLength = uint8_t(length);
        std::copy(before.begin(), before.end(), s.pattern.begin());
        board->setSettings(s);
        makeTab(true, TransmitterTabDescription::sixteenBit());
        std::copy(after.begin(), after.end(), s.pattern.begin());
        board->setSettings(s);
        sent.clear();
        errors->clear();
        refresh();
        QCOMPARE(patternTexts(), boxes);
        QCOMPARE(this->labels(), labels);
        // Exactly one read: the 16-bit tab never triggers a second one.
        QCOMPARE(queries(BoardCommand::TransmitterSettings), 1); // one refresh, no nested one
        QCOMPARE(errorValues(), QList<int>{0});
        QVERIFY(commands().isEmpty());
        for (const char *name : patternBoxes)
            QCOMPARE(w<QComboBox>(name)->count(), 4);
        for (int i = 5; i <= 8; ++i)
            QVERIFY(w<QLabel>(QStringLiteral("setPatternByte%1_lb").arg(i).toLatin1().constData())->isHidden());
    }

    void sixteenBitUserCommands_data()
    {
        QTest::addColumn<bool>("transmitter"); // false: the receiver board is identified
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("labels");
        // Board pattern 9 6 5 A; the hidden labels 5 to 8 hold 0 and are sent too.
        QTest::newRow("A in 2l") << true << "A in 2l" << QStringList{cmd("000A0906050A00000000")} << "965A0000";
        QTest::newRow("buzzer off") << true << "buzzer" << QStringList{cmd("000B00")} << "965A0000";
        // The box starts checked, so the first click sends off and the second sends on.
        QTest::newRow("buzzer on") << true << "buzzer twice" << QStringList{cmd("000B00"), cmd("000B01")} << "965A0000";
        QTest::newRow("R A in 2l") << false << "A in 2l" << QStringList{} << "000A0000";
        QTest::newRow("R buzzer") << false << "buzzer" << QStringList{} << "00000000";
        QTest::newRow("R restore") << false << "restore" << QStringList{} << "00000000";
    }

    void sixteenBitUserCommands()
    {
        QFETCH(bool, transmitter);
        QFETCH(QString, action);
        QFETCH(QStringList, expected);
        QFETCH(QString, labels);
        if (!transmitter) {
            kit->reset();
            kit->attach(std::make_shared<SimReceiverBoard>(SimChip::QM583));
        }
        makeTab(false, TransmitterTabDescription::sixteenBit());
        QCOMPARE(comm->connectDevice(), 0);
        if (!transmitter)
            comm->boardKind = BoardCommand::ReceiverBoard; // as the receiver tab sets it
        if (action == "A in 2l") {
            // The slot writes its label whether or not the command may go out.
            w<QComboBox>("wakeupPattern2l_cb")->setCurrentIndex(transmitter ? 0 : 1);
        }
        sent.clear();
        errors->clear();

        if (action == "A in 2l") {
            w<QComboBox>("wakeupPattern2l_cb")->setCurrentIndex(3);
        } else if (action == "buzzer") {
            w<QCheckBox>("buzzerEnable_cb")->click();
        } else if (action == "buzzer twice") {
            w<QCheckBox>("buzzerEnable_cb")->click();
            w<QCheckBox>("buzzerEnable_cb")->click();
        } else if (action == "restore") {
            w<QPushButton>("restoreDefaultSettings_pb")->click();
            // Even on the receiver board the restore click leads to one comError, with value 0.
            QCOMPARE(errorValues(), QList<int>{0});
        } else {
            QFAIL("unknown action");
        }
        // Transmitter rows compare only commands; receiver rows compare everything sent, queries
        // included.
        QCOMPARE(transmitter ? commands() : sent, expected);
        QCOMPARE(this->labels(), labels);
    }
};

// QTEST_MAIN supplies main and runs the private slots as tests. The moc include is needed because
// the Q_OBJECT class lives in this file.
QTEST_MAIN(TestTransmitterTab)
#include "tst_transmittertab.moc"
