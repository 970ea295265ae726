#pragma once

#include "transmittertabdescription.h"
#include "vtxcommunication.h"
#include "wakeuppatternboxes.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

// The transmitter-board page of a chip plugin: symbol rate, carrier burst, preamble, pattern
// length and mode, the wake-up pattern and the buzzer, all sent as board commands while the
// transmitter board is identified, and read back from its settings record.
class TransmitterTab : public QWidget
{
    Q_OBJECT

public:
    // Builds the page without parent on the chip's form; comm is not owned.
    TransmitterTab(VTXCommunication *comm, const TransmitterTabDescription &description);

signals:
    void grabFocus(QWidget *widget);
    void comError(VTXCommunication::Error error);

public slots:
    void onConnectionChanged(bool connected);

private slots:
    void on_carrierCycles_rb_toggled(bool checked);
    void on_correlator16bit_rb_toggled(bool checked);
    void on_correlatorSinglePattern_rb_toggled(bool checked);
    void on_durationOfCarrierBurst_sb_valueChanged(int value);
    void on_NrOfPreambleSymbols_sb_valueChanged(int value);
    void on_dataRate_cb_currentIndexChanged(int index);
    // currentIndexChanged(QString) of the four pattern boxes, connected explicitly.
    void wakeupPattern1h_cb_currentIndexChanged(const QString &text);
    void wakeupPattern1l_cb_currentIndexChanged(const QString &text);
    void wakeupPattern2h_cb_currentIndexChanged(const QString &text);
    void wakeupPattern2l_cb_currentIndexChanged(const QString &text);
    void on_buzzerEnable_cb_stateChanged(int state);
    void on_storeSettings_pb_clicked();
    void on_restoreDefaultSettings_pb_clicked();
    void doUpdate();

private:
    using Pattern = WakeupPatternBoxes::Pattern;

    template <class T> T *child(const char *name) const;
    bool sixteenBitMode() const;
    // The four pattern slots in one: shows the box's digits and sends the pattern while its
    // flag is set.
    void patternChanged(Pattern which, const QString &text);
    bool &patternFlag(Pattern which);
    void setPatternFlags(bool armed);
    // Steps of the refresh, so that a variant can leave one out.
    void showSettings(const QString &record);
    void showPatternLength(int lengthByte);
    void showPattern(const QString &record);
    void sendWakeupPattern();
    int sendTransmitterCommand(const QString &text);

    static int symbolRateCode(int index);
    static int symbolRateIndex(int code);
    // A data nibble as two chip nibbles (high and low data bit pair).
    static void manchesterEncodeNibble(int nibble, int *high, int *low);
    // Two chip nibbles as a data nibble; 0 when either is no chip nibble.
    static int manchesterDecodePair(int high, int low);

    VTXCommunication *comm;
    bool burstArmed;
    bool preambleArmed;
    bool symbolRateArmed;
    bool patternLengthArmed;
    bool patternModeArmed;
    bool pattern2hArmed;
    bool pattern2lArmed;
    bool pattern1hArmed;
    bool pattern1lArmed;

    const TransmitterTabDescription description;
    // Refreshes running; a length switch inside a nested one refreshes no further.
    int refreshDepth = 0;

    QComboBox *dataRate;
    QSpinBox *burst;
    QRadioButton *carrierCycles;
    QRadioButton *milliSeconds;
    QSpinBox *preamble;
    QRadioButton *sixteenBit;  // null in the 16-bit tab
    QRadioButton *thirtyTwoBit; // null in the 16-bit tab
    QRadioButton *singlePattern;
    QRadioButton *doublePattern;
    QCheckBox *buzzer;
    QLabel *versionLabel;
    WakeupPatternBoxes patterns;
    QLabel *patternLabel[8];
};
