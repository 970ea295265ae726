/*
 * Tests readVidPidList, which fills a DeviceList keyed by (vendor id, product id) with plugin
 * names read from usb_vid_pid_list.xml in the current folder. init moves the process into one
 * temporary folder, and cleanup deletes the file written there and goes back to the starting
 * folder, so each data row of read writes its own file (or none) and then reads it. Every row
 * starts from a list that already holds one entry, which shows whether a file is ignored or
 * replaces the list. The last two tests read the list the build puts beside the program and check
 * it against the board ids and against the hidraw lines of the udev rule.
 */
#include "devicelist.h"

#include "qm58x_config.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "VVVV:PPPP=name" per entry, in the list's order.
QStringList entriesOf(const DeviceList &list)
{
    // Keys are printed as four uppercase hex digits, zero padded, so (0x547, 1) with "A" gives
    // "0547:0001=A". The expected lists of the rows are in ascending key order, not file order,
    // because they follow the list's iteration order.
    QStringList out;
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        out << QStringLiteral("%1:%2=%3")
                   .arg(QString::number(it.key().first, 16).toUpper().rightJustified(4, QLatin1Char('0')),
                        QString::number(it.key().second, 16).toUpper().rightJustified(4, QLatin1Char('0')),
                        it.value());
    return out;
}

// The entry each row of read inserts before reading; rows whose file is missing, empty or
// malformed expect only this entry back.
const QString kept = QStringLiteral("1111:2222=old");

} // namespace

class TestDeviceList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void read_data();
    void read();
    void shippedList();
    void udevRuleGrantsShippedList();

private:
    // The working folder at init, restored in cleanup so that later tests resolve relative paths
    // as before.
    QString startFolder;
    // One temporary folder serves every row, so cleanup must delete the file or the next row would
    // read it.
    QTemporaryDir folder;
};

void TestDeviceList::init()
{
    startFolder = QDir::currentPath();
    QVERIFY(folder.isValid());
    // readVidPidList opens the file by a relative name, so the current folder decides which file
    // is read.
    QVERIFY(QDir::setCurrent(folder.path()));
}

void TestDeviceList::cleanup()
{
    // The path is absolute, so the removal still works after a test has changed the current
    // folder.
    QFile::remove(folder.filePath(QStringLiteral("usb_vid_pid_list.xml")));
    QDir::setCurrent(startFolder);
}

