/*
 * Implements HidBackend on Linux hidraw nodes. Interfaces are listed through libudev, and a node
 * is opened with the permission retry and an exclusive flock. The open descriptor is itself the
 * handle. A mutex-guarded map from each handle to its report lengths and numbering is read from
 * the report descriptor at open. Every call looks the handle up there, and the numbering decides
 * how the caller's Windows-style buffer, with byte 0 as the report id, is converted for hidraw.
 */
#include "hidrawbackend.h"

#include "hidnodeaccess.h"
#include "hidreportdescriptor.h"

#include <libudev.h>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <tuple>

// Control-pipe ioctls of Linux 5.11; older headers lack them.
#ifndef HIDIOCSOUTPUT
#define HIDIOCSOUTPUT(len) _IOC(_IOC_WRITE | _IOC_READ, 'H', 0x0B, len)
#endif
#ifndef HIDIOCGINPUT
#define HIDIOCGINPUT(len) _IOC(_IOC_WRITE | _IOC_READ, 'H', 0x0A, len)
#endif

namespace platform {

namespace {

enum class Wait { Ready, Timeout, Failed };

// Waits until `fd` is ready for `events`. timeoutMs < 0 waits without limit. An error, or
// POLLERR/POLLHUP/POLLNVAL (the device is gone), is a failure; EINTR resumes the wait with the
// time left.
Wait waitFor(int fd, short events, int timeoutMs)
{
    using Steady = std::chrono::steady_clock;
    // The deadline is used only when timeoutMs >= 0. A negative wait passed to poll blocks without
    // limit.
    const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    int wait = timeoutMs;
    for (;;) {
        pollfd p{};
        p.fd = fd;
        p.events = events;
        const int r = ::poll(&p, 1, wait);
        if (r < 0) {
            if (errno != EINTR)
                return Wait::Failed;
        } else if (r == 0) {
            return Wait::Timeout;
        } else {
            // Checked before readiness, so a device that is gone fails even if it also shows as
            // readable.
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
                return Wait::Failed;
            if (p.revents & events)
                return Wait::Ready;
        }
        if (timeoutMs >= 0) {
            // Rounded up so a resumed wait is never shorter than the time left. Example: 2.3 ms
            // left gives 3.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now());
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
    }
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Assumes isHexDigit has already accepted c; any other character gives a meaningless value.
uint32_t hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint32_t>(c - 'a' + 10);
    return static_cast<uint32_t>(c - 'A' + 10);
}

// One field of 1 to 8 hex digits at *p, ended by `end`; advances past the terminator.
bool hexField(const char **p, char end, uint32_t *value)
{
    const char *s = *p;
    uint32_t v = 0;
    int digits = 0;
    // Fails at the ninth digit, before the value could overflow 32 bits.
    while (isHexDigit(*s)) {
        if (++digits > 8)
            return false;
        v = (v << 4) | hexValue(*s);
        ++s;
    }
    if (digits == 0 || *s != end)
        return false;
    *value = v;
    *p = end == '\0' ? s : s + 1;
    return true;
}

// Reads and parses the report descriptor of an open hidraw node.
bool readDescriptor(int fd, HidDescriptorInfo *info)
{
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0)
        return false;
    // The size is checked against HID_MAX_DESCRIPTOR_SIZE before the kernel copies into the fixed
    // value array.
    if (size < 0 || size > HID_MAX_DESCRIPTOR_SIZE)
        return false;
    auto desc = std::make_unique<hidraw_report_descriptor>(); // zeroed
    desc->size = static_cast<__u32>(size);
    if (::ioctl(fd, HIDIOCGRDESC, desc.get()) < 0)
        return false;
    // The count is capped at the array size even if the kernel reports more.
    const size_t got = std::min<size_t>(desc->size, sizeof(desc->value));
    *info = parseHidReportDescriptor(desc->value, got);
    return true;
}

} // namespace

// Example: "0003:00001A2B:000000FF" gives bus 3, vendor 0x1A2B and product 0xFF. Text after the
// product, or a missing field, fails.
bool parseHidId(const char *hidId, uint16_t *vendorId, uint16_t *productId)
{
    if (hidId == nullptr || vendorId == nullptr || productId == nullptr)
        return false;
    const char *p = hidId;
    uint32_t bus = 0;
    uint32_t vendor = 0;
    uint32_t product = 0;
    if (!hexField(&p, ':', &bus) || !hexField(&p, ':', &vendor) || !hexField(&p, '\0', &product))
        return false;
    // A field may hold up to 32 bits, but a vendor or product id must fit in 16.
    if (vendor > 0xFFFF || product > 0xFFFF)
        return false;
    *vendorId = static_cast<uint16_t>(vendor);
    *productId = static_cast<uint16_t>(product);
    return true;
}

// Inserts a 0 report id in front of bytes read from an unnumbered device. Example: got 5 with
// capacity 8 moves the bytes to 1..5 and returns 6. Got 8 with capacity 8 keeps 7 and drops the
// last byte.
size_t putBackReportId(uint8_t *buffer, size_t got, size_t capacity)
{
    if (buffer == nullptr || capacity == 0)
        return 0;
    const size_t kept = std::min(got, capacity - 1); // bytes that still fit after the id byte
    if (kept > 0)
        std::memmove(buffer + 1, buffer, kept);
    buffer[0] = 0;
    return kept + 1;
}

// For numbered devices, or when byte 0 is already 0, the buffer goes as it is. Otherwise a 0 is
// put in front and the length stays the same, so {5,6,7} becomes {0,5,6}.
std::vector<uint8_t> hidrawOutputBuffer(const uint8_t *report, size_t length, bool numbered)
{
    if (report == nullptr || length == 0)
        return {};
    if (numbered || report[0] == 0)
        return std::vector<uint8_t>(report, report + length);
    std::vector<uint8_t> handed(length, 0);
    std::copy_n(report, length - 1, handed.begin() + 1);
    return handed;
}

// Drops a leading 0 byte. An empty buffer, or one whose first byte is not 0, comes back unchanged.
std::vector<uint8_t> hidrawWireBytes(const std::vector<uint8_t> &handed)
{
    if (handed.empty() || handed[0] != 0)
        return handed;
    return std::vector<uint8_t>(handed.begin() + 1, handed.end());
}

// Example: "/dev/hidraw12" gives 12. "hidraw" alone, "hidrawX" or more than nine digits give -1.
int hidrawNodeNumber(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    static const char kPrefix[] = "hidraw";
    const size_t prefixLength = sizeof(kPrefix) - 1;
    if (name.size() <= prefixLength || name.size() > prefixLength + 9
        || name.compare(0, prefixLength, kPrefix) != 0)
        return -1;
    int n = 0;
    for (size_t i = prefixLength; i < name.size(); ++i) {
        const char c = name[i];
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0'); // at most 9 digits: no overflow
    }
    return n;
}

void sortHidrawInterfaces(std::vector<HidInterfaceInfo> *interfaces)
{
    if (interfaces == nullptr)
        return;
    // Numbered nodes come first, in numeric order, so hidraw2 sorts before hidraw10, unlike in
    // text order. Unnumbered paths follow in text order, and equal keys keep their order.
    std::stable_sort(interfaces->begin(), interfaces->end(),
                     [](const HidInterfaceInfo &a, const HidInterfaceInfo &b) {
                         const int na = hidrawNodeNumber(a.path);
                         const int nb = hidrawNodeNumber(b.path);
                         const bool unnumberedA = na < 0;
                         const bool unnumberedB = nb < 0;
                         return std::tie(unnumberedA, na, a.path) < std::tie(unnumberedB, nb, b.path);
                     });
}

HidrawBackend::HidrawBackend() = default;

HidrawBackend::~HidrawBackend()
{
    std::map<int, Open> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The map is taken under the lock; the descriptors are unlocked and closed outside it.
        left.swap(open_);
    }
    for (const auto &entry : left) {
        ::flock(entry.first, LOCK_UN);
        ::close(entry.first);
    }
}

