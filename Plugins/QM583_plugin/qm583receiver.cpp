/*
 * Builds the QM583 receiver tab description. It takes the shared receiver fields and adds
 * QM583-only rows: sensitivity boost, correlator length, Manchester decoder, crystal display and
 * three capacitor banks. The tab gets the full set of operations and two calibration items.
 * qm583ReceiverTab keeps the description in a function-local static, so it is built on the first
 * call and every later caller gets the same object.
 */
#include "qm583receiver.h"

#include "receiverfields.h"
#include "ui_receivertab.h"

namespace {

// Gives 32 items, "0 pF" to "31 pF", one for each value of a 5-bit field with mask 0x1f at shift
// 0, so every register value selects an item.
QStringList capacitorItems()
{
    QStringList items;
    for (int n = 0; n < 32; ++n)
        items << QStringLiteral("%1 pF").arg(n);
    return items;
}

ReceiverTabDescription makeDescription()
{
    // Local aliases keep one row per control; receiverField rows bring the register, mask and
    // items that other chips share.
    const auto field = &receiverField;
    const auto check = &VTXBinding::check;
    const auto radio = &VTXBinding::radio;
    const auto combo = &VTXBinding::combo;
    const QStringList capacitors = capacitorItems();

    ReceiverTabDescription d;
    d.setupUi = &ReceiverTabDescription::buildForm<Ui_ReceiverTab>;
    // Rows follow the form. The two correlator length radios share register 0 mask 0x80 with
    // opposite flags, as the oscillator radios share register 1 mask 0x01.
    d.bindings = {
        field("enableChannel1_cb"),
        field("enableChannel2_cb"),
        field("enableChannel3_cb"),
        field("lowPowerMode_cb"),
        field("lowPowerModeOffTime_cb"),
        field("crystalOscillator_rb"),
        field("rcOscillator_rb"),
        // calibrateRcOscillator_cb's items come here
        field("enableAntennaDamper_cb"),
        field("antennaDamper_cb"),
        check("enableSensitivityBoost_cb", 2, 0x20),
        field("agcOnlyOnCarrierBurst_cb"),
        field("agcUpDown_cb"),
        field("frequencyDetectionTolerance_cb"),
        field("envelopDetectorTimeConstant_cb"),
        field("reduceDataSlicer_cb"),
        field("enableDataSlicer_cb"),
        field("dataSlices_cb"),
        field("positiveHysteresisOnly_rb"),
        field("posNegHysteresis_rb"),
        field("comparatorHysteresis_cb"),
        field("enableCorrelator_cb"),
        radio("correlator16bit_rb", 0, 0x80, true),
        radio("correlator32bit_rb", 0, 0x80, false),
        field("correlatorSinglePattern_rb"),
        field("correlatorDoublePattern_rb"),
        field("automaticTimeOut_cb"),
        check("enableManchesterDecoder_cb", 1, 0x08),
        check("displayCrystalOscillator_cb", 16, 0x80),
        combo("capacitorChannel1_cb", 17, 0x1f, 0, capacitors),
        combo("capacitorChannel2_cb", 18, 0x1f, 0, capacitors),
        combo("capacitorChannel3_cb", 19, 0x1f, 0, capacitors),
        field("artificialWakeup_cb"),
        check("dataMaskBeforeWakeup_cb", 0, 0x40),
    };
    // Full, unlike the SixteenBitOnly set that sixteenBitReceiverTab gives QM581 and QM582.
    d.operations = ReceiverTabDescription::Operations::Full;
    d.calibrationItems = {QStringLiteral("with LC antenna"), QStringLiteral("with µC (over SPI)")};
    // 7 is the number of rows above the placeholder comment, enableChannel1_cb to rcOscillator_rb.
    // Inserting rows there means changing this number as well.
    d.calibrationItemsAfter = 7;
    // In the shared lowPowerMode_cb items ("disabled", "scanning mode", "on / off mode"), index 2
    // is "on / off mode".
    d.onOffModeIndex = 2;
    return d;
}

} // namespace

const ReceiverTabDescription &qm583ReceiverTab()
{
    // Initialized once, on the first call, and C++ runs that initialization only once even with
    // concurrent callers. The returned reference stays valid until the program ends.
    static const ReceiverTabDescription description = makeDescription();
    return description;
}
