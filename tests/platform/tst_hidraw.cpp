// Tests of the hidraw backend. The machine has no hidraw devices, so the pure parts are tested
// with tables (HID_ID parsing, the report-id put-back, the node order), and the file-descriptor
// paths (exclusive open, the permission retry, poll time-outs, read with the id byte put back,
// write, a hung-up device) run on regular files and FIFOs, which the backend opens like any node.
// Only the descriptor and control-pipe ioctls need a real device.

#include "../fileaccessasnobody.h"
#include "clock.h"
#include "hid/hidnodeaccess.h"
#include "hid/hidrawbackend.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::HidInterfaceInfo;
using platform::HidIo;
using platform::HidNodeAccess;
using platform::HidrawBackend;
using platform::HidReportLengths;

Q_DECLARE_METATYPE(platform::HidIo)

namespace {

std::vector<uint8_t> bytes(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

QByteArray hexOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(size)).toHex();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool fdIsOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

// A node whose write() gives what a real hidraw node can: each call takes the next scripted
// result, a byte count or -errno (a byte count of -1 is the whole report).
class ScriptedWriteBackend : public HidrawBackend
{
public:
    std::vector<int> results;
    int calls = 0;

protected:
    ssize_t writeNode(int, const uint8_t *, size_t length) override
    {
        const int r = results.at(size_t(calls++));
        if (r >= 0)
            return r;
        if (r == -1)
            return ssize_t(length);
        errno = -r;
        return -1;
    }
};

} // namespace

class TestHidraw : public QObject
{
    Q_OBJECT

private slots:
    // Pure parts.
    void parseHidId_data();
    void parseHidId();
    void parseHidIdNullOutputs();
    void putBackReportId_data();
    void putBackReportId();
    void putBackReportIdExactAllocation_data();
    void putBackReportIdExactAllocation();
    void putBackReportIdNull();
    void hidrawNodeNumber_data();
    void hidrawNodeNumber();
    void sortOrder();
    void constants();
    void outputOnTheWire_data();
    void outputOnTheWire();

    // The backend on this machine and on stand-in files.
    void enumerateReturns();
    void openMissingDoesNotRetry();
    void openDeniedOnlyRetriedAfterArrival();
    void openIsExclusive();
    void descriptorUnreadable();
    void readPutsBackReportId();
    void readRespectsCapacity();
    void readAtEndIsFailed();
    void writeWholeReport_data();
    void writeWholeReport();
    void fifoTimeoutsAndTransfer();
    void writeTimesOutWhenNotWritable();
    void writeErrors_data();
    void writeErrors();
    void hungUpDeviceIsFailed();
    void unknownHandles();
    void badArguments();
    void handleZeroIsValid();
};

// ---------------------------------------------------------------------------------------------

