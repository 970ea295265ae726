/*
 * Checks VTXDeviceDetector on a SimKit installed as the HID backend, with boards attached by
 * "board:vid:pid" names and the detector's signals spied on. Devices already present are reported
 * while addUsbDevice or addHidDevice runs. Later arrivals and removals reach the detector through
 * changeDetector and the event loop, and are filtered by the watched pairs. pathIds covers the
 * static idsFromPath, eventPaths feeds DeviceEvents straight into deviceChangeEvent, and hidPairs
 * shows that an interface held open is skipped.
 */
#include "vtxdevicedetector.h"

#include "devices/deviceeventsource.h"
#include "hid/hidbackend.h"
#include "simkit/simkit.h"

#include <QtTest>

using namespace platform;

namespace {

constexpr quint16 Vid = 0x1A2B;
constexpr quint16 Pid = 0x00FF;
// Name of a board with the watched pair; "board:1a2b:0100" elsewhere differs from it only in
// product.
const QString BoardName = "board:1a2b:00ff";

// Expected usb path of a board: the ids part, then the kit's own path for that id.
QString usbPathOf(SimKit &kit, int id, const char *ids = "vid_1a2b&pid_00ff")
{
    return QString("usb#%1#").arg(ids) + QString::fromStdString(kit.path(id));
}

// Fills only class, path and direction and leaves the ids in device as constructed, so any ids
// reported must come from the path.
DeviceEvent deviceEvent(DeviceClass c, const char *path, bool arrived)
{
    DeviceEvent e;
    e.device.deviceClass = c;
    e.device.path = path;
    e.arrived = arrived;
    return e;
}

} // namespace

class TestVTXDeviceDetector : public QObject
{
    Q_OBJECT

    SimKit kit;
    ScopedHidBackend backendInstalled{&kit};

private slots:
    void init() { kit.reset(); }

    void presentAtRegistration()
    {
        const int id = kit.attach(BoardName.toStdString());
        kit.attach("board:1a2b:0100");
        VTXDeviceDetector detector;
        QSignalSpy attached(&detector, &VTXDeviceDetector::usbDeviceAttached);
        // The board already attached is reported synchronously, with path, vendor and product as
        // arguments; the board with the other product is not.
        QVERIFY(detector.addUsbDevice(Vid, Pid));
        QCOMPARE(attached.count(), 1); // before addUsbDevice returned
        QCOMPARE(attached[0][0].toString(), usbPathOf(kit, id));
        QCOMPARE(attached[0][1].value<quint16>(), Vid);
        QCOMPARE(attached[0][2].value<quint16>(), Pid);
        // Running the event loop adds no queued second report.
        QCoreApplication::processEvents();
        QCOMPARE(attached.count(), 1);

        // Adding it again keeps one entry and reports the device again.
        QVERIFY(detector.addUsbDevice(Vid, Pid));
        // A second registration of the same pair keeps one watch-list entry, yet reports the
        // present board again with identical arguments.
        QCOMPARE(detector.usbWatchList.count(Vid, Pid), 1);
        QCOMPARE(detector.usbWatchList.size(), 1);
        QCOMPARE(attached.count(), 2);
        QCOMPARE(attached[1], attached[0]);
    }

    void liveEvents()
    {
        VTXDeviceDetector detector;
        QSignalSpy attached(&detector, &VTXDeviceDetector::usbDeviceAttached);
        QSignalSpy removed(&detector, &VTXDeviceDetector::usbDeviceRemoved);
        QSignalSpy hidAttached(&detector, &VTXDeviceDetector::hidDeviceAttached);
        QSignalSpy rawUsb(&detector.changeDetector, &VTXDeviceChangeDetector::usbDeviceAttached);
        QSignalSpy rawHid(&detector.changeDetector, &VTXDeviceChangeDetector::hidDeviceAttached);
        // Both notification fields are positive once the detector is constructed.
        QVERIFY(detector.changeDetector.usbNotification > 0);
        QVERIFY(detector.changeDetector.hidNotification > 0);
        QVERIFY(detector.addUsbDevice(Vid, Pid));
        QCOMPARE(attached.count(), 0);

        const int id = kit.attach(BoardName.toStdString());
        kit.attach("board:1a2b:0100"); // unlisted pairs
        kit.attach("board:2222:00ff");
        QCOMPARE(attached.count(), 0); // events come through the event loop
        // Three boards give three raw HID and three raw usb arrivals; only the one matching the
        // watch list passes on to usbDeviceAttached.
        QTRY_COMPARE(rawHid.count(), 3);
        QCOMPARE(rawUsb.count(), 3);
        QCOMPARE(attached.count(), 1);
        QCOMPARE(attached[0][0].toString(), usbPathOf(kit, id));
        QCOMPARE(hidAttached.count(), 0); // no HID pair is watched

        kit.remove(id);
        QTRY_COMPARE(removed.count(), 1);
        // The removal carries the same path and ids as the arrival.
        QCOMPARE(removed[0], attached[0]);
    }