std::vector<HidInterfaceInfo> HidrawBackend::enumerate()
{
    std::vector<HidInterfaceInfo> found;
    // Each call creates and releases its own udev context.
    udev *u = udev_new();
    if (u == nullptr)
        return found;
    udev_enumerate *e = udev_enumerate_new(u);
    if (e != nullptr && udev_enumerate_add_match_subsystem(e, "hidraw") >= 0
        && udev_enumerate_scan_devices(e) >= 0) {
        udev_list_entry *entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
        {
            const char *syspath = udev_list_entry_get_name(entry);
            if (syspath == nullptr)
                continue;
            udev_device *dev = udev_device_new_from_syspath(u, syspath);
            if (dev == nullptr)
                continue;
            const char *node = udev_device_get_devnode(dev);
            // The parent belongs to `dev` and is released with it.
            udev_device *hid = udev_device_get_parent_with_subsystem_devtype(dev, "hid", nullptr);
            const char *hidId = hid != nullptr ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
            HidInterfaceInfo info;
            // A node without a devnode or readable HID_ID ids is left out.
            if (node != nullptr && *node != '\0' && parseHidId(hidId, &info.vendorId, &info.productId)) {
                info.path = node;
                found.push_back(std::move(info));
            }
            udev_device_unref(dev);
        }
    }
    if (e != nullptr)
        udev_enumerate_unref(e);
    udev_unref(u);
    sortHidrawInterfaces(&found);
    return found;
}

int HidrawBackend::open(const std::string &path)
{
    const int fd = openHidNode(path, [&path](int *error) {
        const int r = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        *error = errno;
        return r;
    });
    if (fd < 0)
        return -1;

    int locked = -1;
    do {
        // Without blocking, a held lock fails at once rather than waiting; EINTR tries again.
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked < 0 && errno == EINTR);
    if (locked < 0) { // EWOULDBLOCK: held by another handle or process
        ::close(fd);
        return -1;
    }

    Open state;
    HidDescriptorInfo info;
    // If the descriptor cannot be read, lengthsKnown stays false, so reportLengths fails and
    // setOutputReport does not trim.
    if (readDescriptor(fd, &info)) {
        state.lengths = info.lengths;
        state.lengthsKnown = true;
        state.numbered = info.numbered;
    }
    // The handle is registered only once it is locked and its descriptor read, so lookup never
    // sees a half-set-up handle.
    std::lock_guard<std::mutex> lock(mutex_);
    open_[fd] = state;
    return fd;
}

