/*
 * Builds the QM583 transmitter tab once from its form, turns on the pattern length choice, and
 * returns the shared instance.
 */
#include "qm583transmitter.h"

#include "ui_transmittertab.h"

const TransmitterTabDescription &qm583TransmitterTab()
{
    static const TransmitterTabDescription description = TransmitterTabDescription::of<Ui_TransmitterTab>(true);
    return description;
}