void TestHidraw::parseHidId_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");

    // As the kernel prints them (%04X:%08X:%08X).
    QTest::newRow("usb") << QByteArray("0003:00001234:00005678") << true << 0x1234 << 0x5678;
    QTest::newRow("upper-case hex") << QByteArray("0003:0000ABCD:0000EF01") << true << 0xABCD << 0xEF01;
    QTest::newRow("lower-case hex") << QByteArray("0003:0000abcd:0000ef01") << true << 0xABCD << 0xEF01;
    QTest::newRow("bluetooth") << QByteArray("0005:0000045E:000002E0") << true << 0x045E << 0x02E0;
    QTest::newRow("i2c") << QByteArray("0018:000004F3:00000C4B") << true << 0x04F3 << 0x0C4B;
    QTest::newRow("zero ids") << QByteArray("0003:00000000:00000000") << true << 0 << 0;
    QTest::newRow("bootloader product 0") << QByteArray("0003:0000FFF0:00000000") << true << 0xFFF0 << 0;
    QTest::newRow("largest ids") << QByteArray("0003:0000FFFF:0000FFFF") << true << 0xFFFF << 0xFFFF;
    QTest::newRow("short fields") << QByteArray("3:1234:5678") << true << 0x1234 << 0x5678;
    QTest::newRow("8-digit bus") << QByteArray("FFFFFFFF:00001234:00005678") << true << 0x1234 << 0x5678;

    QTest::newRow("empty") << QByteArray("") << false << 0 << 0;
    QTest::newRow("bus only") << QByteArray("0003") << false << 0 << 0;
    QTest::newRow("no product") << QByteArray("0003:00001234") << false << 0 << 0;
    QTest::newRow("empty product") << QByteArray("0003:00001234:") << false << 0 << 0;
    QTest::newRow("empty vendor") << QByteArray("0003::00005678") << false << 0 << 0;
    QTest::newRow("empty bus") << QByteArray(":00001234:00005678") << false << 0 << 0;
    QTest::newRow("vendor over 16 bits") << QByteArray("0003:00012345:00005678") << false << 0 << 0;
    QTest::newRow("product over 16 bits") << QByteArray("0003:00001234:00010000") << false << 0 << 0;
    QTest::newRow("9-digit field") << QByteArray("0003:000001234:00005678") << false << 0 << 0;
    QTest::newRow("9-digit bus") << QByteArray("000000003:00001234:00005678") << false << 0 << 0;
    QTest::newRow("non-hex digit") << QByteArray("0003:0000123G:00005678") << false << 0 << 0;
    QTest::newRow("extra field") << QByteArray("0003:00001234:00005678:") << false << 0 << 0;
    QTest::newRow("trailing space") << QByteArray("0003:00001234:00005678 ") << false << 0 << 0;
    QTest::newRow("trailing newline") << QByteArray("0003:00001234:00005678\n") << false << 0 << 0;
    QTest::newRow("leading space") << QByteArray(" 0003:00001234:00005678") << false << 0 << 0;
    QTest::newRow("plus sign") << QByteArray("0003:+0001234:00005678") << false << 0 << 0;
    QTest::newRow("minus sign") << QByteArray("0003:-0001234:00005678") << false << 0 << 0;
    QTest::newRow("0x prefix") << QByteArray("0003:0x1234:00005678") << false << 0 << 0;
    QTest::newRow("semicolon") << QByteArray("0003:00001234;00005678") << false << 0 << 0;
    QTest::newRow("wrong separator") << QByteArray("0003-00001234-00005678") << false << 0 << 0;
}

void TestHidraw::parseHidId()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(int, vendor);
    QFETCH(int, product);

    uint16_t v = 0xAAAA;
    uint16_t p = 0xBBBB;
    QCOMPARE(platform::parseHidId(text.constData(), &v, &p), ok);
    if (ok) {
        QCOMPARE(int(v), vendor);
        QCOMPARE(int(p), product);
    } else {
        // Untouched on failure.
        QCOMPARE(int(v), 0xAAAA);
        QCOMPARE(int(p), 0xBBBB);
    }
}

void TestHidraw::parseHidIdNullOutputs()
{
    uint16_t v = 1;
    uint16_t p = 2;
    QVERIFY(!platform::parseHidId(nullptr, &v, &p));
    QVERIFY(!platform::parseHidId("0003:00001234:00005678", nullptr, &p));
    QVERIFY(!platform::parseHidId("0003:00001234:00005678", &v, nullptr));
    QCOMPARE(int(v), 1);
    QCOMPARE(int(p), 2);
}

// ---------------------------------------------------------------------------------------------

void TestHidraw::putBackReportId_data()
{
    QTest::addColumn<QByteArray>("got");     // hex, the bytes read
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QByteArray>("expected"); // hex, the first `count` bytes after the call
    QTest::addColumn<int>("count");

    QTest::newRow("nothing read") << QByteArray("") << 4 << QByteArray("00") << 1;
    QTest::newRow("one byte") << QByteArray("11") << 4 << QByteArray("0011") << 2;
    QTest::newRow("room to spare") << QByteArray("112233") << 10 << QByteArray("00112233") << 4;
    QTest::newRow("exactly fits") << QByteArray("112233") << 4 << QByteArray("00112233") << 4;
    QTest::newRow("full buffer: last byte dropped") << QByteArray("11223344") << 4 << QByteArray("00112233")
                                                    << 4;
    QTest::newRow("capacity 1") << QByteArray("11") << 1 << QByteArray("00") << 1;
    QTest::newRow("capacity 1, nothing read") << QByteArray("") << 1 << QByteArray("00") << 1;
    QTest::newRow("capacity 0") << QByteArray("") << 0 << QByteArray("") << 0;
    QTest::newRow("got above capacity") << QByteArray("1122334455") << 3 << QByteArray("001122") << 3;
    QTest::newRow("overlapping move keeps order") << QByteArray("0102030405060708") << 9
                                                  << QByteArray("000102030405060708") << 9;

    // The boards' reports: 64 bytes from hidraw into a 65-byte buffer (inputReportLength).
    QByteArray report;
    for (int i = 0; i < 64; ++i)
        report.append(char(0x80 + i));
    QTest::newRow("64 into 65") << report.toHex() << 65 << (QByteArray(1, '\0') + report).toHex() << 65;
    QTest::newRow("64 into 64") << report.toHex() << 64 << (QByteArray(1, '\0') + report.left(63)).toHex()
                                << 64;
    QTest::newRow("64 into 1000") << report.toHex() << 1000 << (QByteArray(1, '\0') + report).toHex() << 65;
}

