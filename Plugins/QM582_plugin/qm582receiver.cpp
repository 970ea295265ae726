#include "qm582receiver.h"

#include "receiverfields.h"
#include "ui_receivertab.h"

const ReceiverTabDescription &qm582ReceiverTab()
{
    // The QM583's channel enables and three-mode low-power field ("on / off mode" is item 2), and
    // the QM583's preset, which leaves register 0 alone.
    static const ReceiverTabDescription description = sixteenBitReceiverTab(
        &ReceiverTabDescription::buildForm<Ui_ReceiverTab>,
        {receiverField("enableChannel1_cb"), receiverField("enableChannel2_cb"), receiverField("enableChannel3_cb"),
         receiverField("lowPowerMode_cb")},
        2, 0);
    return description;
}
