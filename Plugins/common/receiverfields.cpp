/*
 * Keeps one table of receiver bindings shared by the chips and looks rows up by object name.
 * receiverField searches the table, which is built once on first use, and aborts on an unknown
 * name. sixteenBitReceiverFields picks a fixed, ordered subset of it. sixteenBitReceiverTab puts a
 * chip's own rows before that subset to make a complete tab description.
 */
#include "receiverfields.h"

#include <QtGlobal>

#include <cstring>

namespace {

// A combo's fourth argument shifts its unshifted mask. automaticTimeOut_cb's 0x07 at shift 5
// covers register 7 bits 0xe0, so register value 0xa3 gives (0xa3 >> 5) & 7 = 5, "250 msec". Each
// radio pair shares one bit with opposite flags.
QList<VTXBinding> makeFields()
{
    const auto check = &VTXBinding::check;
    const auto radio = &VTXBinding::radio;
    const auto combo = &VTXBinding::combo;
    return {
        // QM583 and QM582
        check("enableChannel1_cb", 0, 0x02),
        check("enableChannel2_cb", 0, 0x08),
        check("enableChannel3_cb", 0, 0x04),
        combo("lowPowerMode_cb", 0, 0x03, 4, {"disabled", "scanning mode", "on / off mode"}),
        // QM581 and QM582
        check("pwrDown_cb", 0, 0x01),
        // every chip
        combo("lowPowerModeOffTime_cb", 4, 0x03, 6, {"1 ms", "2 ms", "4 ms", "8 ms"}),
        radio("crystalOscillator_rb", 1, 0x01, false),
        radio("rcOscillator_rb", 1, 0x01, true),
        check("enableAntennaDamper_cb", 1, 0x10),
        combo("antennaDamper_cb", 4, 0x03, 4, {"1 kOhm", "3 kOhm", "9 kOhm", "27 kOhm"}),
        check("agcOnlyOnCarrierBurst_cb", 1, 0x40),
        check("agcUpDown_cb", 1, 0x20),
        combo("frequencyDetectionTolerance_cb", 2, 0x03, 0, {"relaxed", "medium", "tight"}),
        combo("envelopDetectorTimeConstant_cb", 3, 0x07, 0,
              {"4096 symbols/s", "2184 symbols/s", "1490 symbols/s", "1130 symbols/s", "910 symbols/s",
               "762 symbols/s", "655 symbols/s", "512 symbols/s"}),
        check("reduceDataSlicer_cb", 2, 0x80),
        check("enableDataSlicer_cb", 1, 0x80),
        combo("dataSlices_cb", 3, 0x07, 3,
              {"0.8 ms", "1.15 ms", "1.55 ms", "1.9 ms", "2.3 ms", "2.65 ms", "3 ms", "3.5 ms"}),
        radio("positiveHysteresisOnly_rb", 3, 0x40, false),
        radio("posNegHysteresis_rb", 3, 0x40, true),
        combo("comparatorHysteresis_cb", 3, 0x01, 7, {"40 mV", "20 mV"}),
        check("enableCorrelator_cb", 1, 0x02),
        radio("correlatorSinglePattern_rb", 1, 0x04, true),
        radio("correlatorDoublePattern_rb", 1, 0x04, false),
        combo("automaticTimeOut_cb", 7, 0x07, 5,
              {"disabled", "50 msec", "100 msec", "150 msec", "200 msec", "250 msec", "300 msec", "350 msec"}),
        combo("artificialWakeup_cb", 8, 0x07, 0,
              {"none", "1 sec", "5 sec", "20 sec", "2 min", "15 min", "1 hour", "2 hour"}),
    };
}

} // namespace

VTXBinding receiverField(const char *objectName)
{
    // Built on the first call. Each lookup is a linear strcmp search, so names must match exactly,
    // case included.
    static const QList<VTXBinding> fields = makeFields();
    for (const VTXBinding &row : fields)
        if (std::strcmp(row.objectName, objectName) == 0)
            return row;
    // qFatal aborts, so a misspelt name stops the program at its first lookup instead of binding
    // the wrong register.
    qFatal("receiverField: no shared field for %s", objectName);
}

QList<VTXBinding> sixteenBitReceiverFields()
{
    // 21 names in a fixed order. With QM581's one own row and QM582's four, they make the 22 and
    // 25 bindings of those tabs.
    static const char *const names[] = {
        "lowPowerModeOffTime_cb", "pwrDown_cb", "crystalOscillator_rb", "rcOscillator_rb",
        "enableAntennaDamper_cb", "antennaDamper_cb", "agcOnlyOnCarrierBurst_cb", "agcUpDown_cb",
        "frequencyDetectionTolerance_cb", "envelopDetectorTimeConstant_cb", "reduceDataSlicer_cb",
        "enableDataSlicer_cb", "dataSlices_cb", "positiveHysteresisOnly_rb", "posNegHysteresis_rb",
        "comparatorHysteresis_cb", "enableCorrelator_cb", "correlatorSinglePattern_rb",
        "correlatorDoublePattern_rb", "automaticTimeOut_cb", "artificialWakeup_cb",
    };
    // Rebuilt on every call, and each name costs a full search of the shared table.
    QList<VTXBinding> rows;
    for (const char *name : names)
        rows << receiverField(name);
    return rows;
}

ReceiverTabDescription sixteenBitReceiverTab(void (*setupUi)(QWidget *page), const QList<VTXBinding> &ownRows,
                                             int onOffModeIndex, unsigned char presetClearsMode)
{
    ReceiverTabDescription d;
    d.setupUi = setupUi;
    // Own rows come first, so e.g. QM582's channel enables and lowPowerMode_cb come before
    // lowPowerModeOffTime_cb.
    d.bindings = ownRows + sixteenBitReceiverFields();
    d.operations = ReceiverTabDescription::Operations::SixteenBitOnly;
    d.onOffModeIndex = onOffModeIndex;
    // A register 0 mask: QM581 passes 0x0c to clear bits 3:2, and QM582 passes 0 to clear none.
    d.presetClearsMode = presetClearsMode;
    return d;
}
