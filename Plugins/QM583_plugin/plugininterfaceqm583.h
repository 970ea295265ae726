#pragma once

#include "chipplugin.h"

// The QM583 plugin's root object: the shared root with the QM583 chip texts and tabs.
class PluginInterfaceQM583 : public ChipPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VTXPluginInterface_iid)
    Q_INTERFACES(VTXPluginInterface)

public:
    PluginInterfaceQM583();
};