void TestDeviceList::read_data()
{
    // Every row starts from a list holding 1111:2222=old, so a file that is not read leaves it.
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no file") << false << QByteArray() << QStringList{kept};
    QTest::newRow("empty file") << true << QByteArray() << QStringList{kept};
    QTest::newRow("malformed") << true << QByteArray("<list><Vendor><Vid>0x10</Vid></list>") << QStringList{kept};
    // A document that parses but has no entries empties the list, so a file that is read replaces
    // the list rather than merging into it.
    QTest::newRow("document element without children") << true << QByteArray("<list/>") << QStringList();

    QTest::newRow("kit list") << true
                              << QByteArray("<?xml version=\"1.0\"?><!-- kits --><usb_vid_pid_list><Vendor>"
                                            "<Vid>0xFFF0</Vid>"
                                            "<Device><Pid>0xC446</Pid><Plugin>QM583_plugin</Plugin></Device>"
                                            "<Device><Plugin>QM581_plugin</Plugin><Pid>C441</Pid></Device>"
                                            "<Device><Pid>0xc42a</Pid><Plugin>PluginDialog</Plugin></Device>"
                                            "</Vendor></usb_vid_pid_list>")
                              << QStringList{"FFF0:C42A=PluginDialog", "FFF0:C441=QM581_plugin",
                                             "FFF0:C446=QM583_plugin"};

    // "10" and "0x10" name the same vendor, so later pairs overwrite earlier ones across groups:
    // 0010:0001 ends as C and 0010:0002 ends as D.
    QTest::newRow("later entry wins") << true
                                      << QByteArray("<l><g><Vid>10</Vid><Device><Pid>1</Pid><Plugin>A</Plugin></Device>"
                                                    "<Device><Pid>2</Pid><Plugin>B</Plugin></Device>"
                                                    "<Device><Pid>1</Pid><Plugin>C</Plugin></Device></g>"
                                                    "<g><Vid>0x10</Vid><Device><Pid>2</Pid><Plugin>D</Plugin></Device>"
                                                    "</g></l>")
                                      << QStringList{"0010:0001=C", "0010:0002=D"};

    // Ids are read as hex with or without "0x", and only the low 16 bits are kept: 10547 becomes
    // 0x0547 and 1C446 becomes 0xC446.
    QTest::newRow("hex spellings and low 16 bits")
        << true
        << QByteArray("<l><g><Vid>0x0547</Vid><Device><Pid>1</Pid><Plugin>A</Plugin></Device></g>"
                      "<g><Vid>0547</Vid><Device><Pid>2</Pid><Plugin>B</Plugin></Device></g>"
                      "<g><Vid>10547</Vid><Device><Pid>1C446</Pid><Plugin>C</Plugin></Device></g>"
                      "<g><Vid>ffff</Vid><Device><Pid>FFFF</Pid><Plugin>D</Plugin></Device></g></l>")
        << QStringList{"0547:0001=A", "0547:0002=B", "0547:C446=C", "FFFF:FFFF=D"};

    // A group's Vid only applies to the devices after it, so device 1 before it is dropped, and
    // device 3 in a group with no Vid is dropped too.
    QTest::newRow("devices before the group's Vid")
        << true
        << QByteArray("<l><g><Device><Pid>1</Pid><Plugin>A</Plugin></Device><Vid>20</Vid>"
                      "<Device><Pid>2</Pid><Plugin>B</Plugin></Device></g>"
                      // the vendor id of an earlier group does not carry over
                      "<g><Device><Pid>3</Pid><Plugin>C</Plugin></Device></g></l>")
        << QStringList{"0020:0002=B"};

    // After "zz", devices 2 and 3 are dropped even though a valid Vid 31 follows within the same
    // group; the next group starts fresh with Vid 32.
    QTest::newRow("bad Vid drops the rest of its group")
        << true
        << QByteArray("<l><g><Vid>30</Vid><Device><Pid>1</Pid><Plugin>A</Plugin></Device><Vid>zz</Vid>"
                      "<Device><Pid>2</Pid><Plugin>B</Plugin></Device><Vid>31</Vid>"
                      "<Device><Pid>3</Pid><Plugin>C</Plugin></Device></g>"
                      "<g><Vid>32</Vid><Device><Pid>4</Pid><Plugin>D</Plugin></Device></g></l>")
        << QStringList{"0030:0001=A", "0032:0004=D"};

    // The last Plugin text carries over to later devices: P, read from a device whose Pid is bad,
    // names device 2, which has no Plugin. Q names device 3 the same way. Device 4 is dropped
    // because its second, bad Pid overrides the first one.
    QTest::newRow("bad or missing Pid drops the device, its Plugin still counts")
        << true
        << QByteArray("<l><g><Vid>40</Vid><Device><Plugin>P</Plugin><Pid>xyz</Pid></Device>"
                      "<Device><Pid>2</Pid></Device>"
                      "<Device><Plugin>Q</Plugin></Device>"
                      "<Device><Pid>3</Pid></Device>"
                      "<Device><Pid>4</Pid><Plugin>R</Plugin><Pid>0xg</Pid></Device></g></l>")
        << QStringList{"0040:0002=P", "0040:0003=Q"};

    // With no Plugin read so far, a device gets an empty name.
    QTest::newRow("no Plugin before the first device")
        << true << QByteArray("<l><g><Vid>50</Vid><Device><Pid>1</Pid></Device></g></l>") << QStringList{"0050:0001="};

    // Element names match only in their exact case. Lowercase vid leaves the first group without a
    // vendor, DEVICE is skipped, lowercase pid leaves device 3 without a Pid but its Plugin C
    // still counts, and PLUGIN D is ignored, so device 4 is named C.
    QTest::newRow("element names in another case")
        << true
        << QByteArray("<l><g><vid>60</vid><Device><Pid>1</Pid><Plugin>A</Plugin></Device></g>"
                      "<g><Vid>70</Vid><DEVICE><Pid>2</Pid><Plugin>B</Plugin></DEVICE>"
                      "<Device><pid>3</pid><Plugin>C</Plugin></Device>"
                      "<Device><Pid>4</Pid><PLUGIN>D</PLUGIN></Device></g></l>")
        << QStringList{"0070:0004=C"};

    // An older list written in the local 8-bit encoding without a declaration ("é" as 0xe9), and
    // the same name in a list that declares its encoding.
    QTest::newRow("undeclared Latin-1")
        << true << QByteArray("<l><g><Vid>90</Vid><Device><Pid>1</Pid><Plugin>Caf\xe9</Plugin></Device></g></l>")
        << QStringList{QString::fromUtf8("0090:0001=Caf\u00e9")};
    // The same name is expected whether the bytes are undeclared Latin-1 or declared UTF-8.
    QTest::newRow("declared UTF-8")
        << true
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><l><g><Vid>90</Vid><Device><Pid>1</Pid>"
                      "<Plugin>Caf\xc3\xa9</Plugin></Device></g></l>")
        << QStringList{QString::fromUtf8("0090:0001=Caf\u00e9")};

    // Text, comments and unknown elements are skipped at every level.
    QTest::newRow("other nodes ignored")
        << true
        << QByteArray("<l>text<g>more<!-- c --><Other/><Vid>80</Vid><Device>x<Note/><Pid>1</Pid><Plugin>A</Plugin>"
                      "</Device></g><!-- c --></l>")
        << QStringList{"0080:0001=A"};
}

