/*
 * Drives a receiver-chip page. The constructor builds the chip's form, binds its register table
 * through VTXBinding and starts a ReceiverTabThread. Each secondsTick runs doPeriodicUpdates,
 * which must call tickHandled before the thread emits again. Connecting an identified board runs
 * doUpdate, which reads the gain, data rate and wake-up pattern registers back into combo boxes
 * through select, so only real changes reach their slots. Control slots turn user edits into
 * masked register writes or board commands. Pattern boxes write only while their patternArmed
 * entry is set, and the resonance-check state lives in namespace variables that each new tab
 * resets.
 */
#include "receivertab.h"

#include "boardcommand.h"
#include "clock.h"
#include "receiverprotocol.h"
#include "receivertabthread.h"
#include "vtxcheckbox.h"
#include "vtxcombobox.h"
#include "vtxgroupbox.h"
#include "vtxradiobutton.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QtDebug>

#include <cmath>

using namespace ReceiverProtocol;

namespace {

// The resonance check: one per plugin library, shared by the tabs it creates.
int resonanceChannel = 0;
// The antennaDamper_cb index and the ConfigRegister byte captured when the resonance check leaves
// channel 0, put back when it returns to 0.
int savedDamperIndex = 0;
unsigned char savedRegister1 = 0;
bool savedRegister1Valid = false; // a failed read leaves nothing to restore
// True once the stop command has gone out, so doPeriodicUpdates sends it only once after the
// channel returns to 0.
bool measurementStopped = true;

// calibrationResetMs is how long the calibration colour stays. The others are sleeps on the GUI
// thread between a command and what depends on it.
constexpr int calibrationResetMs = 3000;
constexpr int calibrationWaitMs = 1000;
constexpr int presetWaitMs = 300;
constexpr int measurementWaitMs = 300;

// Selects an index read back from the board (out of range: none). Only a change reaches the box's
// slot: a box filled item by item would otherwise repeat currentIndexChanged(-1) on every refresh
// that finds no item, and the symbol-rate slot would write its field each time.
void select(QComboBox *box, int index)
{
    // Example: a box with 7 items asked for index 9 gives -1. If it already shows nothing, no call
    // is made and no signal fires.
    const int shown = index >= 0 && index < box->count() ? index : -1;
    if (shown != box->currentIndex())
        box->setCurrentIndex(shown);
}

} // namespace

