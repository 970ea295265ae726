/*
 * Checks how udev event fields become device events, how UdevEventOrder holds back and releases
 * those events, and how parseHidDevpath reads ids from a hidraw devpath. The helpers build a
 * usb_device event at 1-1.2 and a hidraw3 event below it, and at() moves either one to another
 * port. translate compares translateUdevEvent's optional result column by column. order and
 * boundBeforeNode feed sequences of events into fresh UdevEventOrder objects and compare what each
 * take or expire returns, written as "+path" and "-path" texts. Times reach take and expire as
 * plain integers, so no clock is involved.
 */
#include "devices/udevdevicesource.h"

#include <QtTest>

using namespace platform;

// Lets UdevEventFields be a data column: addColumn and QFETCH need it registered as a metatype.
Q_DECLARE_METATYPE(platform::UdevEventFields)

namespace {

// The usb device lies at port 1-1.2. HidrawDevpath continues that path through the device's
// interface directory to a hid device directory whose name holds vendor 1A2B and product 00FF,
// which the "hidraw remove" row relies on.
const char *const UsbDevpath = "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2";
const char *const HidrawDevpath =
    "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2/1-1.2:1.0/0003:1A2B:00FF.0004/hidraw/hidraw3";

// Builds a usb_device event named 1-1.2. Product is the PRODUCT text of slash-separated hex
// fields, and the rows expect the first two as vendor and product id, so "1a2b/ff/100" gives
// 0x1A2B and 0x00FF.
UdevEventFields usbDevice(const char *action, const char *product)
{
    UdevEventFields f;
    f.action = action;
    f.subsystem = "usb";
    f.devtype = "usb_device";
    f.sysname = "1-1.2";
    f.devpath = UsbDevpath;
    f.product = product;
    return f;
}

// Builds a hidraw event for hidraw3 with no devtype. hidId is the HID_ID text and devnode is the
// /dev node; rows leave either one empty to test its absence.
UdevEventFields hidraw(const char *action, const char *hidId, const char *devnode)
{
    UdevEventFields f;
    f.action = action;
    f.subsystem = "hidraw";
    f.sysname = "hidraw3";
    f.devpath = HidrawDevpath;
    f.devnode = devnode;
    f.hidId = hidId;
    return f;
}

// The events as "+path" for an arrival, "-path" for a removal.
QStringList texts(const std::vector<DeviceEvent> &events)
{
    QStringList list;
    for (const DeviceEvent &e : events)
        list << (e.arrived ? "+" : "-") + QString::fromStdString(e.device.path);
    return list;
}

// Moves an event to another USB port. A hidraw event gets a devpath rebuilt below usbDevpath, with
// sysname as the interface prefix, while its own sysname stays hidraw3. Any other event takes
// usbDevpath and sysname directly. For example, port20 with "1-20" gives
// ".../usb1/1-20/1-20:1.0/...", whose text begins with port2's ".../usb1/1-2".
UdevEventFields at(UdevEventFields f, const std::string &usbDevpath, const std::string &sysname)
{
    if (f.subsystem == "hidraw") {
        f.devpath = usbDevpath + "/" + sysname + ":1.0/0003:1A2B:00FF.0004/hidraw/hidraw3";
    } else {
        f.devpath = usbDevpath;
        f.sysname = sysname;
    }
    return f;
}

} // namespace

