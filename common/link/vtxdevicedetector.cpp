/*
 * Watches the platform's device arrivals and removals and reports those whose vendor and product
 * pair is on a watch list. VTXDeviceChangeDetector registers with the event source for USB devices
 * and HID interfaces, reads both ids from each event's lower-cased path and re-emits the event as
 * a raw signal. VTXDeviceDetector connects to those signals in its constructor and passes on only
 * watched pairs. Adding a pair also lists the matching devices already present and reports them
 * through the same filtering slots, so callers get present and later devices alike.
 */
#include "vtxdevicedetector.h"

#include "devices/deviceeventsource.h"
#include "hexdigit.h"
#include "hid/hidbackend.h"

using platform::DeviceClass;
using platform::DeviceEvent;
using platform::DeviceInfo;

namespace {

// Four hex digits right after the first `key` (the path is searched in either letter case).
bool idAfter(const QString &path, QLatin1String key, quint16 *id)
{
    const int at = path.indexOf(key, 0, Qt::CaseInsensitive);
    // All four digits must fit in the path: "vid_12" at the end fails instead of reading past it.
    if (at < 0 || at + key.size() + 4 > path.size())
        return false;
    quint16 value = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hexDigitValue(path.at(at + key.size() + i));
        if (d < 0)
            return false;
        // Each digit shifts the value up four bits: "1a2b" gives 0x1, 0x1A, 0x1A2, 0x1A2B. Only
        // the first occurrence of the key is tried, so a non-hex character there fails the lookup
        // even if a later occurrence would match.
        value = quint16(value << 4 | d);
    }
    *id = value;
    return true;
}

} // namespace

// ---- VTXDeviceChangeDetector ----

VTXDeviceChangeDetector::VTXDeviceChangeDetector()
    : usbNotification(-1), hidNotification(-1), eventSource(platform::DeviceEventSource::create())
{
    // A failed registration is not reported from here; it shows only in the tokens.
    registerNotifications();
}

VTXDeviceChangeDetector::~VTXDeviceChangeDetector()
{
    // Only positive tokens are unwatched: -1 (never registered) and 0 (failed) have nothing to
    // undo. This runs before the eventSource member is destroyed.
    if (usbNotification > 0)
        eventSource->unwatch(usbNotification);
    if (hidNotification > 0)
        eventSource->unwatch(hidNotification);
}

bool VTXDeviceChangeDetector::registerNotifications()
{
    // Both classes share one listener that captures this, which is why the destructor must unwatch
    // both tokens. A repeated call first drops each class's earlier registration, so events are
    // not delivered twice.
    const auto listener = [this](const DeviceEvent &event) { deviceChangeEvent(event); };
    if (usbNotification > 0)
        eventSource->unwatch(usbNotification);
    usbNotification = eventSource->watch(DeviceClass::UsbDevice, listener);
    if (usbNotification == 0)
        return false;
    if (hidNotification > 0)
        eventSource->unwatch(hidNotification);
    hidNotification = eventSource->watch(DeviceClass::HidInterface, listener);
    return hidNotification != 0;
}

bool VTXDeviceChangeDetector::deviceChangeEvent(const DeviceEvent &event)
{
    // Lower-casing gives arrival and removal events the same path form; addUsbDevice lower-cases
    // present paths to match.
    const QString path = QString::fromStdString(event.device.path).toLower();
    quint16 vendorId = 0;
    quint16 productId = 0;
    if (!VTXDeviceDetector::idsFromPath(path, &vendorId, &productId))
        return false;
    if (event.device.deviceClass == DeviceClass::UsbDevice) {
        if (event.arrived)
            emit usbDeviceAttached(path, vendorId, productId);
        else
            emit usbDeviceRemoved(path, vendorId, productId);
    } else {
        if (event.arrived)
            emit hidDeviceAttached(path, vendorId, productId);
        else
            emit hidDeviceRemoved(path, vendorId, productId);
    }
    return false;
}

// ---- VTXDeviceDetector ----

