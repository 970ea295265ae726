/*
 * Builds the QM581 plugin root from the shared ChipPlugin, using the QM581 texts, its receiver tab
 * and the 16-bit transmitter tab.
 */
#include "plugininterfaceqm581.h"

#include "qm581receiver.h"
#include "transmittertabdescription.h"

namespace {

const ChipPluginDescription qm581 = {"QM581", "QM581_plugin", "Version 3.0.2", &qm581ReceiverTab,
                                     &TransmitterTabDescription::sixteenBit};

} // namespace

PluginInterfaceQM581::PluginInterfaceQM581()
    : ChipPlugin(qm581)
{
}
