/*
 * Drives a transmitter-board page. Controls turn edits into text commands for the transmitter
 * board, and doUpdate queries the settings record and buzzer state to put the board's values back
 * into the widgets. Each control has an armed flag: code that changes a widget for display clears
 * it first, so the slot that runs consumes the flag instead of sending, then re-arms it.
 * applyValue and applyIndex clear a flag only when the widget will really change. The four pattern
 * boxes feed eight one-digit hex labels, which sendWakeupPattern sends together; in 32-bit mode
 * each box fills two labels.
 */
#include "transmittertab.h"

#include "boardcommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>

namespace {

// 29 rates: item i reads 16384 / (i + 4) symbols/s, from 4096 at i = 0 down to 512 at i = 28.
constexpr int symbolRateCount = 29;
// Maxima of the burst spin box for the two units.
constexpr int cyclesMaximum = 500;
constexpr int milliSecondsMaximum = 16;
// The bytes of the PatternLength command, also compared with the record's length byte.
constexpr unsigned char sixteenBitLength = 0x10;
constexpr unsigned char thirtyTwoBitLength = 0x20;

// Settings record (reply of 04): byte offsets.
constexpr int burstByte = 2;
constexpr int preambleByte = 4;
constexpr int rateByte = 6;
constexpr int lengthByte = 8;
constexpr int modeByte = 9;
constexpr int patternByte = 10;
// The last byte showSettings requires; the eight pattern bytes run from 10 to 17.
constexpr int recordEnd = 17;

// The label a pattern box writes in 16-bit mode (the first of its two in 32-bit mode: twice this).
constexpr int patternLabelOf[4] = {2, 3, 0, 1};

// Rounds up only above one half, as the firmware's tables do.
int roundHalfDown(double x)
{
    const double whole = std::trunc(x);
    // 2.5 gives 2 and 2.51 gives 3.
    return int(whole) + (x - whole > 0.5 ? 1 : 0);
}

QString upperHexDigit(int value)
{
    return QString::number(value & 0xf, 16).toUpper();
}

// A programmatic change disarms the widget's slot only when the widget will show something
// else: otherwise no slot runs to arm it again.
void applyValue(QSpinBox *box, bool &armed, int value)
{
    // Compared after clamping: setValue(20) on a box already at its maximum of 16 changes nothing
    // and emits nothing, so the flag must stay armed.
    if (qBound(box->minimum(), value, box->maximum()) == box->value())
        return;
    armed = false;
    box->setValue(value);
}

void applyIndex(QComboBox *box, bool &armed, int index)
{
    // The same rule, with -1 standing for an index past the items.
    const int shown = index >= 0 && index < box->count() ? index : -1;
    if (shown == box->currentIndex())
        return;
    armed = false;
    box->setCurrentIndex(index);
}

} // namespace