ReceiverTab::ReceiverTab(VTXCommunication *c, const ReceiverTabDescription &d)
    : QWidget(nullptr), comm(c), ticker(nullptr), patternArmed{}, description(d)
{
    // Must run first: every child lookup below finds widgets the form created on this page.
    description.setupUi(this);

    versionLabel = child<QLabel>("version_lb");
    patterns.find(this);
    // Single-shot, and each calibration restarts it, so the colour clears 3 s after the latest
    // calibration.
    calibrationResetTimer = new QTimer(this);
    calibrationResetTimer->setObjectName(QStringLiteral("calibrationResetTimer"));
    calibrationResetTimer->setSingleShot(true);
    calibrationResetTimer->setInterval(calibrationResetMs);
    connect(calibrationResetTimer, &QTimer::timeout, this, &ReceiverTab::resetCalibrateRcOscillatorGroupbox);

    // Values saved from an earlier tab's board must never reach this one.
    resonanceChannel = 0;
    savedDamperIndex = 0;
    savedRegister1 = 0;
    savedRegister1Valid = false;
    measurementStopped = true;

    // It has no parent; the destructor stops and deletes it. secondsTick is emitted from the
    // thread's run loop, so the connection is queued and doPeriodicUpdates runs on the GUI thread.
    ticker = new ReceiverTabThread;
    connect(ticker, &ReceiverTabThread::secondsTick, this, &ReceiverTab::doPeriodicUpdates);
    ticker->start(QThread::InheritPriority);

    // Every box starts armed. Only refillPatterns clears these flags, and each patternChanged call
    // sets its own flag again.
    patternArmed.fill(1);
    patterns.connectSlots<ReceiverTab>(this, {&ReceiverTab::wakeupPattern2h_cb_currentIndexChanged,
                                        &ReceiverTab::wakeupPattern2l_cb_currentIndexChanged,
                                        &ReceiverTab::wakeupPattern1h_cb_currentIndexChanged,
                                        &ReceiverTab::wakeupPattern1l_cb_currentIndexChanged});

    if (full()) {
        auto *sixteenBit = child<QRadioButton>("correlator16bit_rb");
        connect(sixteenBit, &QAbstractButton::toggled, this, &ReceiverTab::correlator16bit_rb_toggled);
        // Once the first register update picks 32-bit mode, the empty pattern boxes get its items.
        connect(child<QRadioButton>("correlator32bit_rb"), &QAbstractButton::toggled, this, [this](bool checked) {
            // When neither radio was checked before, correlator16bit_rb emits no toggled, and
            // without this the empty boxes would stay empty.
            if (checked && patterns[0]->count() == 0)
                refillPatterns(false);
        });
        connect(child<QCheckBox>("displayCrystalOscillator_cb"), &QCheckBox::stateChanged, this,
                &ReceiverTab::displayCrystalOscillator_cb_stateChanged);
        connect(child<QComboBox>("checkResonanceFrequency_cb"), qOverload<int>(&QComboBox::currentIndexChanged), this,
                &ReceiverTab::checkResonanceFrequency_cb_currentIndexChanged);
    }

    const QList<VTXBinding> &rows = description.bindings;
    // Clamped to the row count: calibrationItemsAfter 5 with 3 rows binds all 3 and then adds the
    // items. Rows bound after the split find calibrateRcOscillator_cb already holding its items.
    const int split = qBound(0, description.calibrationItemsAfter, int(rows.size()));
    VTXBinding::bindTable(this, comm, rows.mid(0, split));
    if (full())
        child<QComboBox>("calibrateRcOscillator_cb")->addItems(description.calibrationItems);
    VTXBinding::bindTable(this, comm, rows.mid(split));
}

ReceiverTab::~ReceiverTab()
{
    // Interrupted and waited for before delete, so run() has left its loop. The request cuts the
    // thread's sleep short.
    ticker->requestInterruption();
    ticker->wait();
    delete ticker;
}

template <class T> T *ReceiverTab::child(const char *name) const
{
    T *w = findChild<T *>(QLatin1String(name));
    Q_ASSERT_X(w, "ReceiverTab", name);
    return w;
}

int ReceiverTab::gainReductionCode(int index)
{
    // Index to nibble: 0 gives 0, then indices 1 to 6 give 4, 6, …, 14 in steps of 2. Any other
    // index gives -1, and the slot then writes nothing.
    static const int codes[7] = {0, 4, 6, 8, 10, 12, 14};
    return index >= 0 && index < 7 ? codes[index] : -1;
}

int ReceiverTab::gainReductionIndex(unsigned char nibble)
{
    nibble &= GainMask;
    if (nibble == 0)
        return 0;
    // Nibbles 1 to 3 have no box entry.
    if (nibble < 4)
        return -1;
    // The inverse of gainReductionCode: 4 gives 1 and 14 gives 6. An odd nibble falls to the index
    // of the even one below it, so 5 gives 1.
    return nibble / 2 - 1;
}

void ReceiverTab::decodeWakeupPatternByte(unsigned char value, bool sixteenBit, int *high, int *low)
{
    // In 16-bit mode each nibble is looked up with chipNibbleIndex. In 32-bit mode the nibble is
    // the index itself.
    const auto decode = [sixteenBit](int nibble) {
        return sixteenBit ? WakeupPatternBoxes::chipNibbleIndex(nibble) : nibble;
    };
    *high = decode(value >> 4);
    *low = decode(value & LowNibble);
}

