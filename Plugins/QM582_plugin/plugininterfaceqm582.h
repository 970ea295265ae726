#pragma once

#include "chipplugin.h"

// The QM582 plugin's root object: the shared root with the QM582 chip texts, its receiver tab
// and the 16-bit transmitter tab.
class PluginInterfaceQM582 : public ChipPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VTXPluginInterface_iid)
    Q_INTERFACES(VTXPluginInterface)

public:
    PluginInterfaceQM582();
};