void TestHidraw::putBackReportId()
{
    QFETCH(QByteArray, got);
    QFETCH(int, capacity);
    QFETCH(QByteArray, expected);
    QFETCH(int, count);

    // The buffer with guard bytes behind `capacity`; the bytes read fill at most `capacity`.
    const std::vector<uint8_t> in = bytes(got);
    const size_t cap = size_t(capacity);
    const size_t guard = 16;
    std::vector<uint8_t> buffer(cap + guard, 0xEE);
    for (size_t i = 0; i < in.size() && i < cap; ++i)
        buffer[i] = in[i];

    const size_t n = platform::putBackReportId(buffer.data(), in.size(), cap);
    QCOMPARE(int(n), count);
    QCOMPARE(hexOf(buffer.data(), n), expected);
    for (size_t i = cap; i < buffer.size(); ++i)
        QCOMPARE(int(buffer[i]), 0xEE);
}

void TestHidraw::putBackReportIdExactAllocation_data()
{
    putBackReportId_data();
}

void TestHidraw::putBackReportIdExactAllocation()
{
    QFETCH(QByteArray, got);
    QFETCH(int, capacity);
    QFETCH(QByteArray, expected);
    QFETCH(int, count);

    // Exactly `capacity` bytes on the heap: AddressSanitizer catches a write past it.
    const std::vector<uint8_t> in = bytes(got);
    uint8_t *buffer = capacity > 0 ? new uint8_t[size_t(capacity)] : nullptr;
    for (size_t i = 0; i < in.size() && i < size_t(capacity); ++i)
        buffer[i] = in[i];
    const size_t n = platform::putBackReportId(buffer, in.size(), size_t(capacity));
    QCOMPARE(int(n), count);
    const QByteArray result = hexOf(buffer, n);
    delete[] buffer;
    QCOMPARE(result, expected);
}

void TestHidraw::putBackReportIdNull()
{
    QCOMPARE(platform::putBackReportId(nullptr, 0, 0), size_t(0));
    QCOMPARE(platform::putBackReportId(nullptr, 5, 10), size_t(0));
}

// ---------------------------------------------------------------------------------------------

void TestHidraw::hidrawNodeNumber_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("number");

    QTest::newRow("hidraw0") << "/dev/hidraw0" << 0;
    QTest::newRow("hidraw7") << "/dev/hidraw7" << 7;
    QTest::newRow("hidraw12") << "/dev/hidraw12" << 12;
    QTest::newRow("no folder") << "hidraw3" << 3;
    QTest::newRow("9 digits") << "/dev/hidraw123456789" << 123456789;
    QTest::newRow("10 digits") << "/dev/hidraw1234567890" << -1;
    QTest::newRow("no number") << "/dev/hidraw" << -1;
    QTest::newRow("suffix") << "/dev/hidraw1a" << -1;
    QTest::newRow("sign") << "/dev/hidraw-1" << -1;
    QTest::newRow("other node") << "/dev/ttyUSB0" << -1;
    QTest::newRow("prefix in folder only") << "/dev/hidraw1/x" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestHidraw::hidrawNodeNumber()
{
    QFETCH(QString, path);
    QFETCH(int, number);
    QCOMPARE(platform::hidrawNodeNumber(path.toStdString()), number);
}

void TestHidraw::sortOrder()
{
    std::vector<HidInterfaceInfo> list = {
        {"/dev/hidraw10", 1, 1}, {"/dev/odd", 2, 2},     {"/dev/hidraw2", 3, 3},
        {"/dev/hidraw0", 4, 4},  {"/dev/another", 5, 5}, {"/dev/hidraw9", 6, 6},
    };
    platform::sortHidrawInterfaces(&list);
    QStringList paths;
    for (const HidInterfaceInfo &i : list)
        paths << QString::fromStdString(i.path);
    QCOMPARE(paths, QStringList({"/dev/hidraw0", "/dev/hidraw2", "/dev/hidraw9", "/dev/hidraw10",
                                 "/dev/another", "/dev/odd"}));
    // The ids travel with their paths.
    QCOMPARE(int(list[0].vendorId), 4);
    QCOMPARE(int(list[3].productId), 1);
    platform::sortHidrawInterfaces(nullptr); // no crash
}

