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
class QTimer;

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
    bool hidInterface = false; // bind of a usb_device: one of its interfaces is of the HID class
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
// interfaces were set up. A device with a HID interface can be bound before its node exists (when
// usbhid is loaded only for it): it waits for the node up to kHidNodeWaitMs after the bind, then
// is reported without one. A device that leaves before it was reported is not reported at all.
class QM58X_PLATFORM_EXPORT UdevEventOrder
{
public:
    static constexpr int64_t kHidNodeWaitMs = 2000;

    // The events that one udev event, heard at nowMs, makes ready, in the order to report them.
    std::vector<DeviceEvent> take(const UdevEventFields &fields, int64_t nowMs);
    // The arrivals whose wait for a hidraw node is over at nowMs.
    std::vector<DeviceEvent> expire(int64_t nowMs);
    // When the next wait is over; none while no bound device waits.
    std::optional<int64_t> nextExpiry() const;

private:
    struct Pending
    {
        DeviceEvent event;
        std::optional<int64_t> untilMs; // set by the bind of a device with a HID interface
    };
    // USB arrivals waiting for their hidraw node, by devpath.
    std::map<std::string, Pending> pending_;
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
    void report(const std::vector<DeviceEvent> &ready);
    void scheduleExpiry();

    udev *udev_ = nullptr;
    udev_monitor *monitor_ = nullptr;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *expiry_ = nullptr;
    UdevEventOrder order_;
};

} // namespace platform
