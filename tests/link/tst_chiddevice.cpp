/*
 * Tests CHIDDevice and the free enumeration functions countHidDevices and hidDevicePath against a
 * FakeBackend installed as the HidBackend instance. init installs a fresh fake before each test
 * function, and cleanup uninstalls it before deleting it, so no test sees another's interfaces,
 * busy paths or handles. The fake records every open attempt, each live handle, and the count,
 * lengths and time-outs of transfers. Tests can therefore check both the result codes and what
 * actually reached the backend, including that a rejected call touched nothing. The data-driven
 * cases turn table rows into interface lists and busy paths.
 */
#include "chiddevice.h"
#include "hid/hidbackend.h"

#include <QtTest>

#include <set>

using namespace platform;

namespace {

// A backend whose interfaces and transfer outcomes the test sets, and which records every call.
class FakeBackend : public HidBackend
{
public:
    // Returned unchanged by enumerate, in this order, so enumeration order in the tests is push
    // order.
    std::vector<HidInterfaceInfo> interfaces;
    // Paths whose open fails with -1, as if another holder had the interface.
    std::set<std::string> busy;
    // When false, reportLengths fails and leaves the caller's struct untouched.
    bool capsReadable = true;
    // Copied out in field order; the tests expect input 65, output 65 and feature 0 from it.
    HidReportLengths lengths{65, 65, 0};
    int bufferCount = 64;
    // Outcome of every read and write; the bool transfers succeed only on Ok, so Timeout and
    // Failed both become false there.
    HidIo nextIo = HidIo::Ok;
    // A read fills and reports min(length, readFills) bytes.
    size_t readFills = 65;

    std::vector<std::string> opened;   // every successful open, in order
    std::vector<std::string> attempts; // every open asked for
    // Ordered by handle, so begin() is the only entry whenever exactly one handle is live.
    std::map<int, std::string> live;  // handles open now
    std::vector<size_t> transferLengths;
    // Bumped by all four transfer methods, so 0 shows nothing reached the device.
    int transfers = 0;
    int lastTimeout = 0;

    std::vector<HidInterfaceInfo> enumerate() override { return interfaces; }
    int open(const std::string &path) override
    {
        attempts.push_back(path);
        if (busy.count(path))
            return -1;
        // A second open of a path still held also fails, so a probe handle left open would hide
        // that interface.
        for (const auto &l : live)
            if (l.second == path)
                return -1;
        // The counter is static, so handles keep growing across fakes and tests; checks compare
        // against dev.handle, never a fixed number.
        static int next = 0; // starts at 0: fd 0 is a valid handle
        int h = next++;
        live[h] = path;
        opened.push_back(path);
        return h;
    }
    // Erasing an unknown handle is a no-op.
    void close(int handle) override { live.erase(handle); }
    bool reportLengths(int, HidReportLengths *l) override
    {
        if (capsReadable)
            *l = lengths;
        return capsReadable;
    }
    int inputBufferCount(int) override { return bufferCount; }
    HidIo write(int, const uint8_t *, size_t length, int timeoutMs) override
    {
        ++transfers;
        transferLengths.push_back(length);
        lastTimeout = timeoutMs;
        return nextIo;
    }
    HidIo read(int, uint8_t *buffer, size_t length, int timeoutMs, size_t *bytesRead) override
    {
        ++transfers;
        transferLengths.push_back(length);
        lastTimeout = timeoutMs;
        if (nextIo == HidIo::Ok) {
            // bytesRead is set only on Ok, so a caller's count stays as it was on a time-out or
            // failure.
            std::memset(buffer, 0xAB, std::min(length, readFills));
            *bytesRead = std::min(length, readFills);
        }
        return nextIo;
    }
    bool setOutputReport(int, const uint8_t *, size_t length) override
    {
        ++transfers;
        transferLengths.push_back(length);
        return nextIo == HidIo::Ok;
    }
    bool getInputReport(int, uint8_t *buffer, size_t length) override
    {
        ++transfers;
        transferLengths.push_back(length);
        if (nextIo == HidIo::Ok)
            buffer[1] = 0x5A;
        return nextIo == HidIo::Ok;
    }
};

// Defaults to the ids every test opens with; other ids are passed only for interfaces that must
// not match.
HidInterfaceInfo iface(const std::string &path, uint16_t vid = 0xFFF0, uint16_t pid = 0xC446)
{
    return {path, vid, pid};
}

} // namespace