class TestUdevTranslation : public QObject
{
    Q_OBJECT

private slots:
    // Rows whose reported column is false fill the remaining columns with zeros and empty strings,
    // which translate never fetches.
    void translate_data()
    {
        QTest::addColumn<UdevEventFields>("fields");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<bool>("arrived");
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("vendorId");
        QTest::addColumn<int>("productId");
        QTest::addColumn<QString>("node");

        // Expected paths put lower-case four-digit ids after "vid_" and "pid_" and end in the
        // sysname: 1-1.2 for the usb device, hidraw3 for the hidraw node.
        const QString usbPath = "usb#vid_1a2b&pid_00ff#1-1.2";
        const QString hidPath = "hid#vid_1a2b&pid_00ff#hidraw3";
        // An arrival: product "ff" is padded to "00ff" in the path, and a usb device carries no
        // node.
        QTest::newRow("usb add") << usbDevice("add", "1a2b/ff/100") << true << true << true << usbPath << 0x1A2B
                                 << 0x00FF << "";
        // A removal carries no sysfs attributes any more, only the uevent's properties.
        QTest::newRow("usb remove") << usbDevice("remove", "1a2b/ff/100") << true << false << true << usbPath
                                    << 0x1A2B << 0x00FF << "";
        // Upper-case hex is read too, and the path still comes out lower-case.
        QTest::newRow("usb upper-case product") << usbDevice("add", "1A2B/FF/100") << true << true << true << usbPath
                                                << 0x1A2B << 0x00FF << "";
        // Translation reports add and remove; bind and change give no event here, although
        // UdevEventOrder does use bind.
        QTest::newRow("usb bind") << usbDevice("bind", "1a2b/ff/100") << false << false << false << "" << 0 << 0
                                  << "";
        QTest::newRow("usb change") << usbDevice("change", "1a2b/ff/100") << false << false << false << "" << 0 << 0
                                    << "";
        // An empty product, a five-digit vendor field and a non-hex digit are each refused.
        QTest::newRow("usb no product") << usbDevice("add", "") << false << false << false << "" << 0 << 0 << "";
        QTest::newRow("usb product too wide") << usbDevice("add", "11a2b/ff/100") << false << false << false << ""
                                              << 0 << 0 << "";
        QTest::newRow("usb product not hex") << usbDevice("add", "1a2g/ff/100") << false << false << false << ""
                                             << 0 << 0 << "";
        UdevEventFields iface = usbDevice("add", "1a2b/ff/100");
        // Changing the devtype to usb_interface is enough for the same device to go unreported.
        iface.devtype = "usb_interface";
        QTest::newRow("usb interface") << iface << false << false << false << "" << 0 << 0 << "";

        // With HID_ID fields "00001A2B" and "000000FF" the ids are 0x1A2B and 0x00FF, and the node
        // is passed through.
        QTest::newRow("hidraw add") << hidraw("add", "0003:00001A2B:000000FF", "/dev/hidraw3") << true << true << false
                                    << hidPath << 0x1A2B << 0x00FF << "/dev/hidraw3";
        // On a removal the parent's HID_ID cannot be read: the devpath names the hid device.
        QTest::newRow("hidraw remove") << hidraw("remove", "", "/dev/hidraw3") << true << false << false << hidPath
                                       << 0x1A2B << 0x00FF << "/dev/hidraw3";
        UdevEventFields fromHidId = hidraw("add", "0003:00001A2B:000000FF", "/dev/hidraw3");
        // This devpath has no hid device directory, so the ids can come only from HID_ID.
        fromHidId.devpath = "/devices/virtual/hidraw/hidraw3";
        QTest::newRow("hidraw ids from HID_ID") << fromHidId << true << true << false << hidPath << 0x1A2B << 0x00FF
                                                << "/dev/hidraw3";
        // A hidraw arrival without a node is not reported.
        QTest::newRow("hidraw add without node") << hidraw("add", "0003:00001A2B:000000FF", "") << false << false
                                                 << false << "" << 0 << 0 << "";
        QTest::newRow("hidraw bind") << hidraw("bind", "0003:00001A2B:000000FF", "/dev/hidraw3") << false << false
                                     << false << "" << 0 << 0 << "";
        // Neither the empty HID_ID nor this devpath yields ids, so the removal is dropped.
        UdevEventFields noHid = hidraw("remove", "", "/dev/hidraw3");
        noHid.devpath = "/devices/pci0000:00/0000:00:14.0/virtual/hidraw/hidraw3"; // only a PCI address
        QTest::newRow("hidraw without hid device") << noHid << false << false << false << "" << 0 << 0 << "";
        UdevEventFields other = usbDevice("add", "1a2b/ff/100");
        // Only the subsystem differs from the usb add row, and the event is ignored.
        other.subsystem = "input";
        QTest::newRow("other subsystem") << other << false << false << false << "" << 0 << 0 << "";
    }

    // Compares presence first, and returns on unreported rows before the other columns are
    // fetched.
    void translate()
    {
        QFETCH(UdevEventFields, fields);
        QFETCH(bool, reported);
        const std::optional<DeviceEvent> event = translateUdevEvent(fields);
        QCOMPARE(event.has_value(), reported);
        if (!reported)
            return;
        QFETCH(bool, arrived);
        QFETCH(bool, usb);
        QFETCH(QString, path);
        QFETCH(int, vendorId);
        QFETCH(int, productId);
        QFETCH(QString, node);
        QCOMPARE(event->arrived, arrived);
        // hidraw rows expect a class other than UsbDevice; the usb column checks only that
        // equality.
        QCOMPARE(event->device.deviceClass == DeviceClass::UsbDevice, usb);
        QCOMPARE(QString::fromStdString(event->device.path), path);
        QCOMPARE(int(event->device.vendorId), vendorId);
        QCOMPARE(int(event->device.productId), productId);
        QCOMPARE(QString::fromStdString(event->device.node), node);
    }