void TestHidraw::constants()
{
    QCOMPARE(HidrawBackend::kInputBufferCount, 64);
    // 10 tries, 50 ms apart, within 2 s of an arrival.
    QCOMPARE(HidNodeAccess::kPermissionRetries * HidNodeAccess::kPermissionRetryMs, 500);
    QCOMPARE(HidNodeAccess::kFreshArrivalMs, 2000);
}

// What the kernel puts on the wire for an output report of 65 bytes by the Windows count (a
// board's 64-byte report behind the report-id byte).
void TestHidraw::outputOnTheWire_data()
{
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<QByteArray>("report"); // the head; the rest of the 65 bytes are 0
    QTest::addColumn<QByteArray>("handed"); // what hidraw is given, its head
    QTest::addColumn<int>("handedLength");
    QTest::addColumn<QByteArray>("wire");   // its head
    QTest::addColumn<int>("wireLength");

    // Byte 0 is 0: the report id of an unnumbered device, not sent.
    QTest::newRow("register report") << false << QByteArray("000207") << QByteArray("000207") << 65
                                     << QByteArray("0207") << 64;
    // Byte 0 is not 0: the report's first byte; the report is the first 64 bytes, not 64 + 1.
    QTest::newRow("bootloader packet") << false << QByteArray("55010001000003aabbcc")
                                       << QByteArray("0055010001000003aabbcc") << 65
                                       << QByteArray("55010001000003aabbcc") << 64;
    // A numbered device's report goes with its id, unchanged.
    QTest::newRow("numbered report") << true << QByteArray("020107c3") << QByteArray("020107c3") << 65
                                     << QByteArray("020107c3") << 65;
}

void TestHidraw::outputOnTheWire()
{
    QFETCH(bool, numbered);
    QFETCH(QByteArray, report);
    QFETCH(QByteArray, handed);
    QFETCH(int, handedLength);
    QFETCH(QByteArray, wire);
    QFETCH(int, wireLength);

    std::vector<uint8_t> full = bytes(report);
    full.resize(65, 0);
    const std::vector<uint8_t> h = platform::hidrawOutputBuffer(full.data(), full.size(), numbered);
    QCOMPARE(int(h.size()), handedLength);
    QCOMPARE(hexOf(h.data(), h.size()), handed + QByteArray(2 * handedLength - handed.size(), '0'));
    const std::vector<uint8_t> w = platform::hidrawWireBytes(h);
    QCOMPARE(int(w.size()), wireLength);
    QCOMPARE(hexOf(w.data(), w.size()), wire + QByteArray(2 * wireLength - wire.size(), '0'));

    QVERIFY(platform::hidrawOutputBuffer(nullptr, 4, false).empty());
    QVERIFY(platform::hidrawOutputBuffer(full.data(), 0, false).empty());
    QVERIFY(platform::hidrawWireBytes({}).empty());
}

// ---------------------------------------------------------------------------------------------

void TestHidraw::enumerateReturns()
{
    HidrawBackend backend;
    const std::vector<HidInterfaceInfo> list = backend.enumerate();
    int last = -1;
    for (const HidInterfaceInfo &i : list) {
        const int n = platform::hidrawNodeNumber(i.path);
        QVERIFY2(n > last, i.path.c_str());
        last = n;
    }
    // A second enumeration gives the same list.
    const std::vector<HidInterfaceInfo> again = backend.enumerate();
    QCOMPARE(again.size(), list.size());
}

void TestHidraw::openMissingDoesNotRetry()
{
    platform::ManualClock clock;
    platform::ScopedClock scoped(&clock);
    HidrawBackend backend;
    QCOMPARE(backend.open("/nonexistent"), -1);
    QCOMPARE(backend.open("/dev/hidraw-not-there-9999"), -1);
    QCOMPARE(backend.open(""), -1);
    QCOMPARE(clock.sleptUs(), int64_t(0));
}