void TestDeviceList::read()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, expected);

    // The QFile goes out of scope at the end of this block, which closes the file and flushes it
    // before readVidPidList opens it.
    if (present) {
        QFile file(QStringLiteral("usb_vid_pid_list.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }
    DeviceList list;
    list.insert(qMakePair(quint16(0x1111), quint16(0x2222)), QStringLiteral("old"));
    readVidPidList(list);
    QCOMPARE(entriesOf(list), expected);
}

void TestDeviceList::shippedList()
{
    // The list the build writes beside the program carries the build's vendor id.
    QVERIFY(QDir::setCurrent(QStringLiteral(QM58X_TEST_PROGRAM_FOLDER)));
    DeviceList list;
    readVidPidList(list);
    // The vendor id comes from the build configuration; the product ids and plugin names are
    // fixed.
    const quint16 vendor = QM58X_BOARD_VENDOR_ID;
    DeviceList expected;
    expected.insert(qMakePair(vendor, quint16(0xC446)), QStringLiteral("QM583_plugin"));
    expected.insert(qMakePair(vendor, quint16(0xC441)), QStringLiteral("QM581_plugin"));
    expected.insert(qMakePair(vendor, quint16(0xC42A)), QStringLiteral("QM582_plugin"));
    QCOMPARE(list, expected);
}

void TestDeviceList::udevRuleGrantsShippedList()
{
    // The udev rule gives the user exactly the boards the program looks for, and their bootloader.
    QVERIFY(QDir::setCurrent(QStringLiteral(QM58X_TEST_PROGRAM_FOLDER)));
    DeviceList list;
    readVidPidList(list);
    QVERIFY(!list.isEmpty());
    // Lowercase hex, zero padded to four digits, as the rule's pattern requires, so both sides can
    // be compared as plain strings.
    const auto pair = [](quint16 vendor, quint16 product) {
        return QStringLiteral("%1:%2").arg(vendor, 4, 16, QLatin1Char('0')).arg(product, 4, 16, QLatin1Char('0'));
    };
    QStringList expected;
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        expected << pair(it.key().first, it.key().second);
    // Product 0000 under the board vendor has to be granted as well, although the list does not
    // contain it.
    expected << pair(QM58X_BOARD_VENDOR_ID, 0);
    expected.sort();

    QFile rule(QStringLiteral(QM58X_TEST_UDEV_RULE));
    QVERIFY2(rule.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(rule.fileName()));
    const QRegularExpression hidraw(QStringLiteral(
        R"re(^SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess"$)re"));
    QStringList granted;
    const QStringList lines = QString::fromUtf8(rule.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Comment lines and lines that do not mention hidraw are skipped; any other hidraw line
        // must match the exact format, or the test fails on that line.
        if (line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1String("hidraw")))
            continue;
        const QRegularExpressionMatch m = hidraw.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        // The captured digits are parsed and printed again with the same formatter as the expected
        // side.
        granted << pair(m.captured(1).toUShort(nullptr, 16), m.captured(2).toUShort(nullptr, 16));
    }
    // Both sides are sorted, so line order in the rule does not matter, but a duplicate or missing
    // line still fails the comparison.
    granted.sort();
    QCOMPARE(granted, expected);
}

QTEST_GUILESS_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
