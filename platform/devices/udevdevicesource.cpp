/*
 * Reads USB devices and hidraw nodes from libudev and turns udev events into device arrivals and
 * removals. fieldsOf copies one udev_device into UdevEventFields. translateUdevEvent maps those
 * fields to a DeviceEvent, taking the ids from PRODUCT, HID_ID or the devpath. UdevEventOrder
 * holds a USB arrival back until a hidraw node below it, its bind or a timeout lets it through.
 * UdevDeviceSource lists present devices with the same translation, so a present device reads like
 * its own arrival. After startEvents, a socket notifier drives receive, handle and report, and a
 * single-shot timer releases arrivals whose node wait has run out.
 */
#include "udevdevicesource.h"

#include "clock.h"
#include "hid/hidrawbackend.h"

#include <QSocketNotifier>
#include <QTimer>

#include <libudev.h>

#include <algorithm>

namespace platform {

namespace {

// Returns the value of one hex digit of either case, and -1 for any other character, which makes
// hexNumber fail.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hex digits from `at` up to `end` (npos: the text's end), minDigits to maxDigits of them.
bool hexNumber(const std::string &text, size_t at, size_t end, size_t minDigits, size_t maxDigits, uint32_t *value)
{
    // An npos end lets a field run to the text's end. Example: "1a2b/ff" has no second slash, so
    // the product field is "ff".
    if (end == std::string::npos)
        end = text.size();
    // The field's width must lie between minDigits and maxDigits. With maxDigits 4, "12345" fails,
    // so a 4-digit field never exceeds 16 bits; 8 digits still fit in uint32_t.
    if (end < at || end - at < minDigits || end - at > maxDigits)
        return false;
    uint32_t v = 0;
    for (size_t i = at; i < end; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0)
            return false;
        // Each digit shifts the value one nibble: "1a2b" gives 0x1, 0x1a, 0x1a2, 0x1a2b.
        v = (v << 4) | uint32_t(d);
    }
    *value = v;
    return true;
}

// libudev gives null for an absent field; it becomes empty text, which the translation treats as
// absent.
std::string text(const char *s)
{
    return s ? std::string(s) : std::string();
}

// The caller supplies the action: the monitor's action for a live event, or "add" when present()
// enumerates a device.
UdevEventFields fieldsOf(udev_device *device, const char *action)
{
    UdevEventFields f;
    f.action = text(action);
    f.subsystem = text(udev_device_get_subsystem(device));
    f.devtype = text(udev_device_get_devtype(device));
    f.sysname = text(udev_device_get_sysname(device));
    f.devpath = text(udev_device_get_devpath(device));
    f.devnode = text(udev_device_get_devnode(device));
    f.product = text(udev_device_get_property_value(device, "PRODUCT"));
    // Only a usb_device bind fills hidInterface. UdevEventOrder reads it to decide whether to wait
    // for a node or to report at once.
    if (f.subsystem == "usb" && f.devtype == "usb_device" && f.action == "bind") {
        // The interfaces exist by the bind; whether usbhid has made their nodes yet does not show.
        if (udev_enumerate *e = udev_enumerate_new(udev_device_get_udev(device))) {
            // Looks for child devices in the usb subsystem whose bInterfaceClass is "03", and one
            // match is enough. A failing match or scan leaves hidInterface false, so such a device
            // is reported at its bind without waiting.
            if (udev_enumerate_add_match_parent(e, device) >= 0 && udev_enumerate_add_match_subsystem(e, "usb") >= 0
                && udev_enumerate_add_match_sysattr(e, "bInterfaceClass", "03") >= 0
                && udev_enumerate_scan_devices(e) >= 0)
                f.hidInterface = udev_enumerate_get_list_entry(e) != nullptr;
            udev_enumerate_unref(e);
        }
    }
    if (f.subsystem == "hidraw" && f.action != "remove") {
        // Gone from sysfs on a removal; the devpath still names the hid device then.
        udev_device *hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr);
        // Without a hid parent, hidId stays empty and translateUdevEvent reads the ids from the
        // devpath instead.
        if (hid)
            f.hidId = text(udev_device_get_property_value(hid, "HID_ID"));
    }
    return f;
}