    // Each event is moved to port 1-2, so the usb path ends in "#1-2". Every call passes time 0,
    // because no wait is started here.
    void order()
    {
        const std::string port2 = "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
        const std::string port20 = "/devices/pci0000:00/0000:00:14.0/usb1/1-20";
        const UdevEventFields usbAdd = at(usbDevice("add", "1a2b/ff/100"), port2, "1-2");
        const UdevEventFields usbBind = at(usbDevice("bind", "1a2b/ff/100"), port2, "1-2");
        const UdevEventFields usbRemove = at(usbDevice("remove", "1a2b/ff/100"), port2, "1-2");
        const UdevEventFields hidAdd = at(hidraw("add", "0003:00001A2B:000000FF", "/dev/hidraw3"), port2, "1-2");
        const UdevEventFields hidRemove = at(hidraw("remove", "", "/dev/hidraw3"), port2, "1-2");
        const QString usb = "usb#vid_1a2b&pid_00ff#1-2";
        const QString hid = "hid#vid_1a2b&pid_00ff#hidraw3";

        // A board: reported once its hidraw node exists; the bind that follows adds nothing.
        UdevEventOrder board;
        // A usb arrival alone is held back.
        QCOMPARE(texts(board.take(usbAdd, 0)), QStringList());
        // The hidraw node under the held device releases the usb arrival first and then the hid
        // arrival, in one result.
        QCOMPARE(texts(board.take(hidAdd, 0)), QStringList({"+" + usb, "+" + hid}));
        QCOMPARE(texts(board.take(usbBind, 0)), QStringList());
        // Removals are passed through one at a time, each for its own path.
        QCOMPARE(texts(board.take(hidRemove, 0)), QStringList({"-" + hid}));
        QCOMPARE(texts(board.take(usbRemove, 0)), QStringList({"-" + usb}));

        // A device without HID interfaces: reported when its driver is bound.
        UdevEventOrder bridge;
        QCOMPARE(texts(bridge.take(usbAdd, 0)), QStringList());
        // usbBind keeps hidInterface as usbDevice left it, unlike hidBind in boundBeforeNode, so
        // this bind releases the arrival at once.
        QCOMPARE(texts(bridge.take(usbBind, 0)), QStringList({"+" + usb}));
        QCOMPARE(texts(bridge.take(usbRemove, 0)), QStringList({"-" + usb}));

        // Gone before it was whole: neither arrival nor removal.
        UdevEventOrder brief;
        QCOMPARE(texts(brief.take(usbAdd, 0)), QStringList());
        // A removal of a device never reported is swallowed, and a bind after it finds nothing to
        // release.
        QCOMPARE(texts(brief.take(usbRemove, 0)), QStringList());
        QCOMPARE(texts(brief.take(usbBind, 0)), QStringList());

        // A hidraw node of another device (whose path merely starts alike) releases nothing.
        UdevEventOrder two;
        QCOMPARE(texts(two.take(usbAdd, 0)), QStringList());
        // The node lies under 1-20, not 1-2. The held usb arrival stays held even though port2's
        // path is a text prefix of the node's devpath, and the hid arrival is reported alone.
        QCOMPARE(texts(two.take(at(hidAdd, port20, "1-20"), 0)), QStringList({"+" + hid}));
        QCOMPARE(texts(two.take(usbBind, 0)), QStringList({"+" + usb}));
    }