void TestHidraw::openDeniedOnlyRetriedAfterArrival()
{
    // A node that gives EACCES: a file without permissions, opened as the user nobody when the
    // test runs as root (root passes them). The backend opens on this thread, where the file
    // user id is changed.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Others may search the folder: the refusal is the file's own.
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
    const QString file = dir.filePath("denied");
    QVERIFY(writeFile(file, "x"));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0) == 0);
    const std::string path = QFile::encodeName(file).toStdString();
    const FileAccessAsNobody nobody;
    const int probe = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    const int probeError = errno;
    if (probe >= 0)
        ::close(probe);
    if (probe >= 0 || (probeError != EACCES && probeError != EPERM)) {
        const QString why = probe >= 0 ? QStringLiteral("it opens") : QString::fromLocal8Bit(std::strerror(probeError));
        QSKIP(qPrintable(QStringLiteral("a file of mode 0 is not refused here, not even to the user nobody: ") + why));
    }

    platform::ManualClock clock;
    platform::ScopedClock scoped(&clock);
    HidrawBackend backend;
    const QRegularExpression hint(QStringLiteral("^Cannot open %1: permission denied\\. .*70-qm58x\\.rules.*README")
                                      .arg(QRegularExpression::escape(QString::fromStdString(path))));

    // A node that was there before anybody heard it arrive: at once, told once.
    QTest::ignoreMessage(QtWarningMsg, hint);
    QCOMPARE(backend.open(path), -1);
    QCOMPARE(clock.sleptUs(), int64_t(0));
    QTest::failOnWarning(hint);
    QCOMPARE(backend.open(path), -1);
    QCOMPARE(clock.sleptUs(), int64_t(0));

    // Right after its arrival: retried 10 times, 50 ms apart, on the injected clock.
    platform::noteHidNodeArrival(path);
    QVERIFY(platform::hidNodeIsFresh(path));
    QTest::ignoreMessage(QtWarningMsg, hint); // a new arrival is told again
    QCOMPARE(backend.open(path), -1);
    QCOMPARE(clock.sleptUs(), int64_t(10 * 50 * 1000));

    // Two seconds after the arrival the node is old.
    clock.advanceUs(2000 * 1000 - 500 * 1000);
    QVERIFY(!platform::hidNodeIsFresh(path));
    QCOMPARE(backend.open(path), -1);
    QCOMPARE(clock.sleptUs(), int64_t(10 * 50 * 1000));
    platform::noteHidNodeRemoval(path);
}

void TestHidraw::openIsExclusive()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("hidraw0");
    QVERIFY(writeFile(file, "abc"));
    const std::string path = QFile::encodeName(file).toStdString();

    platform::ManualClock clock;
    platform::ScopedClock scoped(&clock);
    HidrawBackend backend;
    HidrawBackend other; // another user of the same node, as another program would be

    const int h = backend.open(path);
    QVERIFY(h >= 0);
    QCOMPARE(backend.open(path), -1); // busy: held by the first handle
    QCOMPARE(other.open(path), -1);
    QCOMPARE(clock.sleptUs(), int64_t(0)); // busy is not retried

    backend.close(h);
    QCOMPARE(backend.inputBufferCount(h), 0);
    QVERIFY(!fdIsOpen(h));
    const int again = other.open(path);
    QVERIFY(again >= 0); // free again after close
    QCOMPARE(backend.open(path), -1);
    other.close(again);
}

void TestHidraw::descriptorUnreadable()
{
    // A regular file has no report descriptor: the open succeeds, the lengths are unknown, the
    // input buffer count is the hidraw ring's, and the control-pipe ioctls fail.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("node");
    QVERIFY(writeFile(file, QByteArray(70, 'x')));
    HidrawBackend backend;
    const int h = backend.open(QFile::encodeName(file).toStdString());
    QVERIFY(h >= 0);
    HidReportLengths lengths;
    lengths.input = 7;
    QVERIFY(!backend.reportLengths(h, &lengths));
    QCOMPARE(int(lengths.input), 7);
    QVERIFY(!backend.reportLengths(h, nullptr));
    QCOMPARE(backend.inputBufferCount(h), 64);

    std::vector<uint8_t> buffer(1000, 0);
    QVERIFY(!backend.setOutputReport(h, buffer.data(), buffer.size()));
    QVERIFY(!backend.getInputReport(h, buffer.data(), 65));
    // Beyond what an ioctl can carry.
    std::vector<uint8_t> huge(HidrawBackend::kMaxIoctlLength + 1, 0);
    QVERIFY(!backend.getInputReport(h, huge.data(), huge.size()));
    QVERIFY(!backend.setOutputReport(h, huge.data(), huge.size()));
    backend.close(h);
}