bool isUsbDevice(const UdevEventFields &f)
{
    return f.subsystem == "usb" && f.devtype == "usb_device";
}

} // namespace

// Example: for "1a2b/ff/100", first is 4 and second is 7, so the vendor is 0x1A2B from [0,4) and
// the product 0xFF from [5,7). With no slash, an empty field or more than four digits, parsing
// fails; the bcd part is never read.
bool parseUsbProduct(const std::string &product, uint16_t *vendorId, uint16_t *productId)
{
    const size_t first = product.find('/');
    if (first == std::string::npos)
        return false;
    const size_t second = product.find('/', first + 1);
    uint32_t v = 0, p = 0;
    if (!hexNumber(product, 0, first, 1, 4, &v) || !hexNumber(product, first + 1, second, 1, 4, &p))
        return false;
    *vendorId = uint16_t(v);
    *productId = uint16_t(p);
    return true;
}

bool parseHidDevpath(const std::string &devpath, uint16_t *vendorId, uint16_t *productId)
{
    // The kernel names a hid device "%04X:%04X:%04X.%04X" (bus, vendor, product, instance); the
    // exact widths keep PCI addresses such as "0000:00:14.0" out. The hid device is the last
    // such component, right above the hidraw node.
    size_t end = devpath.size();
    // Walks the components from the last back to the first; end marks a component's end and the
    // slash before it marks its start. Example: ".../0003:1A2B:00FF.0004/hidraw/hidraw3" tries
    // "hidraw3" and "hidraw", then matches with vendor 0x1A2B and product 0x00FF.
    while (end > 0) {
        const size_t slash = devpath.rfind('/', end - 1);
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        const std::string c = devpath.substr(start, end - start);
        uint32_t bus = 0, v = 0, p = 0, n = 0;
        // 19 is the shortest match, 4+1+4+1+4+1+4, and it also keeps the indexes 4, 9 and 14 in
        // range. The instance part may take 4 to 8 digits.
        if (c.size() >= 19 && c[4] == ':' && c[9] == ':' && c[14] == '.' && hexNumber(c, 0, 4, 4, 4, &bus)
            && hexNumber(c, 5, 9, 4, 4, &v) && hexNumber(c, 10, 14, 4, 4, &p)
            && hexNumber(c, 15, std::string::npos, 4, 8, &n)) {
            *vendorId = uint16_t(v);
            *productId = uint16_t(p);
            return true;
        }
        // The leading component, which has no slash before it, is the last one tried.
        if (slash == std::string::npos)
            break;
        end = slash;
    }
    return false;
}

std::optional<DeviceEvent> translateUdevEvent(const UdevEventFields &f)
{
    const bool arrived = f.action == "add";
    if (!arrived && f.action != "remove")
        return std::nullopt; // bind, unbind, change, move: no device came or went
    // The device path is built from the sysname, so an event without one gives nothing.
    if (f.sysname.empty())
        return std::nullopt;
    DeviceEvent event;
    event.arrived = arrived;
    DeviceInfo &d = event.device;
    if (isUsbDevice(f)) {
        if (!parseUsbProduct(f.product, &d.vendorId, &d.productId))
            return std::nullopt;
        d.deviceClass = DeviceClass::UsbDevice;
    } else if (f.subsystem == "hidraw") {
        // HID_ID comes first; an empty one is passed as null, which parseHidId refuses. A removal
        // carries no HID_ID, so its ids come from the hid device named in the devpath.
        if (!parseHidId(f.hidId.empty() ? nullptr : f.hidId.c_str(), &d.vendorId, &d.productId)
            && !parseHidDevpath(f.devpath, &d.vendorId, &d.productId))
            return std::nullopt;
        if (arrived && f.devnode.empty())
            return std::nullopt; // nothing to open
        d.deviceClass = DeviceClass::HidInterface;
        d.node = f.devnode;
    } else {
        return std::nullopt;
    }
    // The path is built only from fields that a removal carries as well as an arrival.
    d.path = deviceInterfacePath(d.deviceClass, d.vendorId, d.productId, f.sysname);
    return event;
}