class TestCHIDDevice : public QObject
{
    Q_OBJECT

    FakeBackend *fake = nullptr;

private slots:
    void init()
    {
        fake = new FakeBackend;
        // Every CHIDDevice call in the test now goes to this fake.
        HidBackend::setInstance(fake);
    }
    void cleanup()
    {
        // Uninstalled before the delete so nothing can reach a freed backend.
        HidBackend::setInstance(nullptr);
        delete fake;
        fake = nullptr;
    }

    // Example rows: "first busy" makes m0 busy, so only m1 counts and is opened; "64 cap" has 70
    // matches but counts 64; "first gap ends the walk" makes m2 too long, so only m0 and m1 count;
    // "gap before any match" counts 0 even though m1 and m2 would fit.
    void enumeration_data()
    {
        QTest::addColumn<int>("matching");
        QTest::addColumn<int>("others");
        QTest::addColumn<int>("busyIndex");   // -1: none
        QTest::addColumn<int>("longPathAt");  // -1: none
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("openResult");
        QTest::addColumn<QString>("openedPath");

        QTest::newRow("none") << 0 << 0 << -1 << -1 << 0 << int(HidNotFound) << "";
        QTest::newRow("only other ids") << 0 << 2 << -1 << -1 << 0 << int(HidNotFound) << "";
        QTest::newRow("two alike") << 2 << 1 << -1 << -1 << 2 << int(HidOk) << "m0";
        QTest::newRow("first busy") << 2 << 0 << 0 << -1 << 1 << int(HidOk) << "m1";
        QTest::newRow("all busy") << 1 << 0 << 0 << -1 << 0 << int(HidNotFound) << "";
        QTest::newRow("64 cap") << 70 << 0 << -1 << -1 << 64 << int(HidOk) << "m0";
        QTest::newRow("first gap ends the walk") << 5 << 0 << -1 << 2 << 2 << int(HidOk) << "m0";
        QTest::newRow("gap before any match") << 3 << 0 << -1 << 0 << 0 << int(HidNotFound) << "";
    }
    void enumeration()
    {
        QFETCH(int, matching);
        QFETCH(int, others);
        QFETCH(int, busyIndex);
        QFETCH(int, longPathAt);
        QFETCH(int, count);
        QFETCH(int, openResult);
        QFETCH(QString, openedPath);

        // Other ids go in first, so matching interfaces must be found behind them.
        for (int i = 0; i < others; ++i)
            fake->interfaces.push_back(iface("o" + std::to_string(i), 0x1111, 0x2222));
        for (int i = 0; i < matching; ++i) {
            std::string path = "m" + std::to_string(i);
            if (i == longPathAt)
                path = std::string(HidMaxPath, 'x'); // does not fit with its terminator
            fake->interfaces.push_back(iface(path));
        }
        if (busyIndex >= 0)
            fake->busy.insert("m" + std::to_string(busyIndex));

        QCOMPARE(countHidDevices(0xFFF0, 0xC446), count);
        // Counting must close every handle it opened for probing.
        QVERIFY(fake->live.empty());
        for (const auto &a : fake->attempts)
            QVERIFY2(a[0] != 'o', "probed an interface of other ids");

        CHIDDevice dev;
        QCOMPARE(int(dev.open(0xFFF0, 0xC446)), openResult);
        if (openResult == HidOk) {
            QCOMPARE(dev.isOpen, 1);
            // Holds exactly one handle: the first match in enumeration order.
            QCOMPARE(int(fake->live.size()), 1);
            QCOMPARE(QString::fromStdString(fake->live.begin()->second), openedPath);
            QCOMPARE(fake->live.begin()->first, dev.handle);
            QCOMPARE(int(dev.inputReportLength), 65);
            QCOMPARE(int(dev.outputReportLength), 65);
            QCOMPARE(int(dev.featureReportLength), 0);
            QCOMPARE(int(dev.close()), int(HidOk));
        } else {
            QCOMPARE(dev.isOpen, 0);
            QCOMPARE(dev.handle, -1);
        }
        QVERIFY(fake->live.empty());
    }