QString ReceiverTab::frequencyText(int count)
{
    // d = count / 16 is the period in cycles of 16 MHz, so f = 16 MHz / d; it is cut down to
    // 100 Hz steps, not rounded (floor of f / 100 Hz), and shown in kHz.
    const double d = (count > 0 ? count : 0) * 0.0625;
    // Example: count 300 gives d = 18.75, and 16 MHz / 18.75 = 853333 Hz. floor(8533.3) = 8533,
    // shown as "853.3 kHz". A count of 0 or below gives "0 kHz".
    const double f = d != 0 ? std::floor(16000000.0 / d / 100.0) / 10.0 : 0.0;
    return QStringLiteral("%1 kHz").arg(f);
}

int ReceiverTab::read(unsigned char reg, unsigned char *value)
{
    // Every register read and write of the tab goes through these two wrappers, with the same
    // fixed trailing arguments.
    return comm->readRegister(reg, value, true, 1);
}

int ReceiverTab::modify(unsigned char reg, unsigned char mask, unsigned char value)
{
    return comm->modifyRegister(reg, mask, value, true, true, 1);
}

int ReceiverTab::sendReceiverCommand(unsigned char command, unsigned char argument)
{
    return BoardCommand::send(comm, BoardCommand::ReceiverBoard, BoardCommand::byteCommand(command, argument));
}

bool ReceiverTab::sixteenBitMode() const
{
    // Chips without the length choice are 16-bit only.
    return !full() || child<QRadioButton>("correlator16bit_rb")->isChecked();
}

void ReceiverTab::onConnectionChanged(bool connected)
{
    // Called in both connection states. Its result matters only when connected.
    const bool identified = BoardCommand::identify(comm, connected, BoardCommand::ReceiverBoard, versionLabel);
    if (!connected) {
        // A calibration colour from the lost board is cleared at once instead of waiting for the
        // timer.
        child<QWidget>("calibrateRcOscillator_gb")->setStyleSheet(QString());
        return;
    }
    if (identified) {
        emit grabFocus(this);
        doUpdate();
    }
}

void ReceiverTab::doUpdate()
{
    // Resetting the resonance check to channel 0 runs its slot only if another channel was shown,
    // which restores the damper. The next tick then stops the measurement.
    if (full())
        child<QComboBox>("checkResonanceFrequency_cb")->setCurrentIndex(0);

    unsigned char value = 0;
    // err keeps the result of the last failing read, so comError reports the latest failure, or 0.
    int err = read(GainRegister, &value);
    if (err == 0)
        select(child<QComboBox>("gainReduction_cb"), gainReductionIndex(value));

    // The rate field is stored with an offset: field value v selects index v - RateOffset, the
    // inverse of on_dataRate_cb_currentIndexChanged.
    int result = read(RateRegister, &value);
    if (result != 0)
        err = result;
    else
        select(child<QComboBox>("dataRate_cb"), (value & RateMask) - RateOffset);

    if (full()) {
        // The read emits dataChanged: the mode radios follow it and may refill the pattern boxes.
        result = read(ModeRegister, &value);
        if (result != 0) {
            err = result;
        } else {
            const bool thirtyTwo = (value & PatternLength32Bit) != 0;
            // Patterns are decoded only when the checked radio matches the mode bit. Otherwise the
            // boxes hold the other mode's items, and the decoded indices would pick the wrong
            // entries.
            const bool shown = thirtyTwo ? child<QRadioButton>("correlator32bit_rb")->isChecked() : sixteenBitMode();
            if (shown) {
                showPatternRegister(Pattern2Register);
                showPatternRegister(Pattern1Register);
            }
        }
    } else {
        // One pattern mode only: the pattern is shown at every refresh.
        showPatternRegister(Pattern2Register);
        showPatternRegister(Pattern1Register);
    }

    // Emitted after all reads, whether or not they failed.
    emit updateRegisters();
    emit comError(VTXCommunication::Error(err));
}

