#include "qm583receiver.h"

#include "ui_receivertab.h"

namespace {

void setupForm(QWidget *page)
{
    Ui_ReceiverTab ui; // the widgets belong to the page; the pointers are not needed later
    ui.setupUi(page);
}

QStringList capacitorItems()
{
    QStringList items;
    for (int n = 0; n < 32; ++n)
        items << QStringLiteral("%1 pF").arg(n);
    return items;
}

ReceiverTabDescription makeDescription()
{
    auto check = [](const char *name, unsigned char reg, unsigned char mask) {
        VTXBinding row;
        row.objectName = name;
        row.reg = reg;
        row.mask = mask;
        return row;
    };
    auto radio = [&check](const char *name, unsigned char reg, unsigned char mask, bool inverted) {
        VTXBinding row = check(name, reg, mask);
        row.inverted = inverted;
        return row;
    };
    auto combo = [&check](const char *name, unsigned char reg, unsigned char mask, unsigned char shift,
                          const QStringList &items) {
        VTXBinding row = check(name, reg, mask);
        row.shift = shift;
        row.items = items;
        return row;
    };
    const QStringList capacitors = capacitorItems();

    ReceiverTabDescription d;
    d.setupUi = &setupForm;
    d.bindings = {
        check("enableChannel1_cb", 0, 0x02),
        check("enableChannel2_cb", 0, 0x08),
        check("enableChannel3_cb", 0, 0x04),
        combo("lowPowerMode_cb", 0, 0x03, 4, {"disabled", "scanning mode", "on / off mode"}),
        combo("lowPowerModeOffTime_cb", 4, 0x03, 6, {"1 ms", "2 ms", "4 ms", "8 ms"}),
        radio("crystalOscillator_rb", 1, 0x01, false),
        radio("rcOscillator_rb", 1, 0x01, true),
        // calibrateRcOscillator_cb's items come here
        check("enableAntennaDamper_cb", 1, 0x10),
        combo("antennaDamper_cb", 4, 0x03, 4, {"1 kOhm", "3 kOhm", "9 kOhm", "27 kOhm"}),
        check("enableSensitivityBoost_cb", 2, 0x20),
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
        radio("correlator16bit_rb", 0, 0x80, true),
        radio("correlator32bit_rb", 0, 0x80, false),
        radio("correlatorSinglePattern_rb", 1, 0x04, true),
        radio("correlatorDoublePattern_rb", 1, 0x04, false),
        combo("automaticTimeOut_cb", 7, 0x07, 5,
              {"disabled", "50 msec", "100 msec", "150 msec", "200 msec", "250 msec", "300 msec", "350 msec"}),
        check("enableManchesterDecoder_cb", 1, 0x08),
        check("displayCrystalOscillator_cb", 16, 0x80),
        combo("capacitorChannel1_cb", 17, 0x1f, 0, capacitors),
        combo("capacitorChannel2_cb", 18, 0x1f, 0, capacitors),
        combo("capacitorChannel3_cb", 19, 0x1f, 0, capacitors),
        combo("artificialWakeup_cb", 8, 0x07, 0,
              {"none", "1 sec", "5 sec", "20 sec", "2 min", "15 min", "1 hour", "2 hour"}),
        check("dataMaskBeforeWakeup_cb", 0, 0x40),
    };
    d.calibrationItems = {QStringLiteral("with LC antenna"), QStringLiteral("with µC (over SPI)")};
    d.calibrationItemsAfter = 7;
    d.onOffModeIndex = 2;
    return d;
}

} // namespace

const ReceiverTabDescription &qm583ReceiverTab()
{
    static const ReceiverTabDescription description = makeDescription();
    return description;
}