void HidrawBackend::close(int handle)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Forget first, so a new open that is given the same number keeps its own state.
        if (open_.erase(handle) == 0)
            return;
    }
    ::flock(handle, LOCK_UN);
    ::close(handle);
}

// Copies the state out, so no caller holds the lock during I/O.
bool HidrawBackend::lookup(int handle, Open *out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = open_.find(handle);
    if (it == open_.end())
        return false;
    *out = it->second;
    return true;
}

bool HidrawBackend::reportLengths(int handle, HidReportLengths *lengths)
{
    Open state;
    if (lengths == nullptr || !lookup(handle, &state) || !state.lengthsKnown)
        return false;
    *lengths = state.lengths;
    return true;
}

int HidrawBackend::inputBufferCount(int handle)
{
    Open state;
    // Every open handle reports the same kInputBufferCount, and an unknown handle reports 0.
    return lookup(handle, &state) ? kInputBufferCount : 0;
}

HidIo HidrawBackend::write(int handle, const uint8_t *buffer, size_t length, int timeoutMs)
{
    Open state;
    if (buffer == nullptr || length == 0 || !lookup(handle, &state))
        return HidIo::Failed;
    switch (waitFor(handle, POLLOUT, timeoutMs)) {
    case Wait::Ready:
        break;
    case Wait::Timeout:
        return HidIo::Timeout;
    case Wait::Failed:
        return HidIo::Failed;
    }
    // Converted only after the node is writable, using the numbering read at open.
    const std::vector<uint8_t> handed = hidrawOutputBuffer(buffer, length, state.numbered);
    ssize_t n = -1;
    do {
        n = writeNode(handle, handed.data(), handed.size());
    } while (n < 0 && errno == EINTR);
    // usbhid's own limit passed without the board taking the report.
    if (n < 0 && errno == ETIMEDOUT)
        return HidIo::Timeout;
    // A short write is a failure: a report goes whole or not at all.
    return n >= 0 && static_cast<size_t>(n) == handed.size() ? HidIo::Ok : HidIo::Failed;
}

ssize_t HidrawBackend::writeNode(int fd, const uint8_t *data, size_t length)
{
    return ::write(fd, data, length);
}

HidIo HidrawBackend::read(int handle, uint8_t *buffer, size_t length, int timeoutMs, size_t *bytesRead)
{
    Open state;
    if (buffer == nullptr || length == 0 || !lookup(handle, &state))
        return HidIo::Failed;
    switch (waitFor(handle, POLLIN, timeoutMs)) {
    case Wait::Ready:
        break;
    case Wait::Timeout:
        return HidIo::Timeout;
    case Wait::Failed:
        return HidIo::Failed;
    }
    ssize_t n = -1;
    do {
        n = ::read(handle, buffer, length);
    } while (n < 0 && errno == EINTR);
    // hidraw never delivers an empty report; 0 is an end of file, the device is gone.
    if (n <= 0)
        return HidIo::Failed;
    size_t count = static_cast<size_t>(n);
    // hidraw gives unnumbered reports without an id byte, so a 0 is put back in front to match the
    // Windows layout.
    if (!state.numbered)
        count = putBackReportId(buffer, count, length);
    if (bytesRead != nullptr)
        *bytesRead = count;
    return HidIo::Ok;
}

bool HidrawBackend::setOutputReport(int handle, const uint8_t *buffer, size_t length)
{
    Open state;
    if (buffer == nullptr || length == 0 || !lookup(handle, &state))
        return false;
    size_t send = length;
    // Trimmed to the descriptor's output length when it is known. Example: length 65 with an
    // output length of 33 sends 33.
    if (state.lengthsKnown && state.lengths.output > 0 && send > state.lengths.output)
        send = state.lengths.output;
    // A buffer longer than kMaxIoctlLength is refused rather than cut.
    if (send > kMaxIoctlLength)
        return false;
    std::vector<uint8_t> handed = hidrawOutputBuffer(buffer, send, state.numbered);
    int r = -1;
    do {
        r = ::ioctl(handle, HIDIOCSOUTPUT(handed.size()), handed.data());
    } while (r < 0 && errno == EINTR);
    return r >= 0;
}

bool HidrawBackend::getInputReport(int handle, uint8_t *buffer, size_t length)
{
    Open state;
    if (buffer == nullptr || length == 0 || length > kMaxIoctlLength || !lookup(handle, &state))
        return false;
    int r = -1;
    do {
        // The buffer goes to the ioctl as given, with byte 0 naming the report; no id byte is
        // added or removed for either kind of device.
        r = ::ioctl(handle, HIDIOCGINPUT(length), buffer);
    } while (r < 0 && errno == EINTR);
    return r >= 0;
}

} // namespace platform