    // Without usbhid loaded beforehand, a board is bound before its hidraw node exists: its
    // arrival waits for the node, for a bounded time.
    void boundBeforeNode()
    {
        const std::string port2 = "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
        const UdevEventFields usbAdd = at(usbDevice("add", "1a2b/ff/100"), port2, "1-2");
        UdevEventFields hidBind = at(usbDevice("bind", "1a2b/ff/100"), port2, "1-2");
        // This bind marks a HID interface, which makes the arrival wait for a hidraw node instead
        // of being released.
        hidBind.hidInterface = true;
        const UdevEventFields usbRemove = at(usbDevice("remove", "1a2b/ff/100"), port2, "1-2");
        const UdevEventFields hidAdd = at(hidraw("add", "0003:00001A2B:000000FF", "/dev/hidraw3"), port2, "1-2");
        const UdevEventFields hidRemove = at(hidraw("remove", "", "/dev/hidraw3"), port2, "1-2");
        const QString usb = "usb#vid_1a2b&pid_00ff#1-2";
        const QString hid = "hid#vid_1a2b&pid_00ff#hidraw3";
        const int64_t wait = UdevEventOrder::kHidNodeWaitMs;
        // Pinning the wait to 2000 fixes the deadlines below: a bind at 100 expires at 2100.
        QCOMPARE(wait, int64_t(2000));

        // The node comes after the bind: the board is reported with it.
        UdevEventOrder late;
        QCOMPARE(texts(late.take(usbAdd, 0)), QStringList());
        // A held arrival with no bind yet sets no deadline.
        QCOMPARE(late.nextExpiry(), std::optional<int64_t>());
        QCOMPARE(texts(late.take(hidBind, 100)), QStringList());
        QCOMPARE(late.nextExpiry(), std::optional<int64_t>(100 + wait));
        // At 2099 the deadline is not yet reached.
        QCOMPARE(texts(late.expire(100 + wait - 1)), QStringList());
        // The node at 900 comes before the deadline and releases both arrivals. The deadline goes
        // with them, so expiring at 2100 repeats nothing.
        QCOMPARE(texts(late.take(hidAdd, 900)), QStringList({"+" + usb, "+" + hid}));
        QCOMPARE(late.nextExpiry(), std::optional<int64_t>());
        QCOMPARE(texts(late.expire(100 + wait)), QStringList());

        // No node in time: the board is reported without one, once; a node that comes later is
        // only a HID arrival.
        UdevEventOrder none;
        QCOMPARE(texts(none.take(usbAdd, 0)), QStringList());
        QCOMPARE(texts(none.take(hidBind, 100)), QStringList());
        // The deadline stays at 100 + 2000 = 2100 rather than moving to 3000.
        QCOMPARE(texts(none.take(hidBind, 1000)), QStringList()); // a second bind does not extend it
        QCOMPARE(none.nextExpiry(), std::optional<int64_t>(100 + wait));
        QCOMPARE(texts(none.expire(100 + wait - 1)), QStringList());
        // The deadline is inclusive: expiring at exactly 2100 reports the usb arrival, without a
        // node.
        QCOMPARE(texts(none.expire(100 + wait)), QStringList({"+" + usb}));
        QCOMPARE(none.nextExpiry(), std::optional<int64_t>());
        QCOMPARE(texts(none.expire(100 + 2 * wait)), QStringList());
        // At 4100 the board is already reported, so its node gives only the hid arrival, and the
        // two removals follow one by one.
        QCOMPARE(texts(none.take(hidAdd, 100 + 2 * wait)), QStringList({"+" + hid}));
        QCOMPARE(texts(none.take(hidRemove, 100 + 2 * wait)), QStringList({"-" + hid}));
        QCOMPARE(texts(none.take(usbRemove, 100 + 2 * wait)), QStringList({"-" + usb}));

        // Pulled while it waited: nothing at all.
        UdevEventOrder pulled;
        QCOMPARE(texts(pulled.take(usbAdd, 0)), QStringList());
        QCOMPARE(texts(pulled.take(hidBind, 0)), QStringList());
        // A removal while waiting drops the held arrival and its deadline, so no removal is
        // reported either.
        QCOMPARE(texts(pulled.take(usbRemove, 10)), QStringList());
        QCOMPARE(pulled.nextExpiry(), std::optional<int64_t>());
        QCOMPARE(texts(pulled.expire(wait)), QStringList());
    }

    void hidDevpath_data()
    {
        QTest::addColumn<QString>("devpath");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("vendorId");
        QTest::addColumn<int>("productId");
        QTest::newRow("usb") << HidrawDevpath << true << 0x1A2B << 0x00FF;
        // Bus 0005 and a five-digit instance "1000A" still parse, giving 0x046D and 0xB33F.
        QTest::newRow("bluetooth, long instance")
            << "/devices/virtual/misc/uhid/0005:046D:B33F.1000A/hidraw/hidraw0" << true << 0x046D << 0xB33F;
        // The path has no hid device directory.
        QTest::newRow("pci only") << "/devices/pci0000:00/0000:00:14.0/hidraw/hidraw0" << false << 0 << 0;
        // The first field has three digits, not four, and the devpath is refused.
        QTest::newRow("short fields") << "/devices/003:1A2B:00FF.0004/hidraw/hidraw0" << false << 0 << 0;
        QTest::newRow("empty") << "" << false << 0 << 0;
    }

    void hidDevpath()
    {
        QFETCH(QString, devpath);
        QFETCH(bool, ok);
        // v and p start at 0 and are compared only on rows that parse.
        uint16_t v = 0, p = 0;
        QCOMPARE(parseHidDevpath(devpath.toStdString(), &v, &p), ok);
        if (ok) {
            QFETCH(int, vendorId);
            QFETCH(int, productId);
            QCOMPARE(int(v), vendorId);
            QCOMPARE(int(p), productId);
        }
    }
};

// Runs without an application object, since nothing here uses signals or an event loop.
QTEST_APPLESS_MAIN(TestUdevTranslation)
#include "tst_udevtranslation.moc"
