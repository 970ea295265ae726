/*
 * Holds the common part of every device event source: listeners kept by token, delivery by device
 * class, news of HID node changes for the HID layer, the Windows-shaped path builder, and the
 * choice between the simulated kit and libudev.
 */
#include "deviceeventsource.h"

#include "hid/hidbackend.h"
#include "hid/hidnodeaccess.h"
#include "simdevicesource.h"
#include "simkit/simkit.h"
#include "udevdevicesource.h"

#include <cstdio>

namespace platform {

DeviceEventSource::~DeviceEventSource() = default;

int DeviceEventSource::watch(DeviceClass deviceClass, Listener listener)
{
    // Live events start with the first watch; a token of 0 means no listener was added.
    if (!listener || !startEvents())
        return 0;
    // Tokens count up from 1 and are not reused.
    const int token = nextToken_++;
    watches_[token] = {deviceClass, std::move(listener)};
    return token;
}

void DeviceEventSource::unwatch(int token)
{
    watches_.erase(token);
}

void DeviceEventSource::deliver(const DeviceEvent &event)
{
    // The listeners are copied first, so one that watches or unwatches while it runs does not
    // disturb the loop.
    std::vector<Listener> listeners;
    for (const auto &w : watches_)
        if (w.second.deviceClass == event.device.deviceClass)
            listeners.push_back(w.second.listener);
    for (const Listener &l : listeners)
        l(event);
}

void DeviceEventSource::noteNode(const DeviceEvent &event)
{
    if (event.device.deviceClass != DeviceClass::HidInterface || event.device.node.empty())
        return;
    if (event.arrived)
        noteHidNodeArrival(event.device.node);
    else
        noteHidNodeRemoval(event.device.node);
}

std::string deviceInterfacePath(DeviceClass deviceClass, uint16_t vendorId, uint16_t productId,
                                const std::string &name)
{
    char head[32];
    // For example, HidInterface, 0x1a2b, 0x0003 and the name "n" give "hid#vid_1a2b&pid_0003#n".
    // The head is at most 22 characters, so 32 bytes hold it.
    std::snprintf(head, sizeof head, "%s#vid_%04x&pid_%04x#", deviceClass == DeviceClass::UsbDevice ? "usb" : "hid",
                  unsigned(vendorId), unsigned(productId));
    return head + name;
}

std::unique_ptr<DeviceEventSource> DeviceEventSource::create()
{
    // Devices come and go with the HID backend in force.
    if (auto *kit = dynamic_cast<SimKit *>(&HidBackend::instance()))
        return std::make_unique<SimDeviceSource>(*kit);
    return std::make_unique<UdevDeviceSource>();
}

} // namespace platform