VTXDeviceDetector::VTXDeviceDetector()
{
    using Change = VTXDeviceChangeDetector;
    // changeDetector is a member, so it has already registered before these connections exist;
    // events it emits before this point reach no receiver.
    connect(&changeDetector, &Change::usbDeviceAttached, this, &VTXDeviceDetector::win_usbDeviceAttached);
    connect(&changeDetector, &Change::usbDeviceRemoved, this, &VTXDeviceDetector::win_usbDeviceRemoved);
    connect(&changeDetector, &Change::hidDeviceAttached, this, &VTXDeviceDetector::win_hidDeviceAttached);
    connect(&changeDetector, &Change::hidDeviceRemoved, this, &VTXDeviceDetector::win_hidDeviceRemoved);
}

VTXDeviceDetector::~VTXDeviceDetector() = default;

bool VTXDeviceDetector::idsFromPath(const QString &path, quint16 *vendorId, quint16 *productId)
{
    quint16 v = 0;
    quint16 p = 0;
    // Both ids are required; on failure the outputs are left untouched.
    if (!idAfter(path, QLatin1String("vid_"), &v) || !idAfter(path, QLatin1String("pid_"), &p))
        return false;
    *vendorId = v;
    *productId = p;
    return true;
}

bool VTXDeviceDetector::addUsbDevice(quint16 vendorId, quint16 productId)
{
    // The contains check keeps each pair in the multimap once, while one vendor id can map to
    // several product ids.
    if (!usbWatchList.contains(vendorId, productId))
        usbWatchList.insert(vendorId, productId);
    // Devices already present are reported before this returns, also for a pair listed before.
    const QStringList paths = findUsbDevices(vendorId, productId);
    for (const QString &path : paths)
        win_usbDeviceAttached(path.toLower(), vendorId, productId);
    return true;
}

bool VTXDeviceDetector::addHidDevice(quint16 vendorId, quint16 productId)
{
    if (!hidWatchList.contains(vendorId, productId))
        hidWatchList.insert(vendorId, productId);
    const QStringList paths = findHidDevices(vendorId, productId);
    for (const QString &path : paths)
        win_hidDeviceAttached(path, vendorId, productId);
    return true;
}

QStringList VTXDeviceDetector::findUsbDevices(quint16 vendorId, quint16 productId)
{
    QStringList found;
    // USB entries are matched by the ids parsed from their paths, while findHidDevices uses the
    // ids the platform puts in DeviceInfo.
    for (const DeviceInfo &d : changeDetector.source()->present(DeviceClass::UsbDevice)) {
        const QString path = QString::fromStdString(d.path);
        quint16 v = 0;
        quint16 p = 0;
        if (idsFromPath(path, &v, &p) && v == vendorId && p == productId)
            found.append(path);
    }
    return found;
}

QStringList VTXDeviceDetector::findHidDevices(quint16 vendorId, quint16 productId)
{
    QStringList found;
    platform::HidBackend &backend = platform::HidBackend::instance();
    for (const DeviceInfo &d : changeDetector.source()->present(DeviceClass::HidInterface)) {
        // Only matching interfaces are probed, so other programs' devices are left alone; one
        // that does not open (held by somebody, or denied) is skipped.
        if (d.vendorId != vendorId || d.productId != productId)
            continue;
        // A successful open is closed right away; it only tests that the interface can be opened.
        const int handle = backend.open(d.node);
        if (handle < 0)
            continue;
        backend.close(handle);
        found.append(QString::fromStdString(d.path));
    }
    return found;
}

void VTXDeviceDetector::win_usbDeviceAttached(QString devicePath, quint16 vendorID, quint16 productID)
{
    // Each of the four slots filters by the watch list of its own class: a pair added only with
    // addHidDevice lets no USB events through, and vice versa.
    if (usbWatchList.contains(vendorID, productID))
        emit usbDeviceAttached(devicePath, vendorID, productID);
}

void VTXDeviceDetector::win_usbDeviceRemoved(QString devicePath, quint16 vendorID, quint16 productID)
{
    if (usbWatchList.contains(vendorID, productID))
        emit usbDeviceRemoved(devicePath, vendorID, productID);
}

void VTXDeviceDetector::win_hidDeviceAttached(QString devicePath, quint16 vendorID, quint16 productID)
{
    if (hidWatchList.contains(vendorID, productID))
        emit hidDeviceAttached(devicePath, vendorID, productID);
}

void VTXDeviceDetector::win_hidDeviceRemoved(QString devicePath, quint16 vendorID, quint16 productID)
{
    if (hidWatchList.contains(vendorID, productID))
        emit hidDeviceRemoved(devicePath, vendorID, productID);
}
