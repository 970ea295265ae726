#pragma once

#include "receivertabdescription.h"
#include "vtxcommunication.h"
#include "wakeuppatternboxes.h"

#include <QWidget>

#include <array>

class QLabel;
class QTimer;
class ReceiverTabThread;

// The receiver-board page of a chip plugin: the chip's form with its register-bound controls,
// the board identification, the read-back of the fields no bound control covers, the board
// commands, the RC oscillator calibration and, where the chip has it, the once-a-second
// resonance check.
class ReceiverTab : public QWidget
{
    Q_OBJECT

public:
    // Builds the page without parent on the chip's description; comm is not owned.
    ReceiverTab(VTXCommunication *comm, const ReceiverTabDescription &description);
    ~ReceiverTab() override;

    using Pattern = WakeupPatternBoxes::Pattern;

    // The register 4 gain nibble written for a gainReduction_cb index; -1 for none.
    static int gainReductionCode(int index);
    // The gainReduction_cb index a gain nibble selects; -1 for none.
    static int gainReductionIndex(unsigned char nibble);
    // The two pattern combo indices (high nibble, low nibble) of a pattern register byte.
    static void decodeWakeupPatternByte(unsigned char value, bool sixteenBit, int *high, int *low);
    // The measuredFrequency_lb text for a resonance count.
    static QString frequencyText(int count);

signals:
    void grabFocus(QWidget *widget);
    void updateRegisters();
    void comError(VTXCommunication::Error error);

public slots:
    void onConnectionChanged(bool connected);

private slots:
    void on_lowPowerMode_cb_currentIndexChanged(int index);
    void on_rcOscillator_rb_toggled(bool checked);
    void on_calibrate_pb_clicked();
    void on_enableAntennaDamper_cb_stateChanged(int state);
    void on_gainReduction_cb_currentIndexChanged(int index);
    void on_enableDataSlicer_cb_stateChanged(int state);
    void on_enableCorrelator_cb_stateChanged(int state);
    // The slots of the widgets only the QM583 form has (correlator16bit_rb,
    // displayCrystalOscillator_cb, checkResonanceFrequency_cb) are connected explicitly, so that
    // the other forms' connection by name finds no slot without its widget.
    void correlator16bit_rb_toggled(bool checked);
    void on_dataRate_cb_currentIndexChanged(int index);
    // currentIndexChanged(QString) of the four pattern boxes, connected explicitly.
    void wakeupPattern1h_cb_currentIndexChanged(const QString &text);
    void wakeupPattern1l_cb_currentIndexChanged(const QString &text);
    void wakeupPattern2h_cb_currentIndexChanged(const QString &text);
    void wakeupPattern2l_cb_currentIndexChanged(const QString &text);
    void displayCrystalOscillator_cb_stateChanged(int state);
    void on_presetDefault_pb_clicked();
    void on_clearWake_pb_clicked();
    void on_resetRssi_pb_clicked();
    void on_clearFalseWakeup_pb_clicked();
    void on_storeSettings_pb_clicked();
    void checkResonanceFrequency_cb_currentIndexChanged(int index);
    void doPeriodicUpdates();
    void resetCalibrateRcOscillatorGroupbox();
    void doUpdate();

private:
    template <class T> T *child(const char *name) const;
    bool full() const { return description.operations == ReceiverTabDescription::Operations::Full; }
    // Clears, disarms, fills for the mode and reads the pattern registers back.
    void refillPatterns(bool sixteenBit);
    // Selects the two pattern combo boxes of register 5 or 6; false when the read failed.
    bool showPatternRegister(unsigned char reg);
    // The four pattern slots in one: writes the box's nibble while its flag is set.
    void patternChanged(Pattern which, const QString &text);
    bool sixteenBitMode() const;
    // The QM583's calibration: with the LC antenna or over SPI, then its result in colour.
    void calibrateWithChoice();
    int read(unsigned char reg, unsigned char *value);
    int modify(unsigned char reg, unsigned char mask, unsigned char value);
    int sendReceiverCommand(unsigned char command, unsigned char argument);

    VTXCommunication *comm;
    ReceiverTabThread *ticker;
    std::array<unsigned char, 4> patternArmed;
    const ReceiverTabDescription description;

    WakeupPatternBoxes patterns;
    QLabel *versionLabel;
    QTimer *calibrationResetTimer;
};