void TestHidraw::readPutsBackReportId()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("node");
    QVERIFY(writeFile(file, QByteArray::fromHex("112233")));
    HidrawBackend backend;
    const int h = backend.open(QFile::encodeName(file).toStdString());
    QVERIFY(h >= 0);

    // Unnumbered (no descriptor): byte 0 is the report id 0, the data follow.
    std::vector<uint8_t> buffer(8, 0xEE);
    size_t got = 0;
    QCOMPARE(backend.read(h, buffer.data(), buffer.size(), 100, &got), HidIo::Ok);
    QCOMPARE(int(got), 4);
    QCOMPARE(hexOf(buffer.data(), buffer.size()), QByteArray("00112233eeeeeeee"));
    backend.close(h);
}

void TestHidraw::readRespectsCapacity()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("node");
    QVERIFY(writeFile(file, QByteArray::fromHex("11223344")));
    HidrawBackend backend;
    const int h = backend.open(QFile::encodeName(file).toStdString());
    QVERIFY(h >= 0);

    // Exactly 3 bytes on the heap: nothing is written past them.
    uint8_t *buffer = new uint8_t[3];
    size_t got = 0;
    const HidIo r = backend.read(h, buffer, 3, 100, &got);
    const QByteArray result = hexOf(buffer, 3);
    delete[] buffer;
    QCOMPARE(r, HidIo::Ok);
    QCOMPARE(int(got), 3);
    QCOMPARE(result, QByteArray("001122"));

    // bytesRead may be left out.
    uint8_t two[2] = {0xEE, 0xEE};
    QCOMPARE(backend.read(h, two, sizeof two, 100, nullptr), HidIo::Ok);
    QCOMPARE(hexOf(two, 2), QByteArray("0044"));
    backend.close(h);
}

void TestHidraw::readAtEndIsFailed()
{
    // Read returning 0 (an end of file: hidraw never gives an empty report) is a failure.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("node");
    QVERIFY(writeFile(file, QByteArray()));
    HidrawBackend backend;
    const int h = backend.open(QFile::encodeName(file).toStdString());
    QVERIFY(h >= 0);
    uint8_t buffer[65] = {};
    size_t got = 12345;
    QCOMPARE(backend.read(h, buffer, sizeof buffer, 100, &got), HidIo::Failed);
    QCOMPARE(int(got), 12345); // written only on success
    backend.close(h);
}

// A node without a descriptor counts as unnumbered: what it is handed, and so what the kernel
// sends, is the report's exact length.
void TestHidraw::writeWholeReport_data()
{
    QTest::addColumn<QByteArray>("report"); // the head, zero padded to `length`
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("wire"); // the head of length - 1 bytes
    // Byte 0 is the report number 0 and is handed with the rest.
    QTest::newRow("short report") << QByteArray("00A1B2C3") << 4 << QByteArray("a1b2c3");
    QTest::newRow("register report") << QByteArray("000207") << 65 << QByteArray("0207");
    QTest::newRow("bootloader erase packet") << QByteArray("55030000000034120000") << 65
                                             << QByteArray("55030000000034120000");
}

void TestHidraw::writeWholeReport()
{
    QFETCH(QByteArray, report);
    QFETCH(int, length);
    QFETCH(QByteArray, wire);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("node");
    QVERIFY(writeFile(file, QByteArray()));
    HidrawBackend backend;
    const int h = backend.open(QFile::encodeName(file).toStdString());
    QVERIFY(h >= 0);
    std::vector<uint8_t> full = bytes(report);
    full.resize(size_t(length), 0);
    QCOMPARE(backend.write(h, full.data(), full.size(), 100), HidIo::Ok);
    QCOMPARE(backend.write(h, full.data(), full.size(), -1), HidIo::Ok);
    backend.close(h);
    const QByteArray written = readFile(file);
    QCOMPARE(written.size(), 2 * length);
    QCOMPARE(written.left(length), written.mid(length));
    // The node gets the report number 0, then the length - 1 report bytes: those after byte 0
    // when it is the number 0, else those from byte 0 on (a 0 put in front).
    QCOMPARE(written.left(length).toHex(), QByteArray("00") + wire + QByteArray(2 * (length - 1) - wire.size(), '0'));
    const std::vector<uint8_t> handed(written.begin(), written.begin() + length);
    const std::vector<uint8_t> onWire = platform::hidrawWireBytes(handed);
    QCOMPARE(hexOf(onWire.data(), onWire.size()), wire + QByteArray(2 * (length - 1) - wire.size(), '0'));
}