bool ReceiverTab::showPatternRegister(unsigned char reg)
{
    unsigned char value = 0;
    // After a failed read the boxes keep what they show.
    if (read(reg, &value) != 0)
        return false;
    int high = -1;
    int low = -1;
    decodeWakeupPatternByte(value, sixteenBitMode(), &high, &low);
    // The low box is the enum value right after its high box.
    const int first = reg == Pattern2Register ? WakeupPatternBoxes::Pattern2h : WakeupPatternBoxes::Pattern1h;
    // select moves a box only when its index changes. The moved box's patternChanged then writes
    // the nibble back if the box is armed.
    select(patterns[first], high);
    select(patterns[first + 1], low);
    return true;
}

void ReceiverTab::refillPatterns(bool sixteenBit)
{
    patterns.clear();
    // Disarmed after clearing and before filling, so the index the fill makes current is not
    // written. The read-back that follows selects the board's values.
    patternArmed.fill(0);
    patterns.fill(sixteenBit ? WakeupPatternBoxes::chipNibbles() : WakeupPatternBoxes::dataNibbles());
    showPatternRegister(Pattern2Register);
    showPatternRegister(Pattern1Register);
}

void ReceiverTab::correlator16bit_rb_toggled(bool checked)
{
    refillPatterns(checked);
}

void ReceiverTab::wakeupPattern1h_cb_currentIndexChanged(const QString &text)
{
    patternChanged(WakeupPatternBoxes::Pattern1h, text);
}

void ReceiverTab::wakeupPattern1l_cb_currentIndexChanged(const QString &text)
{
    patternChanged(WakeupPatternBoxes::Pattern1l, text);
}

void ReceiverTab::wakeupPattern2h_cb_currentIndexChanged(const QString &text)
{
    patternChanged(WakeupPatternBoxes::Pattern2h, text);
}

void ReceiverTab::wakeupPattern2l_cb_currentIndexChanged(const QString &text)
{
    patternChanged(WakeupPatternBoxes::Pattern2l, text);
}

void ReceiverTab::patternChanged(Pattern which, const QString &text)
{
    bool ok = false;
    // Parsed as base 16, so "A" gives 10. Text that does not parse writes nothing but still
    // re-arms the box.
    const int n = text.toInt(&ok, 16);
    if (ok && patternArmed[which]) {
        const bool second = which == WakeupPatternBoxes::Pattern2h || which == WakeupPatternBoxes::Pattern2l;
        const unsigned char reg = second ? Pattern2Register : Pattern1Register;
        // High boxes write bits 7 to 4 under HighNibble, so n = 10 gives 0xA0. Low boxes write n
        // under LowNibble.
        if (which == WakeupPatternBoxes::Pattern2h || which == WakeupPatternBoxes::Pattern1h)
            modify(reg, HighNibble, (n << 4) & 0xff);
        else
            modify(reg, LowNibble, n & LowNibble);
    }
    // Armed even after a skipped write, so only the first change after refillPatterns is
    // swallowed.
    patternArmed[which] = 1;
}

void ReceiverTab::on_gainReduction_cb_currentIndexChanged(int index)
{
    const int code = gainReductionCode(index);
    // -1, from a cleared box or an index past the table, writes nothing.
    if (code >= 0)
        modify(GainRegister, GainMask, code);
}

void ReceiverTab::on_dataRate_cb_currentIndexChanged(int index)
{
    // Index 3 writes field value 3 + RateOffset under RateMask.
    modify(RateRegister, RateMask, (index + RateOffset) & 0xff);
}

void ReceiverTab::displayCrystalOscillator_cb_stateChanged(int state)
{
    // Checked sets all DisplayClockBits. Any other state, partly checked included, clears them.
    modify(ToleranceRegister, DisplayClockBits, state == Qt::Checked ? DisplayClockBits : 0);
}