// Handles one event at a time. A USB bind releases or starts the timing of a held arrival. A USB
// add is held by devpath. A USB remove cancels a held arrival or is reported. A hidraw add first
// releases every held device above it, then reports itself; a hidraw remove passes straight
// through.
std::vector<DeviceEvent> UdevEventOrder::take(const UdevEventFields &f, int64_t nowMs)
{
    std::vector<DeviceEvent> ready;
    if (f.action == "bind" && isUsbDevice(f)) {
        // Bound after all its interfaces were set up: one without a HID interface is whole now.
        const auto it = pending_.find(f.devpath);
        // A bind of a device that is not held, because it was already reported or never
        // translated, gives nothing.
        if (it == pending_.end())
            return ready;
        if (f.hidInterface) {
            // Only the first bind starts the wait, so a repeated bind does not push the deadline
            // out. Example: a bind at 1000 sets untilMs to 3000.
            if (!it->second.untilMs)
                it->second.untilMs = nowMs + kHidNodeWaitMs;
        } else {
            ready.push_back(it->second.event);
            pending_.erase(it);
        }
        return ready;
    }
    const std::optional<DeviceEvent> event = translateUdevEvent(f);
    if (!event)
        return ready;
    if (event->device.deviceClass == DeviceClass::UsbDevice) {
        // A second add of the same devpath replaces the held entry and clears its deadline.
        if (event->arrived)
            pending_[f.devpath] = Pending{*event, std::nullopt};
        else if (pending_.erase(f.devpath) == 0)
            ready.push_back(*event);
        return ready;
    }
    if (event->arrived) {
        // The node exists: the devices above it can be reported.
        for (auto it = pending_.begin(); it != pending_.end();) {
            // Matches the held devpath plus a slash against the start of the node's devpath.
            // Example: ".../1-1.2" matches ".../1-1.2/1-1.2:1.0/..." but not ".../1-1.20/...".
            if (f.devpath.compare(0, it->first.size() + 1, it->first + "/") == 0) {
                ready.push_back(it->second.event);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The node's own event always comes after the USB arrivals it released.
    ready.push_back(*event);
    return ready;
}

// Releases every held arrival whose deadline is at or before nowMs. Arrivals that were never bound
// have no deadline and stay held.
std::vector<DeviceEvent> UdevEventOrder::expire(int64_t nowMs)
{
    std::vector<DeviceEvent> ready;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.untilMs && *it->second.untilMs <= nowMs) {
            ready.push_back(it->second.event);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    return ready;
}

// The earliest deadline among bound arrivals; unbound ones are ignored.
std::optional<int64_t> UdevEventOrder::nextExpiry() const
{
    std::optional<int64_t> next;
    for (const auto &entry : pending_)
        if (entry.second.untilMs && (!next || *entry.second.untilMs < *next))
            next = entry.second.untilMs;
    return next;
}

// udev_new may give null; then present() finds nothing and startEvents() fails.
UdevDeviceSource::UdevDeviceSource()
    : udev_(udev_new())
{
}

// The notifier is deleted before the monitor whose descriptor it watches is released.
UdevDeviceSource::~UdevDeviceSource()
{
    delete expiry_;
    delete notifier_;
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

std::vector<DeviceInfo> UdevDeviceSource::present(DeviceClass deviceClass)
{
    std::vector<DeviceInfo> found;
    if (!udev_)
        return found;
    udev_enumerate *e = udev_enumerate_new(udev_);
    if (!e)
        return found;
    const bool usb = deviceClass == DeviceClass::UsbDevice;
    // A USB listing matches usb_device only, leaving out its usb_interface children; the HID
    // listing matches every hidraw node.
    const bool matched = usb ? udev_enumerate_add_match_subsystem(e, "usb") >= 0
                                   && udev_enumerate_add_match_property(e, "DEVTYPE", "usb_device") >= 0
                             : udev_enumerate_add_match_subsystem(e, "hidraw") >= 0;
    if (matched && udev_enumerate_scan_devices(e) >= 0) {
        udev_list_entry *entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
        {
            udev_device *dev = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
            if (!dev)
                continue;
            // A present device reads like its own arrival.
            const std::optional<DeviceEvent> event = translateUdevEvent(fieldsOf(dev, "add"));
            // Enumeration skips UdevEventOrder, so a USB device is listed whether or not its node
            // exists yet. A hidraw node without a devnode or readable ids is dropped.
            if (event && event->device.deviceClass == deviceClass)
                found.push_back(event->device);
            udev_device_unref(dev);
        }
    }
    udev_enumerate_unref(e);
    // Sorting by path gives a listing whose order does not depend on udev's enumeration order.
    std::sort(found.begin(), found.end(), [](const DeviceInfo &a, const DeviceInfo &b) { return a.path < b.path; });
    return found;
}

bool UdevDeviceSource::startEvents()
{
    // A repeated call succeeds without creating a second monitor.
    if (notifier_)
        return true;
    if (!udev_)
        return false;
    // The "udev" source delivers events after udev has processed them, rather than the raw kernel
    // ones.
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_)
        return false;
    // On any failure the monitor is released and notifier_ stays null, so a later call starts
    // over.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0
        || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(monitor_) < 0) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        return false;
    }
    const int fd = udev_monitor_get_fd(monitor_);
    if (fd < 0) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        return false;
    }
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read);
    // The notifier is the connection's context, so deleting it in the destructor ends the
    // connection as well.
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { receive(); });
    // A single-shot timer that scheduleExpiry re-arms after every event and every expiry, for the
    // earliest pending deadline.
    expiry_ = new QTimer;
    expiry_->setSingleShot(true);
    QObject::connect(expiry_, &QTimer::timeout, expiry_, [this] {
        // Reports what has run out, then re-arms the timer for any waits that remain.
        report(order_.expire(clock().nowMs()));
        scheduleExpiry();
    });
    return true;
}


