/*
 * Builds the QM582 plugin root from the shared ChipPlugin, using the QM582 texts, its receiver tab
 * and the 16-bit transmitter tab.
 */
#include "plugininterfaceqm582.h"

#include "qm582receiver.h"
#include "transmittertabdescription.h"

namespace {

const ChipPluginDescription qm582 = {"QM582", "QM582_plugin", "Version 3.0.2", &qm582ReceiverTab,
                                     &TransmitterTabDescription::sixteenBit};

} // namespace

PluginInterfaceQM582::PluginInterfaceQM582()
    : ChipPlugin(qm582)
{
}
