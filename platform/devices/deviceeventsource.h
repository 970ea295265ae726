#pragma once

#include "platform_export.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The two interface classes whose arrivals and removals are reported.
enum class DeviceClass {
    UsbDevice,    // a whole USB device
    HidInterface, // one HID interface of a device
};

// One present device, or the subject of an event. `path` has the Windows shape
// "usb#vid_vvvv&pid_pppp#<name>" (USB devices) or "hid#vid_vvvv&pid_pppp#<name>" (HID
// interfaces), ids in lower-case hex, so that callers parse the ids out of it the same way
// everywhere. `node` is the HidBackend path of a HID interface, empty for USB devices.
struct DeviceInfo
{
    DeviceClass deviceClass = DeviceClass::UsbDevice;
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string node;
};

struct DeviceEvent
{
    DeviceInfo device;
    bool arrived = false; // else removed
};

// Builds the Windows-shaped path of a device.
QM58X_PLATFORM_EXPORT std::string deviceInterfacePath(DeviceClass deviceClass, uint16_t vendorId, uint16_t productId,
                                                      const std::string &name);

// Present devices on request, arrivals and removals as they happen. A source belongs to the thread
// that made it: it is used from that thread only, and its events are delivered through that
// thread's event loop, never from inside the call that changed the devices.
class QM58X_PLATFORM_EXPORT DeviceEventSource
{
public:
    using Listener = std::function<void(const DeviceEvent &event)>;

    virtual ~DeviceEventSource();

    // The devices of one class present now, in a stable order.
    virtual std::vector<DeviceInfo> present(DeviceClass deviceClass) = 0;
    // Reports arrivals and removals of one class to the listener until unwatch. Returns a token
    // (> 0), or 0 when live events cannot be had.
    int watch(DeviceClass deviceClass, Listener listener);
    void unwatch(int token);

    // The source of this process: the simulated kit's when the HID backend in force is a SimKit
    // (QM58X_SIMULATED_KIT, or a kit a test installed), else libudev.
    static std::unique_ptr<DeviceEventSource> create();

protected:
    // Makes live events available before the first watch; false when they cannot be had.
    virtual bool startEvents() = 0;
    // Calls the listeners of the event's class; a listener may watch or unwatch while it runs.
    void deliver(const DeviceEvent &event);
    // Tells the HID layer that a HID node arrived or left, so an open right after an arrival
    // retries a refusal. Sources call it as they hear of the event, before anybody is told.
    static void noteNode(const DeviceEvent &event);

private:
    struct Watch
    {
        DeviceClass deviceClass;
        Listener listener;
    };
    std::map<int, Watch> watches_;
    int nextToken_ = 1;
};

} // namespace platform