void ReceiverTab::on_lowPowerMode_cb_currentIndexChanged(int index)
{
    child<QWidget>("lowPowerModeOffTime_cb")->setEnabled(index == description.onOffModeIndex);
}

void ReceiverTab::on_rcOscillator_rb_toggled(bool checked)
{
    child<QWidget>("calibrateRcOscillator_gb")->setEnabled(checked);
}

void ReceiverTab::on_enableAntennaDamper_cb_stateChanged(int state)
{
    child<QWidget>("antennaDamper_cb")->setEnabled(state == Qt::Checked);
}

void ReceiverTab::on_enableDataSlicer_cb_stateChanged(int state)
{
    // Manual slice selection is enabled only while the slicer is off, and the reduce option only
    // while it is on.
    child<QWidget>("dataSlices_cb")->setEnabled(state != Qt::Checked);
    child<QWidget>("reduceDataSlicer_cb")->setEnabled(state == Qt::Checked);
}

void ReceiverTab::on_enableCorrelator_cb_stateChanged(int state)
{
    // patternLength_gb exists only on the Full form, and child asserts on a missing widget.
    if (full())
        child<QWidget>("patternLength_gb")->setEnabled(state == Qt::Checked);
    child<QWidget>("correlatorPattern_gb")->setEnabled(state == Qt::Checked);
}

void ReceiverTab::on_calibrate_pb_clicked()
{
    if (full())
        calibrateWithChoice();
    else
        sendReceiverCommand(BoardCommand::ReceiverAction, CalibrateOverSpi);
}

void ReceiverTab::calibrateWithChoice()
{
    QComboBox *method = child<QComboBox>("calibrateRcOscillator_cb");
    unsigned char saved4 = 0;
    unsigned char saved1 = 0;
    bool have4 = false;
    bool have1 = false;
    // Index 0 is the LC antenna method. Each register is saved first, then the damper resistor
    // bits are set and the damper switched on for the calibration.
    if (method->currentIndex() == 0) {
        have4 = read(GainRegister, &saved4) == 0;
        modify(GainRegister, DamperResistorMask, DamperResistorMask);
        have1 = read(ConfigRegister, &saved1) == 0;
        modify(ConfigRegister, DamperOn, DamperOn);
        // Lets the damper settings take effect before the calibration command. The second wait
        // below gives the board time to finish. Both block the GUI thread.
        platform::clock().sleepMs(calibrationWaitMs);
        sendReceiverCommand(BoardCommand::ReceiverAction, CalibrateWithLcAntenna);
    } else {
        sendReceiverCommand(BoardCommand::ReceiverAction, CalibrateOverSpi);
    }
    platform::clock().sleepMs(calibrationWaitMs);

    // Only the masked bits are restored, and only when their saved read succeeded. A failed read
    // leaves the forced bits set.
    if (method->currentIndex() == 0) {
        if (have1)
            modify(ConfigRegister, DamperOn, saved1);
        if (have4)
            modify(GainRegister, DamperResistorMask, saved4);
    }

    unsigned char result = 0;
    if (read(CalibrationRegister, &result) == 0) {
        QWidget *box = child<QWidget>("calibrateRcOscillator_gb");
        const unsigned char bits = result & CalibrationResultMask;
        // Any other value of the result bits leaves the colour as it is.
        if (bits == CalibrationFailed)
            box->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0)"));
        else if (bits == CalibrationSucceeded)
            box->setStyleSheet(QStringLiteral("background-color: rgb(0, 255, 0)"));
    }
    // Restarted even when the result could not be read.
    calibrationResetTimer->start();
}

void ReceiverTab::resetCalibrateRcOscillatorGroupbox()
{
    child<QWidget>("calibrateRcOscillator_gb")->setStyleSheet(QString());
}

