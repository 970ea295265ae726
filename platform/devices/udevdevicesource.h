#pragma once

#include "deviceeventsource.h"

#include <map>
#include <optional>
#include <string>

struct udev;
struct udev_device;
struct udev_monitor;
class QObject;
class QSocketNotifier;

namespace platform {

// What the udev translation looks at in one event (empty text for an absent field).
struct UdevEventFields
{
    std::string action;    // "add", "remove", "bind", ...
    std::string subsystem; // "usb", "hidraw", ...
    std::string devtype;   // "usb_device", "usb_interface", ...
    std::string sysname;   // "1-1.2", "hidraw3"
    std::string devpath;   // "/devices/.../1-1.2/1-1.2:1.0/0003:1A2B:00FF.0004/hidraw/hidraw3"
    std::string devnode;   // "/dev/hidraw3"
    std::string product;   // PRODUCT of a usb_device, "1a2b/ff/100"; present on removal too
    std::string hidId;     // HID_ID of a hidraw node's parent, when it can still be read
};

// Turns one udev event into an arrival or removal: "add" and "remove" of a usb_device (ids from
// PRODUCT) or of a hidraw node (ids from the parent's HID_ID, else from the hid device's name in
// the devpath, which is all a removal still carries). Any other action, subsystem or device
// type, unreadable ids, and a hidraw arrival without a node give nothing.
QM58X_PLATFORM_EXPORT std::optional<DeviceEvent> translateUdevEvent(const UdevEventFields &fields);

// PRODUCT of a usb_device: "vvvv/pppp/bcd", ids in hex of any case without leading zeros.
QM58X_PLATFORM_EXPORT bool parseUsbProduct(const std::string &product, uint16_t *vendorId, uint16_t *productId);
// The ids of the hid device a devpath runs through: its component "BBBB:VVVV:PPPP.NNNN".
QM58X_PLATFORM_EXPORT bool parseHidDevpath(const std::string &devpath, uint16_t *vendorId, uint16_t *productId);

// Orders a stream of udev events into what is reported. A USB device's arrival is held back until
// a hidraw node below it exists, so that whoever hears of a board can open it; a device that gets
// none (the bridge board) is reported once its driver is bound, which comes after all its
// interfaces were set up. A device that leaves before it was reported is not reported at all.
class QM58X_PLATFORM_EXPORT UdevEventOrder
{
public:
    // The events that one udev event makes ready, in the order to report them.
    std::vector<DeviceEvent> take(const UdevEventFields &fields);

private:
    // USB arrivals waiting for their hidraw node, by devpath.
    std::map<std::string, DeviceEvent> pending_;
};

// libudev: enumeration of usb_device and hidraw devices, and a monitor on both on a
// QSocketNotifier, its events ordered by UdevEventOrder.
class QM58X_PLATFORM_EXPORT UdevDeviceSource : public DeviceEventSource
{
public:
    UdevDeviceSource();
    ~UdevDeviceSource() override;
    UdevDeviceSource(const UdevDeviceSource &) = delete;
    UdevDeviceSource &operator=(const UdevDeviceSource &) = delete;

    std::vector<DeviceInfo> present(DeviceClass deviceClass) override;

protected:
    bool startEvents() override;

private:
    void receive();
    void handle(udev_device *device);

    udev *udev_ = nullptr;
    udev_monitor *monitor_ = nullptr;
    QSocketNotifier *notifier_ = nullptr;
    UdevEventOrder order_;
};

} // namespace platform
