/*
 * Builds the QM583 plugin root from the shared ChipPlugin, using the QM583 texts, its receiver tab
 * and the transmitter tab with a pattern length choice.
 */
#include "plugininterfaceqm583.h"

#include "qm583receiver.h"
#include "transmittertabdescription.h"

namespace {

const ChipPluginDescription qm583 = {"QM583", "QM583_plugin", "Version 3.0.2", &qm583ReceiverTab,
                                     &TransmitterTabDescription::withPatternLength};

} // namespace

PluginInterfaceQM583::PluginInterfaceQM583()
    : ChipPlugin(qm583)
{
}
