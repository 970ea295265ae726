#include "receivertab.h"

#include "boardcommand.h"
#include "clock.h"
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

namespace {

// The resonance check: one per plugin library, shared by the tabs it creates.
int resonanceChannel = 0;
int savedDamperIndex = 0;
unsigned char savedRegister1 = 0;
bool savedRegister1Valid = false; // a failed read leaves nothing to restore
bool measurementStopped = true;

constexpr int calibrationResetMs = 3000;
constexpr int calibrationWaitMs = 1000;
constexpr int presetWaitMs = 300;
constexpr int measurementWaitMs = 300;

constexpr unsigned char damperMask = 0x10; // register 1: antenna damper on
constexpr unsigned char damperFieldMask = 0x30; // register 4: damper resistor
constexpr int damperStrongest = 3; // "27 kOhm"

const char *const patternNames[4] = {"wakeupPattern2h_cb", "wakeupPattern2l_cb", "wakeupPattern1h_cb",
                                     "wakeupPattern1l_cb"};

} // namespace

ReceiverTab::ReceiverTab(VTXCommunication *c, const ReceiverTabDescription &d)
    : QWidget(nullptr), comm(c), ticker(nullptr), patternArmed{}, description(d)
{
    description.setupUi(this);

    versionLabel = child<QLabel>("version_lb");
    for (int i = 0; i < 4; ++i)
        patternBox[i] = child<QComboBox>(patternNames[i]);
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

    ticker = new ReceiverTabThread;
    connect(ticker, &ReceiverTabThread::secondsTick, this, &ReceiverTab::doPeriodicUpdates);
    ticker->start(QThread::InheritPriority);

    patternArmed.fill(1);

    void (ReceiverTab::*const patternSlots[4])(const QString &) = {
        &ReceiverTab::wakeupPattern2h_cb_currentIndexChanged, &ReceiverTab::wakeupPattern2l_cb_currentIndexChanged,
        &ReceiverTab::wakeupPattern1h_cb_currentIndexChanged, &ReceiverTab::wakeupPattern1l_cb_currentIndexChanged};
    for (int i = 0; i < 4; ++i) {
        QComboBox *box = patternBox[i];
        const auto slot = patternSlots[i];
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this, box, slot](int index) { (this->*slot)(box->itemText(index)); });
    }

    // Once the first register update picks 32-bit mode, the empty pattern boxes get its items.
    connect(child<QRadioButton>("correlator32bit_rb"), &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked && patternBox[0]->count() == 0)
            refillPatterns(false);
    });

    const QList<VTXBinding> &rows = description.bindings;
    const int split = qBound(0, description.calibrationItemsAfter, int(rows.size()));
    VTXBinding::bindTable(this, comm, rows.mid(0, split));
    child<QComboBox>("calibrateRcOscillator_cb")->addItems(description.calibrationItems);
    VTXBinding::bindTable(this, comm, rows.mid(split));
}

ReceiverTab::~ReceiverTab()
{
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
    static const int codes[7] = {0, 4, 6, 8, 10, 12, 14};
    return index >= 0 && index < 7 ? codes[index] : -1;
}

int ReceiverTab::gainReductionIndex(unsigned char nibble)
{
    nibble &= 0x0f;
    if (nibble == 0)
        return 0;
    if (nibble < 4)
        return -1;
    return nibble / 2 - 1;
}

void ReceiverTab::decodeWakeupPatternByte(unsigned char value, bool sixteenBit, int *high, int *low)
{
    const auto decode = [sixteenBit](int nibble) {
        if (!sixteenBit)
            return nibble;
        switch (nibble) {
        case 0x5: return 0;
        case 0x6: return 1;
        case 0x9: return 2;
        case 0xA: return 3;
        default: return -1;
        }
    };
    *high = decode(value >> 4);
    *low = decode(value & 0x0f);
}

QString ReceiverTab::frequencyText(int count)
{
    const double d = (count > 0 ? count : 0) * 0.0625;
    const double f = d != 0 ? std::floor(16000000.0 / d / 100.0) / 10.0 : 0.0;
    return QStringLiteral("%1 kHz").arg(f);
}

int ReceiverTab::read(unsigned char reg, unsigned char *value)
{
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
    return child<QRadioButton>("correlator16bit_rb")->isChecked();
}

