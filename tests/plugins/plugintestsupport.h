#pragma once

#include "chipplugin.h"
#include "simkit/simboards.h"
#include "usbhidcommunication.h"

// The plugin's communication object as the root object sets it up for a QM583 board: the
// boards do not number their reports and take them on the interrupt pipes.
inline USBHIDCommunication *pluginComm()
{
    const int productId = platform::simKitProductId(platform::SimChip::QM583);
    auto *c = new USBHIDCommunication(productId);
    ChipPlugin::configureCommunication(c, platform::simBoardVendorId(), quint16(productId));
    return c;
}