void UdevDeviceSource::receive()
{
    // The socket is non-blocking: take everything that is there.
    while (udev_device *dev = udev_monitor_receive_device(monitor_)) {
        handle(dev);
        udev_device_unref(dev);
    }
}

void UdevDeviceSource::handle(udev_device *device)
{
    // The monitor's own action is passed on, unlike present(), which passes "add".
    report(order_.take(fieldsOf(device, udev_device_get_action(device)), clock().nowMs()));
    scheduleExpiry();
}

void UdevDeviceSource::report(const std::vector<DeviceEvent> &ready)
{
    // A board's USB arrival comes before its node's: whoever hears of it may open the node.
    for (const DeviceEvent &event : ready)
        noteNode(event);
    for (const DeviceEvent &event : ready)
        deliver(event);
}

void UdevDeviceSource::scheduleExpiry()
{
    const std::optional<int64_t> next = order_.nextExpiry();
    if (!next) {
        expiry_->stop();
        return;
    }
    // The remaining time is clamped to 0..kHidNodeWaitMs, so a deadline that has already passed
    // fires at once. Example: next 3000 at now 2400 starts a 600 ms timer.
    expiry_->start(int(std::clamp<int64_t>(*next - clock().nowMs(), 0, UdevEventOrder::kHidNodeWaitMs)));
}

} // namespace platform