// All flags start armed. Only the rate flag is dropped below, when its box is filled with signals
// on.
TransmitterTab::TransmitterTab(VTXCommunication *c, const TransmitterTabDescription &d)
    : QWidget(nullptr), comm(c), burstArmed(true), preambleArmed(true), symbolRateArmed(true),
      patternLengthArmed(true), patternModeArmed(true), pattern2hArmed(true), pattern2lArmed(true),
      pattern1hArmed(true), pattern1lArmed(true), description(d)
{
    // Must run first: every lookup below finds the form's widgets on this page.
    description.setupUi(this);

    dataRate = child<QComboBox>("dataRate_cb");
    burst = child<QSpinBox>("durationOfCarrierBurst_sb");
    carrierCycles = child<QRadioButton>("carrierCycles_rb");
    milliSeconds = child<QRadioButton>("milliSeconds_rb");
    preamble = child<QSpinBox>("NrOfPreambleSymbols_sb");
    // Null when the chip has no pattern length choice; sixteenBitMode then treats the tab as
    // 16-bit.
    sixteenBit = description.patternLengthChoice ? child<QRadioButton>("correlator16bit_rb") : nullptr;
    thirtyTwoBit = description.patternLengthChoice ? child<QRadioButton>("correlator32bit_rb") : nullptr;
    singlePattern = child<QRadioButton>("correlatorSinglePattern_rb");
    doublePattern = child<QRadioButton>("correlatorDoublePattern_rb");
    buzzer = child<QCheckBox>("buzzerEnable_cb");
    versionLabel = child<QLabel>("version_lb");
    patterns.find(this);
    // setPatternByte1_lb to setPatternByte8_lb, held in that order in patternLabel.
    for (int i = 0; i < 8; ++i)
        patternLabel[i] = child<QLabel>(QStringLiteral("setPatternByte%1_lb").arg(i + 1).toLatin1().constData());
    patterns.connectSlots<TransmitterTab>(this, {&TransmitterTab::wakeupPattern2h_cb_currentIndexChanged,
                                        &TransmitterTab::wakeupPattern2l_cb_currentIndexChanged,
                                        &TransmitterTab::wakeupPattern1h_cb_currentIndexChanged,
                                        &TransmitterTab::wakeupPattern1l_cb_currentIndexChanged});

    // Filling the rate box must send nothing. The QM583 tab fills it without signals, so index 0
    // becomes current without a slot; the 16-bit tab lets its first item run the slot unarmed.
    const auto fillRates = [this] {
        for (int i = 0; i < symbolRateCount; ++i)
            dataRate->addItem(QString::number(16384 / (i + 4)) + QLatin1String(" symbols/s"));
    };
    if (description.patternLengthChoice) {
        const QSignalBlocker blocker(dataRate);
        fillRates();
    } else {
        symbolRateArmed = false;
        fillRates();
    }

    // The form starts in 16-bit mode.
    for (int i = 4; i < 8; ++i)
        patternLabel[i]->hide();
}

template <class T> T *TransmitterTab::child(const char *name) const
{
    T *w = findChild<T *>(QLatin1String(name));
    Q_ASSERT_X(w, "TransmitterTab", name);
    return w;
}

// Example: index 0 gives 4 / 32768 s = 122.07 µs, which is 15.26 cycles, so 15. Index 28 gives
// 976.56 µs, which is 122.07 cycles, so 122.
int TransmitterTab::symbolRateCode(int index)
{
    // Half a symbol, (index + 4) / 32768 s, in carrier cycles of 8 µs.
    return roundHalfDown((index + 4) * std::ldexp(1.0, -15) / 0.000008);
}

int TransmitterTab::symbolRateIndex(int code)
{
    // The inverse: code 15 gives 15 × 0.262144 = 3.93, rounded to 4, so index 0. Code 122 gives
    // 31.98, rounded to 32, so index 28.
    return roundHalfDown(code * 0.000008 * 32768) - 4;
}

void TransmitterTab::manchesterEncodeNibble(int nibble, int *high, int *low)
{
    // Each 2-bit pair picks a four-bit chip. Nibble 7 has pairs 01 and 11, giving high 0x6 and low
    // 0xA.
    static const int chip[4] = {0x5, 0x6, 0x9, 0xA};
    *high = chip[(nibble >> 2) & 3];
    *low = chip[nibble & 3];
}

int TransmitterTab::manchesterDecodePair(int high, int low)
{
    const int h = WakeupPatternBoxes::chipNibbleIndex(high);
    const int l = WakeupPatternBoxes::chipNibbleIndex(low);
    // An unrecognised chip in either half gives index 0.
    if (h < 0 || l < 0)
        return 0;
    return 4 * h + l;
}

bool TransmitterTab::sixteenBitMode() const
{
    return !sixteenBit || sixteenBit->isChecked();
}