    void pathIds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("vendorId");
        QTest::addColumn<int>("productId");
        // A "\\?\" prefix and upper case still parse.
        QTest::newRow("upper") << "\\\\?\\USB#VID_1A2B&PID_00FF#5&1f2e&0&2" << true << 0x1A2B << 0x00FF;
        QTest::newRow("mixed") << "usb#Vid_1a2B&pId_00fF#x" << true << 0x1A2B << 0x00FF;
        // The two ids may come in either order.
        QTest::newRow("pid first") << "x#pid_00ff&vid_1a2b" << true << 0x1A2B << 0x00FF;
        // The first occurrence of each id wins.
        QTest::newRow("first of each") << "vid_1a2b&pid_00ff#vid_ffff&pid_ffff" << true << 0x1A2B << 0x00FF;
        QTest::newRow("no pid") << "usb#vid_1a2b#x" << false << 0 << 0;
        QTest::newRow("not hex") << "usb#vid_1a2g&pid_00ff" << false << 0 << 0;
        // Each id needs four hex digits; three at the end of the path are refused.
        QTest::newRow("short at end") << "usb#pid_00ff&vid_1a2" << false << 0 << 0;
        // A sign is not taken as a digit.
        QTest::newRow("sign") << "usb#vid_+a2b&pid_00ff" << false << 0 << 0;
    }

    void pathIds()
    {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        quint16 v = 0, p = 0;
        QCOMPARE(VTXDeviceDetector::idsFromPath(path, &v, &p), ok);
        if (ok) {
            QFETCH(int, vendorId);
            QFETCH(int, productId);
            QCOMPARE(int(v), vendorId);
            QCOMPARE(int(p), productId);
        }
    }

    void eventPaths()
    {
        VTXDeviceDetector detector;
        detector.addUsbDevice(Vid, Pid);
        QSignalSpy attached(&detector, &VTXDeviceDetector::usbDeviceAttached);
        QSignalSpy removed(&detector, &VTXDeviceDetector::usbDeviceRemoved);
        QSignalSpy rawHid(&detector.changeDetector, &VTXDeviceChangeDetector::hidDeviceAttached);
        VTXDeviceChangeDetector &change = detector.changeDetector;

        // The path is lowered and the ids come from it, not from the event's fields.
        QVERIFY(!change.deviceChangeEvent(deviceEvent(DeviceClass::UsbDevice, "USB#VID_1A2B&PID_00FF#Board-1", true)));
        QCOMPARE(attached.count(), 1);
        // The whole path is lower-cased, the instance part included.
        QCOMPARE(attached[0][0].toString(), QString("usb#vid_1a2b&pid_00ff#board-1"));
        QCOMPARE(attached[0][1].value<quint16>(), Vid);
        QCOMPARE(attached[0][2].value<quint16>(), Pid);

        // A HID interface of a watched USB pair is no USB arrival.
        change.deviceChangeEvent(deviceEvent(DeviceClass::HidInterface, "HID#VID_1A2B&PID_00FF#hidraw1", true));
        // The hid arrival is passed on as a raw signal with its path lower-cased, but not as a usb
        // arrival.
        QCOMPARE(rawHid.count(), 1);
        QCOMPARE(rawHid[0][0].toString(), QString("hid#vid_1a2b&pid_00ff#hidraw1"));
        QCOMPARE(attached.count(), 1);

        // Without readable ids nothing is reported.
        change.deviceChangeEvent(deviceEvent(DeviceClass::UsbDevice, "usb#vid_1a2b#x", false));
        // A removal whose path lacks a pid emits nothing.
        QCOMPARE(removed.count(), 0);
    }

    void hidPairs()
    {
        const int id = kit.attach(BoardName.toStdString());
        VTXDeviceDetector detector;
        QSignalSpy attached(&detector, &VTXDeviceDetector::hidDeviceAttached);
        QSignalSpy usbAttached(&detector, &VTXDeviceDetector::usbDeviceAttached);
        QVERIFY(detector.addHidDevice(Vid, Pid));
        // A board already attached is reported for a HID pair, under a "hid#" path, and not as a
        // usb device.
        QCOMPARE(attached.count(), 1);
        QCOMPARE(attached[0][0].toString(), "hid#vid_1a2b&pid_00ff#" + QString::fromStdString(kit.path(id)));
        QCOMPARE(usbAttached.count(), 0);

        // An interface held by somebody cannot be asked and is left out.
        const int handle = kit.open(kit.path(id));
        QVERIFY(handle >= 0);
        QVERIFY(detector.findHidDevices(Vid, Pid).isEmpty());
        kit.close(handle);
        QCOMPARE(detector.findHidDevices(Vid, Pid).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestVTXDeviceDetector)
#include "tst_vtxdevicedetector.moc"
