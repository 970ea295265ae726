#pragma once

#include <QMultiMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {
class DeviceEventSource;
struct DeviceEvent;
} // namespace platform

// Turns the platform's device arrivals and removals into raw signals for every USB device and HID
// interface. It stands where a hidden window registered for device-change messages used to.
class VTXDeviceChangeDetector : public QObject
{
    Q_OBJECT

public:
    VTXDeviceChangeDetector();
    ~VTXDeviceChangeDetector() override;

    // Registers for the events of both classes; false when a registration failed (the HID class
    // is not tried after a failed USB one).
    bool registerNotifications();
    // One arrival or removal as the platform reports it. The ids are read from the lower-cased
    // path, as the detector reads present devices; an event whose path has none is dropped.
    // Never consumes the event.
    bool deviceChangeEvent(const platform::DeviceEvent &event);

    // The platform source, also used to list present devices.
    platform::DeviceEventSource *source() const { return eventSource.get(); }

signals:
    void usbDeviceAttached(QString devicePath, quint16 vendorID, quint16 productID);
    void usbDeviceRemoved(QString devicePath, quint16 vendorID, quint16 productID);
    void hidDeviceAttached(QString devicePath, quint16 vendorID, quint16 productID);
    void hidDeviceRemoved(QString devicePath, quint16 vendorID, quint16 productID);

public:
    // Registration tokens: -1 before registration, then the token (0 when it failed).
    int usbNotification;
    int hidNotification;

private:
    std::unique_ptr<platform::DeviceEventSource> eventSource;
};

// Watches (vendor id, product id) pairs and reports the arrivals and removals of matching
// devices, and on registration the matching devices already present.
class VTXDeviceDetector : public QObject
{
    Q_OBJECT

public:
    VTXDeviceDetector();
    ~VTXDeviceDetector() override;

    virtual bool addUsbDevice(quint16 vendorId, quint16 productId);
    virtual bool addHidDevice(quint16 vendorId, quint16 productId);
    virtual QStringList findUsbDevices(quint16 vendorId, quint16 productId);
    virtual QStringList findHidDevices(quint16 vendorId, quint16 productId);

    // The vendor and product id of an interface path: the four characters after the first
    // "vid_" and after the first "pid_" (either letter case) read as hexadecimal.
    static bool idsFromPath(const QString &path, quint16 *vendorId, quint16 *productId);

signals:
    void hidDeviceAttached(QString devicePath, quint16 vendorID, quint16 productID);
    void hidDeviceRemoved(QString devicePath, quint16 vendorID, quint16 productID);
    void usbDeviceAttached(QString devicePath, quint16 vendorID, quint16 productID);
    void usbDeviceRemoved(QString devicePath, quint16 vendorID, quint16 productID);

private slots:
    void win_usbDeviceAttached(QString devicePath, quint16 vendorID, quint16 productID);
    void win_usbDeviceRemoved(QString devicePath, quint16 vendorID, quint16 productID);
    void win_hidDeviceAttached(QString devicePath, quint16 vendorID, quint16 productID);
    void win_hidDeviceRemoved(QString devicePath, quint16 vendorID, quint16 productID);

public:
    QMultiMap<quint16, quint16> usbWatchList;
    QMultiMap<quint16, quint16> hidWatchList;
    VTXDeviceChangeDetector changeDetector;
};
