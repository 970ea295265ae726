// Tests of the HID report descriptor parser: Windows report lengths (largest report of a kind
// plus the report-id byte), report numbering, Push/Pop, long items and malformed input.

#include "hid/hidreportdescriptor.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QtTest>

#include <cstdint>
#include <vector>

using platform::HidDescriptorInfo;
using platform::parseHidReportDescriptor;

namespace {

// A heap copy of exactly the descriptor's bytes, so that AddressSanitizer sees any read past its
// end (a QByteArray has a terminator behind its data).
std::vector<uint8_t> bytes(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

HidDescriptorInfo parse(const std::vector<uint8_t> &d)
{
    // An empty vector may have a null data(); the parser takes that as empty.
    return parseHidReportDescriptor(d.data(), d.size());
}

// Typical vendor-defined device: 64-byte input and output reports, no report ids.
const char kVendor64[] = "0600FF" // Usage Page (Vendor 0xFF00)
                         "0901"   // Usage (1)
                         "A101"   // Collection (Application)
                         "1500"   //   Logical Minimum (0)
                         "26FF00" //   Logical Maximum (255)
                         "7508"   //   Report Size (8)
                         "9540"   //   Report Count (64)
                         "0901"   //   Usage (1)
                         "8102"   //   Input (Data, Var, Abs)
                         "9540"   //   Report Count (64)
                         "0901"   //   Usage (1)
                         "9102"   //   Output (Data, Var, Abs)
                         "C0";    // End Collection

} // namespace

class TestHidReportDescriptor : public QObject
{
    Q_OBJECT

private slots:
    void lengths_data();
    void lengths();
    void emptyAndNull();
    void everyPrefixOfARealDescriptor();
    void absurdValuesSaturate();
    void deepPushNesting();
    void randomInputNeverReadsPastTheEnd();
};

void TestHidReportDescriptor::lengths_data()
{
    QTest::addColumn<QByteArray>("descriptor"); // hex
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("feature");
    QTest::addColumn<bool>("numbered");

    QTest::newRow("empty") << QByteArray("") << 0 << 0 << 0 << false;
    QTest::newRow("vendor 64 in / 64 out, unnumbered") << QByteArray(kVendor64) << 65 << 65 << 0 << false;
    QTest::newRow("collections and usages only") << QByteArray("0600FF0901A101A10209020A0300C0C0") << 0 << 0 << 0
                                                 << false;
    // Numbered: id 1 has 16 bytes of input, id 2 has 32; the largest plus the id byte.
    QTest::newRow("numbered, two inputs of different sizes")
        << QByteArray("0600FF0901A101" "8501" "7508" "9510" "8102" "8502" "9520" "8102" "C0") << 33 << 0 << 0
        << true;
    QTest::newRow("numbered, larger report first")
        << QByteArray("8501" "7508" "9520" "8102" "8502" "9510" "8102") << 33 << 0 << 0 << true;
    // A report's items add up, also when other reports come between them.
    QTest::newRow("numbered, report split by another")
        << QByteArray("7508" "8501" "9508" "8102" "8502" "9504" "8102" "8501" "9508" "8102") << 17 << 0 << 0
        << true;
    QTest::newRow("numbered, input and output")
        << QByteArray("7508" "8501" "953F" "8102" "8502" "953F" "9102" "9501" "9102") << 64 << 65 << 0 << true;
    QTest::newRow("numbered with one report id") << QByteArray("8503" "7508" "9540" "8102") << 65 << 0 << 0
                                                  << true;
    QTest::newRow("report id 0 and above 255 still numbered")
        << QByteArray("8500" "7508" "9502" "8102" "860001" "9504" "8102") << 5 << 0 << 0 << true;
    QTest::newRow("feature only") << QByteArray("0600FF0901A101" "7508" "953F" "0901" "B102" "C0") << 0 << 0
                                  << 64 << false;
    QTest::newRow("feature, numbered") << QByteArray("8505" "7508" "9507" "B102") << 0 << 0 << 8 << true;
    // Bits are rounded up to whole bytes per report, not per item.
    QTest::newRow("bits rounded up per report")
        << QByteArray("7501" "9503" "8102" "7505" "9501" "8103" "7501" "9501" "8102") << 3 << 0 << 0 << false;
    QTest::newRow("3 bits") << QByteArray("7501" "9503" "8102") << 2 << 0 << 0 << false;
    QTest::newRow("two-byte main item") << QByteArray("7508" "9504" "820201") << 5 << 0 << 0 << false;
    QTest::newRow("four-byte size and count")
        << QByteArray("7708000000" "9740000000" "8102") << 65 << 0 << 0 << false;
    QTest::newRow("two-byte count") << QByteArray("7508" "960001" "8102") << 257 << 0 << 0 << false;
    QTest::newRow("zero-byte item sets 0") << QByteArray("7508" "9504" "94" "8102") << 0 << 0 << 0 << false;
    QTest::newRow("size 0: no report") << QByteArray("7500" "9540" "8102") << 0 << 0 << 0 << false;
    QTest::newRow("local and reserved items ignored")
        << QByteArray("7508" "9504" "0901" "1901" "2904" "7C" "8102") << 5 << 0 << 0 << false;

    // Push saves size 8, count 4, id 1; the pushed items go to report 2 with size 16, count 8
    // (16 bytes); after Pop, report 1 gets 4 bytes. Without the Pop restoring the id and the
    // sizes, report 2 would have 16 + 16 = 32 bytes.
    QTest::newRow("push/pop restores size, count and id")
        << QByteArray("7508" "9504" "8501" "A4" "8502" "7510" "9508" "8102" "B4" "8102") << 17 << 0 << 0
        << true;
    QTest::newRow("push/pop unnumbered")
        << QByteArray("7508" "9504" "A4" "7510" "9508" "8102" "B4" "8102") << 21 << 0 << 0 << false;
    QTest::newRow("nested push/pop")
        << QByteArray("7508" "9501" "A4" "9502" "A4" "9504" "B4" "B4" "8102") << 2 << 0 << 0 << false;
    QTest::newRow("pop without push ignored") << QByteArray("B4" "7508" "9504" "B4" "8102") << 5 << 0 << 0
                                              << false;
    QTest::newRow("push without pop") << QByteArray("7508" "9504" "A4" "9508" "8102") << 9 << 0 << 0 << false;

    // Long item: prefix FE, data size, tag, data. Its data look like items that would add
    // 16 bytes of input if they were parsed.
    QTest::newRow("long item skipped")
        << QByteArray("FE0600" "7508" "9510" "8102" "7508" "9504" "8102") << 5 << 0 << 0 << false;
    QTest::newRow("long item, no data") << QByteArray("FE0000" "7508" "9504" "8102") << 5 << 0 << 0 << false;
    QTest::newRow("long item, 255 data bytes")
        << (QByteArray("FEFF00") + QByteArray(255, 'A').replace('A', "81")) + "7508" "9504" "8102" << 5 << 0 << 0
        << false;

    // Truncated items stop the walk; what came before counts.
    QTest::newRow("truncated one-byte item") << QByteArray(kVendor64) + "95" << 65 << 65 << 0 << false;
    QTest::newRow("truncated four-byte item") << QByteArray(kVendor64) + "27FFFF" << 65 << 65 << 0 << false;
    QTest::newRow("truncated main item") << QByteArray("7508" "9504" "8202") << 0 << 0 << 0 << false;
    QTest::newRow("truncated long item, no size") << QByteArray("7508" "9504" "8102" "FE") << 5 << 0 << 0
                                                  << false;
    QTest::newRow("truncated long item, no tag") << QByteArray("7508" "9504" "8102" "FE01") << 5 << 0 << 0
                                                 << false;
    QTest::newRow("truncated long item data") << QByteArray("7508" "9504" "8102" "FE1000" "0102") << 5 << 0 << 0
                                              << false;
    QTest::newRow("truncated report id") << QByteArray("7508" "9504" "8102" "85") << 5 << 0 << 0 << false;
}

void TestHidReportDescriptor::lengths()
{
    QFETCH(QByteArray, descriptor);
    QFETCH(int, input);
    QFETCH(int, output);
    QFETCH(int, feature);
    QFETCH(bool, numbered);

    const HidDescriptorInfo info = parse(bytes(descriptor));
    QCOMPARE(int(info.lengths.input), input);
    QCOMPARE(int(info.lengths.output), output);
    QCOMPARE(int(info.lengths.feature), feature);
    QCOMPARE(info.numbered, numbered);
}

void TestHidReportDescriptor::emptyAndNull()
{
    const HidDescriptorInfo none = parseHidReportDescriptor(nullptr, 0);
    QCOMPARE(int(none.lengths.input), 0);
    QCOMPARE(int(none.lengths.output), 0);
    QCOMPARE(int(none.lengths.feature), 0);
    QVERIFY(!none.numbered);

    // A null pointer with a size is taken as empty, never read.
    const HidDescriptorInfo nullWithSize = parseHidReportDescriptor(nullptr, 100);
    QCOMPARE(int(nullWithSize.lengths.input), 0);
    QVERIFY(!nullWithSize.numbered);

    // A size of 0 reads nothing of a valid buffer.
    const std::vector<uint8_t> d = bytes(kVendor64);
    const HidDescriptorInfo zero = parseHidReportDescriptor(d.data(), 0);
    QCOMPARE(int(zero.lengths.input), 0);
    QCOMPARE(int(zero.lengths.output), 0);
}

void TestHidReportDescriptor::everyPrefixOfARealDescriptor()
{
    // Each prefix in its own exact-size allocation: AddressSanitizer catches any over-read. The
    // lengths can only grow as the prefix grows.
    const std::vector<uint8_t> full = bytes(QByteArray(kVendor64) + "FE0300010203" "8503" "B102");
    int lastInput = 0;
    int lastOutput = 0;
    for (size_t n = 0; n <= full.size(); ++n) {
        const std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        const HidDescriptorInfo info = parse(prefix);
        QVERIFY(info.lengths.input >= lastInput);
        QVERIFY(info.lengths.output >= lastOutput);
        lastInput = info.lengths.input;
        lastOutput = info.lengths.output;
    }
    const HidDescriptorInfo info = parse(full);
    QCOMPARE(int(info.lengths.input), 65);
    QCOMPARE(int(info.lengths.output), 65);
    QCOMPARE(int(info.lengths.feature), 65); // report 3: 64 bytes of feature
    QVERIFY(info.numbered);
}

void TestHidReportDescriptor::absurdValuesSaturate()
{
    // Size and count of 2^32 - 1 each: the product and the sums overflow 32 bits (and the sums
    // 64 bits); the lengths saturate at 65535.
    const std::vector<uint8_t> d = bytes("77FFFFFFFF" "97FFFFFFFF" "8102" "8102" "8102" "8102" "9102" "B102");
    const HidDescriptorInfo info = parse(d);
    QCOMPARE(int(info.lengths.input), 65535);
    QCOMPARE(int(info.lengths.output), 65535);
    QCOMPARE(int(info.lengths.feature), 65535);

    // The boundary: 65534 bytes + 1 fits exactly; 65535 bytes saturates.
    QCOMPARE(int(parse(bytes("7508" "96FEFF" "8102")).lengths.input), 65535);
    QCOMPARE(int(parse(bytes("7508" "96FDFF" "8102")).lengths.input), 65534);
    QCOMPARE(int(parse(bytes("7508" "96FFFF" "8102")).lengths.input), 65535);
    QCOMPARE(int(parse(bytes("7508" "9701000100" "8102")).lengths.input), 65535);
}

void TestHidReportDescriptor::deepPushNesting()
{
    // Far more Pushes than the kept depth, then as many Pops: no crash, balanced, and the state
    // pushed first is restored by the last Pop.
    QByteArray hex("7508" "9504");
    for (int i = 0; i < 1000; ++i)
        hex += "A4";
    hex += "9510";
    for (int i = 0; i < 1000; ++i)
        hex += "B4";
    hex += "8102";
    const HidDescriptorInfo info = parse(bytes(hex));
    QCOMPARE(int(info.lengths.input), 5);
}

void TestHidReportDescriptor::randomInputNeverReadsPastTheEnd()
{
    // Random descriptors in exact-size allocations: AddressSanitizer and UBSan watch the parser.
    QRandomGenerator random(0x58C0FFEEu);
    for (int round = 0; round < 3000; ++round) {
        const size_t size = random.bounded(64u);
        std::vector<uint8_t> d(size);
        for (uint8_t &b : d)
            b = static_cast<uint8_t>(random.bounded(256u));
        // Bias towards the interesting prefixes.
        if (size > 0 && random.bounded(4u) == 0)
            d[0] = 0xFE;
        const HidDescriptorInfo info = parse(d);
        Q_UNUSED(info);
    }
}

QTEST_APPLESS_MAIN(TestHidReportDescriptor)
#include "tst_hidreportdescriptor.moc"