void ReceiverTab::on_presetDefault_pb_clicked()
{
    sendReceiverCommand(BoardCommand::ReceiverAction, PresetDefault);
    // The preset must settle before the follow-up writes.
    platform::clock().sleepMs(presetWaitMs);
    if (description.presetClearsMode)
        modify(ModeRegister, description.presetClearsMode, 0);
    // On purpose after the board's preset, whatever it left in the time-out bits: the suite's
    // default is the longest automatic time-out, "350 msec". Written also when no receiver board
    // took the command.
    modify(RateRegister, TimeOutMask, TimeOutMask);
    // The refresh shows the preset values and the time-out just written.
    doUpdate();
}

void ReceiverTab::on_clearWake_pb_clicked()
{
    sendReceiverCommand(BoardCommand::ReceiverAction, ClearWake);
}

void ReceiverTab::on_resetRssi_pb_clicked()
{
    sendReceiverCommand(BoardCommand::ReceiverAction, ResetRssi);
}

void ReceiverTab::on_clearFalseWakeup_pb_clicked()
{
    sendReceiverCommand(BoardCommand::ReceiverAction, ClearFalseWakeup);
}

void ReceiverTab::on_storeSettings_pb_clicked()
{
    sendReceiverCommand(BoardCommand::ReceiverStore, StoreRegisters);
}

void ReceiverTab::checkResonanceFrequency_cb_currentIndexChanged(int index)
{
    QComboBox *damper = child<QComboBox>("antennaDamper_cb");
    if (index != 0) {
        // Saved only when the check starts from channel 0. A switch between channels keeps the
        // first saved values.
        if (resonanceChannel == 0) {
            savedDamperIndex = damper->currentIndex();
            savedRegister1Valid = read(ConfigRegister, &savedRegister1) == 0;
        }
        // The strongest damper is selected and the damper switched on while a channel is measured.
        damper->setCurrentIndex(StrongestDamperIndex);
        modify(ConfigRegister, DamperOn, DamperOn);
        resonanceChannel = index;
    } else {
        // Returning to 0 restores the saved damper index. The damper bits are restored only if
        // their saved read succeeded.
        damper->setCurrentIndex(savedDamperIndex);
        if (savedRegister1Valid)
            modify(ConfigRegister, DamperOn, savedRegister1);
        resonanceChannel = 0;
    }
}

void ReceiverTab::doPeriodicUpdates()
{
    if (!full()) {
        // No measurement on this chip, and nothing reported: the label only changes at refreshes.
        ticker->tickHandled();
        return;
    }
    int err = 0;
    const int channel = child<QComboBox>("checkResonanceFrequency_cb")->currentIndex();
    QLabel *label = child<QLabel>("measuredFrequency_lb");
    // Channels 1 to 3, on every tick: start the measurement, wait 300 ms on the GUI thread, query
    // the count and show it.
    if (channel >= 1 && channel <= 3) {
        measurementStopped = false;
        err = sendReceiverCommand(BoardCommand::ResonanceMeasure, channel);
        platform::clock().sleepMs(measurementWaitMs);
        QString answer;
        const int result = BoardCommand::sendQuery(comm, BoardCommand::ReceiverBoard, BoardCommand::ResonanceCount, &answer);
        if (result != 0)
            err = result;
        // A negative word is clamped to 0 and shown as "0 kHz".
        label->setText(frequencyText(qMax(0, BoardCommand::replyWord(answer, 3))));
    } else if (!measurementStopped) {
        err = sendReceiverCommand(BoardCommand::ResonanceMeasure, StopMeasurement);
        label->setText(QStringLiteral("measured\nfrequency"));
        measurementStopped = true;
    }
    // Reported on every tick on this chip, as 0 when idle.
    emit comError(VTXCommunication::Error(err));
    // Comes last, after the blocking work: the thread emits no further tick until this call.
    ticker->tickHandled();
}