bool &TransmitterTab::patternFlag(Pattern which)
{
    // Pattern1l, and any value outside the four cases, share pattern1lArmed.
    switch (which) {
    case WakeupPatternBoxes::Pattern2h: return pattern2hArmed;
    case WakeupPatternBoxes::Pattern2l: return pattern2lArmed;
    case WakeupPatternBoxes::Pattern1h: return pattern1hArmed;
    case WakeupPatternBoxes::Pattern1l: break;
    }
    return pattern1lArmed;
}

void TransmitterTab::setPatternFlags(bool armed)
{
    pattern2hArmed = pattern2lArmed = pattern1hArmed = pattern1lArmed = armed;
}

int TransmitterTab::sendTransmitterCommand(const QString &text)
{
    return BoardCommand::send(comm, BoardCommand::TransmitterBoard, text);
}

void TransmitterTab::onConnectionChanged(bool connected)
{
    if (BoardCommand::identify(comm, connected, BoardCommand::TransmitterBoard, versionLabel)) {
        emit grabFocus(this);
        doUpdate();
    }
}

void TransmitterTab::on_dataRate_cb_currentIndexChanged(int index)
{
    // A display change skips the send, then the flag is armed again.
    if (symbolRateArmed)
        sendTransmitterCommand(BoardCommand::wordCommand(BoardCommand::SymbolRate, quint16(symbolRateCode(index))));
    symbolRateArmed = true;
}

void TransmitterTab::on_durationOfCarrierBurst_sb_valueChanged(int value)
{
    if (burstArmed) {
        // The board counts 8 µs cycles, so 2 ms gives 2000 / 8 = 250 cycles.
        const int cycles = milliSeconds->isChecked() ? value * 1000 / 8 : value;
        sendTransmitterCommand(BoardCommand::wordCommand(BoardCommand::CarrierBurst, quint16(cycles)));
    }
    burstArmed = true;
}

void TransmitterTab::on_carrierCycles_rb_toggled(bool checked)
{
    // The shown value changes unit; the board keeps its cycles, so nothing is sent.
    const int v = burst->value();
    // Raised before converting, so the cycle value is not clamped to the 16 ms maximum.
    if (checked) {
        burst->setMaximum(cyclesMaximum);
        // 2 ms gives 250 cycles; 5 ms gives 625, capped at 500. The flag is dropped only when the
        // value changes, or the next user edit would be swallowed.
        const int cycles = qMin(v * 1000 / 8, burst->maximum());
        if (cycles != v) {
            burstArmed = false;
            burst->setValue(cycles);
        }
    } else {
        // Truncated: 250 cycles gives 2 ms and 100 cycles gives 0 ms.
        const int ms = v * 8 / 1000;
        if (ms != v) {
            burstArmed = false;
            burst->setValue(ms);
        }
        // Lowered only after the conversion. Lowering it first would clamp the cycle count to 16
        // while the flag is armed, and send it.
        burst->setMaximum(milliSecondsMaximum);
    }
}

void TransmitterTab::on_NrOfPreambleSymbols_sb_valueChanged(int value)
{
    if (preambleArmed)
        sendTransmitterCommand(BoardCommand::wordCommand(BoardCommand::PreambleSymbols, quint16(value)));
    preambleArmed = true;
}

void TransmitterTab::on_correlatorSinglePattern_rb_toggled(bool checked)
{
    // When the double radio is chosen, the single radio's toggled(false) sends 0x01.
    if (patternModeArmed)
        sendTransmitterCommand(BoardCommand::byteCommand(BoardCommand::PatternMode, checked ? 0x00 : 0x01));
    patternModeArmed = true;
}