void ReceiverTab::onConnectionChanged(bool connected)
{
    const bool identified = BoardCommand::identify(comm, connected, BoardCommand::ReceiverBoard, versionLabel);
    if (!connected) {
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
    child<QComboBox>("checkResonanceFrequency_cb")->setCurrentIndex(0);

    unsigned char value = 0;
    int err = read(4, &value);
    if (err == 0)
        child<QComboBox>("gainReduction_cb")->setCurrentIndex(gainReductionIndex(value));

    int result = read(7, &value);
    if (result != 0)
        err = result;
    else
        child<QComboBox>("dataRate_cb")->setCurrentIndex((value & 0x1f) - 3);

    // The read emits dataChanged: the mode radios follow it and may refill the pattern boxes.
    result = read(0, &value);
    if (result != 0) {
        err = result;
    } else {
        const bool thirtyTwo = (value & 0x80) != 0;
        const bool shown = thirtyTwo ? child<QRadioButton>("correlator32bit_rb")->isChecked() : sixteenBitMode();
        if (shown) {
            showPatternRegister(5);
            showPatternRegister(6);
        }
    }

    emit updateRegisters();
    emit comError(VTXCommunication::Error(err));
}

bool ReceiverTab::showPatternRegister(unsigned char reg)
{
    unsigned char value = 0;
    if (read(reg, &value) != 0)
        return false;
    int high = -1;
    int low = -1;
    decodeWakeupPatternByte(value, sixteenBitMode(), &high, &low);
    const int first = reg == 5 ? Pattern2h : Pattern1h;
    patternBox[first]->setCurrentIndex(high);
    patternBox[first + 1]->setCurrentIndex(low);
    return true;
}

void ReceiverTab::refillPatterns(bool sixteenBit)
{
    for (QComboBox *box : patternBox)
        box->clear();
    patternArmed.fill(0);
    QStringList items;
    if (sixteenBit) {
        items = {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("9"), QStringLiteral("A")};
    } else {
        for (int n = 0; n < 16; ++n)
            items << QString::number(n, 16).toUpper();
    }
    for (QComboBox *box : patternBox)
        box->addItems(items);
    showPatternRegister(5);
    showPatternRegister(6);
}

void ReceiverTab::on_correlator16bit_rb_toggled(bool checked)
{
    refillPatterns(checked);
}

void ReceiverTab::patternChanged(Pattern which, const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 16);
    if (ok && patternArmed[which]) {
        const unsigned char reg = which == Pattern2h || which == Pattern2l ? 5 : 6;
        if (which == Pattern2h || which == Pattern1h)
            modify(reg, 0xf0, (n << 4) & 0xff);
        else
            modify(reg, 0x0f, n & 0x0f);
    }
    patternArmed[which] = 1;
}

void ReceiverTab::wakeupPattern2h_cb_currentIndexChanged(const QString &text)
{
    patternChanged(Pattern2h, text);
}

void ReceiverTab::wakeupPattern2l_cb_currentIndexChanged(const QString &text)
{
    patternChanged(Pattern2l, text);
}

void ReceiverTab::wakeupPattern1h_cb_currentIndexChanged(const QString &text)
{
    patternChanged(Pattern1h, text);
}

void ReceiverTab::wakeupPattern1l_cb_currentIndexChanged(const QString &text)
{
    patternChanged(Pattern1l, text);
}

void ReceiverTab::on_gainReduction_cb_currentIndexChanged(int index)
{
    const int code = gainReductionCode(index);
    if (code >= 0)
        modify(4, 0x0f, code);
}

void ReceiverTab::on_dataRate_cb_currentIndexChanged(int index)
{
    modify(7, 0x1f, (index + 3) & 0xff);
}

void ReceiverTab::on_displayCrystalOscillator_cb_stateChanged(int state)
{
    modify(2, 0x0c, state == Qt::Checked ? 0x0c : 0);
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
    child<QWidget>("dataSlices_cb")->setEnabled(state != Qt::Checked);
    child<QWidget>("reduceDataSlicer_cb")->setEnabled(state == Qt::Checked);
}

void ReceiverTab::on_enableCorrelator_cb_stateChanged(int state)
{
    child<QWidget>("patternLength_gb")->setEnabled(state == Qt::Checked);
    child<QWidget>("correlatorPattern_gb")->setEnabled(state == Qt::Checked);
}