void TestHidraw::fifoTimeoutsAndTransfer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    HidrawBackend backend;
    const int h = backend.open(fifo.toStdString());
    QVERIFY(h >= 0);

    // Nothing to read: the time-out passes and nothing is consumed.
    uint8_t buffer[8] = {};
    size_t got = 99;
    QCOMPARE(backend.read(h, buffer, sizeof buffer, 20, &got), HidIo::Timeout);
    QCOMPARE(backend.read(h, buffer, sizeof buffer, 0, &got), HidIo::Timeout);
    QCOMPARE(int(got), 99);

    // What goes in comes out (as handed, report number 0 first), with the report id put back.
    const std::vector<uint8_t> out = bytes("00A1B2");
    QCOMPARE(backend.write(h, out.data(), out.size(), 20), HidIo::Ok);
    QCOMPARE(backend.read(h, buffer, sizeof buffer, -1, &got), HidIo::Ok);
    QCOMPARE(int(got), 4);
    QCOMPARE(hexOf(buffer, 4), QByteArray("0000a1b2"));
    QCOMPARE(backend.read(h, buffer, sizeof buffer, 20, &got), HidIo::Timeout);
    backend.close(h);
}

void TestHidraw::writeTimesOutWhenNotWritable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    HidrawBackend backend;
    const int h = backend.open(fifo.toStdString());
    QVERIFY(h >= 0);

    // Fill the pipe through a second, non-blocking writer until it takes no more.
    const int filler = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(filler >= 0);
    const std::vector<uint8_t> chunk(4096, 0x55);
    while (::write(filler, chunk.data(), chunk.size()) > 0) {
    }
    while (::write(filler, chunk.data(), 1) > 0) {
    }
    QCOMPARE(errno, EAGAIN);

    const std::vector<uint8_t> out = bytes("0001");
    QCOMPARE(backend.write(h, out.data(), out.size(), 20), HidIo::Timeout);
    QCOMPARE(backend.write(h, out.data(), out.size(), 0), HidIo::Timeout);
    ::close(filler);
    backend.close(h);
}

// poll(POLLOUT) is always ready on hidraw; a board that does not take its report makes the
// write itself fail once usbhid's limit passes, with ETIMEDOUT: a time-out, not a failure.
void TestHidraw::writeErrors_data()
{
    QTest::addColumn<QVector<int>>("results");
    QTest::addColumn<HidIo>("expected");
    QTest::newRow("whole report") << QVector<int>{-1} << HidIo::Ok;
    QTest::newRow("usbhid time-out") << QVector<int>{-ETIMEDOUT} << HidIo::Timeout;
    QTest::newRow("interrupted, then time-out") << QVector<int>{-EINTR, -ETIMEDOUT} << HidIo::Timeout;
    QTest::newRow("interrupted, then whole") << QVector<int>{-EINTR, -1} << HidIo::Ok;
    QTest::newRow("device gone") << QVector<int>{-ENODEV} << HidIo::Failed;
    QTest::newRow("i/o error") << QVector<int>{-EIO} << HidIo::Failed;
    QTest::newRow("board stalls the pipe") << QVector<int>{-EPIPE} << HidIo::Failed;
    QTest::newRow("short write") << QVector<int>{3} << HidIo::Failed;
}