void TransmitterTab::on_correlator16bit_rb_toggled(bool checked)
{
    if (!description.patternLengthChoice)
        return;

    // The boxes change their items: their slots rewrite labels and send nothing.
    setPatternFlags(false);
    // Clearing and refilling run the pattern slots with their flags down: labels change, nothing
    // is sent.
    patterns.clear();
    patterns.fill(checked ? WakeupPatternBoxes::chipNibbles() : WakeupPatternBoxes::dataNibbles());
    for (int i = 4; i < 8; ++i) {
        if (checked) {
            // In 16-bit mode the hidden labels are zeroed, because they are still sent.
            patternLabel[i]->setText(tr("0"));
            patternLabel[i]->hide();
        } else {
            patternLabel[i]->show();
        }
    }
    // A length set from the record arrives unarmed and is not sent back.
    if (patternLengthArmed)
        sendTransmitterCommand(
            BoardCommand::byteCommand(BoardCommand::PatternLength, checked ? sixteenBitLength : thirtyTwoBitLength));
    setPatternFlags(true);
    // A user toggle refreshes at depth 0. The toggle that refresh causes runs at depth 1 and
    // refreshes again. A third toggle, at depth 2, ends the chain.
    patternLengthArmed = true;

    // The boxes are reselected from the board. A board whose record keeps switching the length
    // would otherwise refresh without end: no refresh below a nested one.
    if (refreshDepth < 2)
        doUpdate();
}

void TransmitterTab::wakeupPattern1h_cb_currentIndexChanged(const QString &text)
{
    patternChanged(WakeupPatternBoxes::Pattern1h, text);
}

void TransmitterTab::wakeupPattern1l_cb_currentIndexChanged(const QString &text)
{
    patternChanged(WakeupPatternBoxes::Pattern1l, text);
}

void TransmitterTab::wakeupPattern2h_cb_currentIndexChanged(const QString &text)
{
    patternChanged(WakeupPatternBoxes::Pattern2h, text);
}

void TransmitterTab::wakeupPattern2l_cb_currentIndexChanged(const QString &text)
{
    patternChanged(WakeupPatternBoxes::Pattern2l, text);
}

void TransmitterTab::patternChanged(Pattern which, const QString &text)
{
    // Example: a box mapped to label 2 writes label 2 in 16-bit mode, and labels 4 and 5 in 32-bit
    // mode.
    const int label = patternLabelOf[which];
    if (sixteenBitMode()) {
        patternLabel[label]->setText(text.toUpper());
    } else {
        int high = 0;
        int low = 0;
        // In 32-bit mode the box index is the data nibble, and its two chips fill two labels.
        manchesterEncodeNibble(patterns[which]->currentIndex() & 0xf, &high, &low);
        patternLabel[2 * label]->setText(upperHexDigit(high));
        patternLabel[2 * label + 1]->setText(upperHexDigit(low));
    }
    // Labels are always rewritten; the pattern is sent only when the box is armed.
    if (patternFlag(which))
        sendWakeupPattern();
}

void TransmitterTab::sendWakeupPattern()
{
    // All eight labels go out, the hidden ones of 16-bit mode too.
    QString digits;
    // Each label holds one hex digit, padded with 0 to a byte, so eight labels give 16 characters.
    for (QLabel *label : patternLabel)
        digits += QLatin1Char('0') + label->text();
    sendTransmitterCommand(BoardCommand::command(BoardCommand::WakeupPattern, digits));
}

void TransmitterTab::on_buzzerEnable_cb_stateChanged(int state)
{
    sendTransmitterCommand(BoardCommand::byteCommand(BoardCommand::Buzzer, state == Qt::Checked ? 0x01 : 0x00));
}

void TransmitterTab::on_storeSettings_pb_clicked()
{
    sendTransmitterCommand(BoardCommand::byteCommand(BoardCommand::TransmitterStore, 0x00));
}

void TransmitterTab::on_restoreDefaultSettings_pb_clicked()
{
    sendTransmitterCommand(BoardCommand::byteCommand(BoardCommand::TransmitterRestore, 0x00));
    doUpdate();
}

