#include "qm581receiver.h"

#include "receiverfields.h"
#include "ui_receivertab.h"

const ReceiverTabDescription &qm581ReceiverTab()
{
    // One bit, two modes: no scanning mode on this chip, and the preset also clears bits 3:2.
    static const ReceiverTabDescription description = sixteenBitReceiverTab(
        &ReceiverTabDescription::buildForm<Ui_ReceiverTab>,
        {VTXBinding::combo("lowPowerMode_cb", 0, 0x01, 5, {"disabled", "on / off mode"})}, 1, 0x0c);
    return description;
}