void TestHidraw::writeErrors()
{
    QFETCH(QVector<int>, results);
    QFETCH(HidIo, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("node");
    QVERIFY(writeFile(file, QByteArray()));
    ScriptedWriteBackend backend;
    backend.results.assign(results.begin(), results.end());
    const int h = backend.open(QFile::encodeName(file).toStdString());
    QVERIFY(h >= 0);
    const std::vector<uint8_t> report = bytes("0001020304050607");
    QCOMPARE(backend.write(h, report.data(), report.size(), 1000), expected);
    QCOMPARE(backend.calls, int(results.size()));
    backend.close(h);
}

void TestHidraw::hungUpDeviceIsFailed()
{
    // The node of an open handle goes away: the handle's descriptor is swapped for the read end
    // of a pipe whose writer is gone, so poll reports POLLHUP as it does for a removed device.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("node");
    QVERIFY(writeFile(file, "abc"));
    HidrawBackend backend;
    const int h = backend.open(QFile::encodeName(file).toStdString());
    QVERIFY(h >= 0);

    int p[2];
    QVERIFY(::pipe2(p, O_CLOEXEC) == 0);
    ::close(p[1]);
    QVERIFY(::dup2(p[0], h) == h);
    ::close(p[0]);

    uint8_t buffer[65] = {};
    size_t got = 0;
    QCOMPARE(backend.read(h, buffer, sizeof buffer, 100, &got), HidIo::Failed);
    QCOMPARE(backend.read(h, buffer, sizeof buffer, -1, &got), HidIo::Failed);
    QCOMPARE(backend.write(h, buffer, sizeof buffer, 100), HidIo::Failed);
    QCOMPARE(backend.write(h, buffer, sizeof buffer, -1), HidIo::Failed);
    // Still a known handle: the failure is a failed transfer, not "not open".
    QCOMPARE(backend.inputBufferCount(h), 64);
    backend.close(h);
    QVERIFY(!fdIsOpen(h));
}

void TestHidraw::unknownHandles()
{
    HidrawBackend backend;
    // A descriptor the backend did not open: every operation fails, and close leaves it alone.
    int p[2];
    QVERIFY(::pipe2(p, O_CLOEXEC) == 0);
    uint8_t buffer[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    size_t got = 0;
    HidReportLengths lengths;
    for (int h : {p[0], p[1], -1, 100000}) {
        QCOMPARE(backend.write(h, buffer, sizeof buffer, 0), HidIo::Failed);
        QCOMPARE(backend.read(h, buffer, sizeof buffer, 0, &got), HidIo::Failed);
        QVERIFY(!backend.reportLengths(h, &lengths));
        QCOMPARE(backend.inputBufferCount(h), 0);
        QVERIFY(!backend.setOutputReport(h, buffer, sizeof buffer));
        QVERIFY(!backend.getInputReport(h, buffer, sizeof buffer));
        backend.close(h);
    }
    QVERIFY(fdIsOpen(p[0]));
    QVERIFY(fdIsOpen(p[1]));
    ::close(p[0]);
    ::close(p[1]);

    // A closed handle is forgotten.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("node");
    QVERIFY(writeFile(file, "abc"));
    const int h = backend.open(QFile::encodeName(file).toStdString());
    QVERIFY(h >= 0);
    QCOMPARE(backend.inputBufferCount(h), 64);
    backend.close(h);
    QCOMPARE(backend.inputBufferCount(h), 0);
    QCOMPARE(backend.read(h, buffer, sizeof buffer, 0, &got), HidIo::Failed);
    backend.close(h); // twice: no effect
}

void TestHidraw::badArguments()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("node");
    QVERIFY(writeFile(file, "abc"));
    HidrawBackend backend;
    const int h = backend.open(QFile::encodeName(file).toStdString());
    QVERIFY(h >= 0);
    uint8_t buffer[4] = {};
    size_t got = 0;
    QCOMPARE(backend.write(h, nullptr, 4, 0), HidIo::Failed);
    QCOMPARE(backend.write(h, buffer, 0, 0), HidIo::Failed);
    QCOMPARE(backend.read(h, nullptr, 4, 0, &got), HidIo::Failed);
    QCOMPARE(backend.read(h, buffer, 0, 0, &got), HidIo::Failed);
    QVERIFY(!backend.setOutputReport(h, nullptr, 4));
    QVERIFY(!backend.setOutputReport(h, buffer, 0));
    QVERIFY(!backend.getInputReport(h, nullptr, 4));
    QVERIFY(!backend.getInputReport(h, buffer, 0));
    // The file was not read by any of these.
    QCOMPARE(backend.read(h, buffer, sizeof buffer, 0, &got), HidIo::Ok);
    QCOMPARE(hexOf(buffer, got), QByteArray("00616263"));
    backend.close(h);
}

void TestHidraw::handleZeroIsValid()
{
    // With descriptor 0 free, the next open is given 0; it is a handle like any other.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("node");
    QVERIFY(writeFile(file, "abc"));
    // Keep whatever descriptor 0 is (if any) aside and free the number.
    const int savedStdin = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    if (savedStdin >= 0)
        ::close(0);
    const bool zeroFree = !fdIsOpen(0);

    HidrawBackend backend;
    const int h = backend.open(QFile::encodeName(file).toStdString());
    uint8_t buffer[8] = {};
    size_t got = 0;
    const int count = backend.inputBufferCount(h);
    const HidIo r = backend.read(h, buffer, sizeof buffer, 100, &got);
    backend.close(h);
    const bool closedAfter = !fdIsOpen(0);

    if (savedStdin >= 0) {
        ::dup2(savedStdin, 0);
        ::close(savedStdin);
    }
    QVERIFY(zeroFree);
    QCOMPARE(h, 0);
    QCOMPARE(count, 64);
    QCOMPARE(r, HidIo::Ok);
    QCOMPARE(hexOf(buffer, got), QByteArray("00616263"));
    QVERIFY(closedAfter);
}

QTEST_APPLESS_MAIN(TestHidraw)
#include "tst_hidraw.moc"