void TransmitterTab::doUpdate()
{
    // Counted so that correlator16bit_rb_toggled can tell nested refreshes apart.
    ++refreshDepth;
    QString record;
    int err = BoardCommand::sendQuery(comm, BoardCommand::TransmitterBoard, BoardCommand::TransmitterSettings, &record);
    // Shown whenever some reply came back, whatever err holds; showSettings checks that it is
    // whole.
    if (!record.isEmpty())
        showSettings(record);

    QString state;
    const int result = BoardCommand::sendQuery(comm, BoardCommand::TransmitterBoard, BoardCommand::BuzzerState, &state);
    // err keeps the last failure.
    if (result != 0)
        err = result;
    // No flag: a changed box sends the state just read back to the board.
    const int on = BoardCommand::replyByte(state, 2);
    // A negative result leaves the box as it is.
    if (on >= 0)
        buzzer->setChecked(on != 0);
    --refreshDepth;
    emit comError(VTXCommunication::Error(err));
}

void TransmitterTab::showSettings(const QString &record)
{
    // Every byte from burstByte to recordEnd must parse, so the reads after this need no check.
    for (int k = burstByte; k <= recordEnd; ++k)
        if (BoardCommand::replyByte(record, k) < 0)
            return; // not a whole record: nothing to show

    int cycles = BoardCommand::replyWord(record, burstByte);
    // In millisecond mode the record's cycles are converted, so 2000 gives 16 ms.
    if (milliSeconds->isChecked())
        cycles = cycles * 8 / 1000;
    applyValue(burst, burstArmed, cycles);
    applyValue(preamble, preambleArmed, BoardCommand::replyWord(record, preambleByte));
    applyIndex(dataRate, symbolRateArmed, symbolRateIndex(BoardCommand::replyWord(record, rateByte)));

    if (description.patternLengthChoice)
        showPatternLength(BoardCommand::replyByte(record, lengthByte));

    // Mode byte 0 selects single pattern and anything else double. The slot is disarmed only if
    // the button changes.
    QRadioButton *mode = BoardCommand::replyByte(record, modeByte) == 0 ? singlePattern : doublePattern;
    if (!mode->isChecked()) {
        patternModeArmed = false;
        mode->setChecked(true);
    }

    // Runs after the length, so the boxes already hold the items for the board's mode.
    showPattern(record);
}

void TransmitterTab::showPatternLength(int length)
{
    // The toggle this causes refills the boxes, sends nothing and refreshes once more.
    QRadioButton *button = length == sixteenBitLength ? sixteenBit : thirtyTwoBit;
    // Any length other than 0x10 counts as 32-bit. Only a real change disarms, since an already
    // checked button emits no toggled to re-arm.
    if (!button->isChecked()) {
        patternLengthArmed = false;
        button->setChecked(true);
    }
}

void TransmitterTab::showPattern(const QString &record)
{
    int nibble[8];
    for (int i = 0; i < 8; ++i) {
        // The low four bits of record bytes 10 to 17, one per label.
        nibble[i] = BoardCommand::replyByte(record, patternByte + i) & 0xf;
        patternLabel[i]->setText(upperHexDigit(nibble[i]));
    }

    // Setting the boxes runs patternChanged, which rewrites the labels from the boxes but sends
    // nothing.
    setPatternFlags(false);
    // Box i reads nibble i in 16-bit mode, and nibbles 2i and 2i+1 in 32-bit mode.
    const Pattern order[4] = {WakeupPatternBoxes::Pattern1h, WakeupPatternBoxes::Pattern1l,
                              WakeupPatternBoxes::Pattern2h, WakeupPatternBoxes::Pattern2l};
    for (int i = 0; i < 4; ++i) {
        int index = 0;
        // In 16-bit mode a nibble that is no chip nibble shows the first item.
        if (sixteenBitMode())
            index = qMax(0, WakeupPatternBoxes::chipNibbleIndex(nibble[i]));
        else
            index = manchesterDecodePair(nibble[2 * i], nibble[2 * i + 1]);
        patterns[order[i]]->setCurrentIndex(index);
    }
    // Armed again for user edits.
    setPatternFlags(true);
}