void ReceiverTab::on_calibrate_pb_clicked()
{
    QComboBox *method = child<QComboBox>("calibrateRcOscillator_cb");
    unsigned char saved4 = 0;
    unsigned char saved1 = 0;
    bool have4 = false;
    bool have1 = false;
    if (method->currentIndex() == 0) {
        have4 = read(4, &saved4) == 0;
        modify(4, damperFieldMask, damperFieldMask);
        have1 = read(1, &saved1) == 0;
        modify(1, damperMask, damperMask);
        platform::clock().sleepMs(calibrationWaitMs);
        sendReceiverCommand(BoardCommand::ReceiverAction, 0x05);
    } else {
        sendReceiverCommand(BoardCommand::ReceiverAction, 0x02);
    }
    platform::clock().sleepMs(calibrationWaitMs);

    if (method->currentIndex() == 0) {
        if (have1)
            modify(1, damperMask, saved1);
        if (have4)
            modify(4, damperFieldMask, saved4);
    }

    unsigned char result = 0;
    if (read(14, &result) == 0) {
        QWidget *box = child<QWidget>("calibrateRcOscillator_gb");
        const unsigned char bits = result & 0xc0;
        if (bits == 0x40)
            box->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0)"));
        else if (bits == 0x80)
            box->setStyleSheet(QStringLiteral("background-color: rgb(0, 255, 0)"));
    }
    calibrationResetTimer->start();
}

void ReceiverTab::resetCalibrateRcOscillatorGroupbox()
{
    child<QWidget>("calibrateRcOscillator_gb")->setStyleSheet(QString());
}

void ReceiverTab::on_presetDefault_pb_clicked()
{
    sendReceiverCommand(BoardCommand::ReceiverAction, 0x04);
    platform::clock().sleepMs(presetWaitMs);
    modify(7, 0xe0, 0xe0);
    doUpdate();
}

void ReceiverTab::on_clearWake_pb_clicked()
{
    sendReceiverCommand(BoardCommand::ReceiverAction, 0x00);
}

void ReceiverTab::on_resetRssi_pb_clicked()
{
    sendReceiverCommand(BoardCommand::ReceiverAction, 0x01);
}

void ReceiverTab::on_clearFalseWakeup_pb_clicked()
{
    sendReceiverCommand(BoardCommand::ReceiverAction, 0x03);
}

void ReceiverTab::on_storeSettings_pb_clicked()
{
    sendReceiverCommand(BoardCommand::ReceiverStore, 0x00);
}

void ReceiverTab::on_checkResonanceFrequency_cb_currentIndexChanged(int index)
{
    QComboBox *damper = child<QComboBox>("antennaDamper_cb");
    if (index != 0) {
        if (resonanceChannel == 0) {
            savedDamperIndex = damper->currentIndex();
            savedRegister1Valid = read(1, &savedRegister1) == 0;
        }
        damper->setCurrentIndex(damperStrongest);
        modify(1, damperMask, damperMask);
        resonanceChannel = index;
    } else {
        damper->setCurrentIndex(savedDamperIndex);
        if (savedRegister1Valid)
            modify(1, damperMask, savedRegister1);
        resonanceChannel = 0;
    }
}

void ReceiverTab::doPeriodicUpdates()
{
    int err = 0;
    const int channel = child<QComboBox>("checkResonanceFrequency_cb")->currentIndex();
    QLabel *label = child<QLabel>("measuredFrequency_lb");
    if (channel >= 1 && channel <= 3) {
        measurementStopped = false;
        err = sendReceiverCommand(BoardCommand::ResonanceMeasure, channel);
        platform::clock().sleepMs(measurementWaitMs);
        QString answer;
        const int result = BoardCommand::sendQuery(comm, BoardCommand::ReceiverBoard, BoardCommand::ResonanceCount, &answer);
        if (result != 0)
            err = result;
        label->setText(frequencyText(qMax(0, BoardCommand::replyWord(answer, 3))));
    } else if (!measurementStopped) {
        err = sendReceiverCommand(BoardCommand::ResonanceMeasure, 0x00);
        label->setText(QStringLiteral("measured\nfrequency"));
        measurementStopped = true;
    }
    emit comError(VTXCommunication::Error(err));
    ticker->tickHandled();
}