    void pathByIndex()
    {
        for (int i = 0; i < 70; ++i)
            fake->interfaces.push_back(iface("p" + std::to_string(i)));
        // Index 63 is valid and 64 is not, although 70 interfaces exist, which agrees with the 64
        // cap above.
        char path[HidMaxPath];
        QVERIFY(hidDevicePath(0, path));
        QCOMPARE(QString(path), QString("p0"));
        QVERIFY(hidDevicePath(63, path));
        QCOMPARE(QString(path), QString("p63"));
        QVERIFY(!hidDevicePath(64, path));
        QVERIFY(!hidDevicePath(-1, path));
    }

    void openTwiceAndCapsMissing()
    {
        fake->interfaces = {iface("a")};
        fake->capsReadable = false;
        CHIDDevice dev;
        // The second open must not replace the first handle or open another.
        QCOMPARE(int(dev.open(0xFFF0, 0xC446)), int(HidOk));
        // Found even without capabilities; the lengths stay 0.
        QCOMPARE(int(dev.inputReportLength), 0);
        QCOMPARE(int(dev.outputReportLength), 0);
        const int h = dev.handle;
        QCOMPARE(int(dev.open(0xFFF0, 0xC446)), int(HidAlreadyOpen));
        QCOMPARE(dev.handle, h);
    }

    void lengthChecks()
    {
        fake->interfaces = {iface("a")};
        CHIDDevice dev;
        QCOMPARE(int(dev.open(0xFFF0, 0xC446)), int(HidOk));
        uint8_t buf[HidBufferSize] = {};
        int got = -1;

        // 66 exceeds the output length of 65; the read's 64 is below the input length of 65.
        QCOMPARE(int(dev.writeReport(66, buf)), int(HidBadLength));
        QCOMPARE(int(dev.readReport(64, buf, &got)), int(HidBadLength));
        QCOMPARE(fake->transfers, 0); // rejected before the device is touched

        dev.numInputBuffers = 0;
        // With no input buffers a read is refused even at the right length.
        QCOMPARE(int(dev.readReport(65, buf, &got)), int(HidBadLength));
        dev.numInputBuffers = 64;

        // A device declaring reports longer than the buffers cannot be served.
        dev.outputReportLength = 1001;
        QCOMPARE(int(dev.setOutputReport(buf)), int(HidBadLength));
        QCOMPARE(int(dev.getInputReport(buf)), int(HidBadLength));
        QCOMPARE(int(dev.writeReport(1001, buf)), int(HidBadLength));
        dev.inputReportLength = 1001;
        QCOMPARE(int(dev.readReport(1001, buf, &got)), int(HidBadLength));
        QCOMPARE(fake->transfers, 0);
        // The count is written only on success.
        QCOMPARE(got, -1);
    }

