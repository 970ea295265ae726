#include "qm581receiver.h"

#include "receiverfields.h"
#include "ui_receivertab.h"

namespace {

ReceiverTabDescription makeDescription()
{
    const auto field = &receiverField;

    ReceiverTabDescription d;
    d.setupUi = &ReceiverTabDescription::buildForm<Ui_ReceiverTab>;
    d.bindings = {
        // One bit, two modes: no scanning mode on this chip.
        VTXBinding::combo("lowPowerMode_cb", 0, 0x01, 5, {"disabled", "on / off mode"}),
        field("lowPowerModeOffTime_cb"),
        field("pwrDown_cb"),
        field("crystalOscillator_rb"),
        field("rcOscillator_rb"),
        field("enableAntennaDamper_cb"),
        field("antennaDamper_cb"),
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
        field("correlatorSinglePattern_rb"),
        field("correlatorDoublePattern_rb"),
        field("automaticTimeOut_cb"),
        field("artificialWakeup_cb"),
    };
    d.operations = ReceiverTabDescription::Operations::SixteenBitOnly;
    d.onOffModeIndex = 1;
    d.presetClearsMode = 0x0c;
    return d;
}

} // namespace

const ReceiverTabDescription &qm581ReceiverTab()
{
    static const ReceiverTabDescription description = makeDescription();
    return description;
}