    void transferOutcomes_data()
    {
        QTest::addColumn<int>("io");
        QTest::addColumn<int>("expected");
        QTest::newRow("done") << int(HidIo::Ok) << int(HidOk);
        QTest::newRow("time-out") << int(HidIo::Timeout) << int(HidTimeout);
        QTest::newRow("failed") << int(HidIo::Failed) << int(HidFailed);
    }
    void transferOutcomes()
    {
        QFETCH(int, io);
        QFETCH(int, expected);
        fake->interfaces = {iface("a")};
        fake->nextIo = HidIo(io);
        CHIDDevice dev;
        QCOMPARE(int(dev.open(0xFFF0, 0xC446)), int(HidOk));
        // Distinct time-outs make lastTimeout show which one each call passed.
        dev.readTimeout = 1000;
        dev.writeTimeout = 700;
        uint8_t buf[HidBufferSize];
        std::memset(buf, 0x11, sizeof buf);

        QCOMPARE(int(dev.writeReport(65, buf)), expected);
        QCOMPARE(fake->lastTimeout, 700);

        int got = -1;
        // The caller allows 100 bytes but the backend is asked for the input report length of 65.
        QCOMPARE(int(dev.readReport(100, buf, &got)), expected);
        QCOMPARE(fake->lastTimeout, 1000);
        QCOMPARE(fake->transferLengths.back(), size_t(65)); // the device's length, not the caller's
        if (expected == HidOk) {
            QCOMPARE(got, 65);
        } else {
            QCOMPARE(got, -1); // written only on success
            // The fake writes nothing on failure, so a 0 at index 99 shows those 100 bytes were
            // cleared before reading.
            QCOMPARE(int(buf[99]), 0); // the caller's length was zeroed first
        }

        // Control pipe: a time-out there is a failure.
        const int control = expected == HidOk ? int(HidOk) : int(HidFailed);
        QCOMPARE(int(dev.setOutputReport(buf)), control);
        QCOMPARE(fake->transferLengths.back(), size_t(65)); // the output report length, not 1000
        buf[0] = 7;
        buf[500] = 0x33;
        QCOMPARE(int(dev.getInputReport(buf)), control);
        QCOMPARE(int(buf[0]), 7); // the report id survives the zeroing
        // Byte 500 lies beyond the 65-byte report yet is zeroed, while byte 0 keeps its 7.
        QCOMPARE(int(buf[500]), 0);
    }

    void invalidHandle()
    {
        uint8_t buf[HidBufferSize] = {};
        int got = 0;
        CHIDDevice closed;
        closed.outputReportLength = 65;
        closed.inputReportLength = 65;
        QCOMPARE(int(closed.writeReport(65, buf)), int(HidNotOpen));
        QCOMPARE(int(closed.readReport(65, buf, &got)), int(HidNotOpen));
        QCOMPARE(int(closed.setOutputReport(buf)), int(HidNotOpen));
        QCOMPARE(int(closed.getInputReport(buf)), int(HidNotOpen));

        fake->interfaces = {iface("a")};
        CHIDDevice dev;
        QCOMPARE(int(dev.open(0xFFF0, 0xC446)), int(HidOk));
        // Forging an invalid handle shows the checks, not the fake, produce the result.
        dev.handle = -1;
        QCOMPARE(int(dev.writeReport(65, buf)), int(HidNotOpen));
        QCOMPARE(dev.isOpen, 0); // the check left the object closed
        // Being found invalid also cleared the report lengths.
        QCOMPARE(int(dev.outputReportLength), 0);
        QCOMPARE(fake->transfers, 0);

        CHIDDevice dev2;
        // The fake still holds "a" for dev, and it refuses opens of a held path.
        fake->live.clear();
        QCOMPARE(int(dev2.open(0xFFF0, 0xC446)), int(HidOk));
        dev2.handle = -1;
        // close with the forged handle reports HidInvalidHandle and still marks the object closed.
        QCOMPARE(int(dev2.close()), int(HidInvalidHandle));
        QCOMPARE(dev2.isOpen, 0);
    }

    void destructorCloses()
    {
        fake->interfaces = {iface("a")};
        {
            CHIDDevice dev;
            QCOMPARE(int(dev.open(0xFFF0, 0xC446)), int(HidOk));
            QCOMPARE(int(fake->live.size()), 1);
        }
        // The destructor alone released the handle.
        QVERIFY(fake->live.empty());
    }
};

QTEST_GUILESS_MAIN(TestCHIDDevice)
#include "tst_chiddevice.moc"
