/*
 * Tests RegisterDescription, which loads a register-map XML file and offers its rows as
 * RegisterInfo records, lookups by address text, control data for sub-registers and a read-out
 * list. Each case writes a fixture into a temporary directory that initTestCase makes current,
 * then loads it by a relative name from ".". Loading errors arrive as thrown QString messages and
 * are compared word for word. The static address parsers are checked on their own. The last case
 * times row access with thread CPU time at 1,000 and 16,000 rows, so a lookup that scans the rows
 * fails it.
 */
#include "registerdescription.h"
#include "testsupport.h"

#include <QStringEncoder>
#include <QtTest>

#include <time.h>

#include <algorithm>
#include <limits>

using testsupport::writeFile;

namespace {

// A register element with the given attributes and inner XML, in a one-row description.
QByteArray oneRegister(const QByteArray &attributes, const QByteArray &inner)
{
    // The register element's name does not matter to the loader: other fixtures use "r" and give
    // the same rows.
    return "<map><regs><reg " + attributes + ">" + inner + "</reg></regs></map>";
}

QString notFoundText(const QString &name)
{
    // Compared exactly in loadingErrors, so any change to the loader's wording must be made here
    // too. The name appears as passed, not as a full path, unlike the parse-error message.
    return QStringLiteral("The file ") + name +
           QStringLiteral(" could not be found. This file is needed to describe the register map of your chip. "
                          "Without this file the Register Map feature can not be used. Please contact your "
                          "contact at vantorix for advice.");
}

// CPU time of the calling thread.
qint64 threadCpuNs()
{
    timespec t{};
    // This clock counts only CPU time used by this thread, so time spent waiting or in other
    // processes is left out.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Joins seconds and nanoseconds into one count; for example, 2 s and 500 ns give 2000000500.
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

class TestRegisterDescription : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Restored in cleanupTestCase so that the process leaves with the working directory it started
    // in.
    QString previousDir;

    // Each call overwrites the previous case's fixture.xml. The "." directory resolves to dir
    // because initTestCase made it current.
    RegisterDescription load(const QByteArray &xml)
    {
        // QVERIFY returns from the enclosing function when it fails, which a function returning
        // RegisterDescription cannot do. The void lambda gives it somewhere to return to: the
        // failure is recorded and loading still goes ahead.
        [&] { QVERIFY(writeFile(dir.path(), QStringLiteral("fixture.xml"), xml)); }();
        return RegisterDescription(QStringLiteral("."), QStringLiteral("fixture.xml"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        previousDir = QDir::currentPath();
        // Every load below passes "." as its directory and depends on this. The parse-error
        // message contains the absolute path through QDir::currentPath().
        QVERIFY(QDir::setCurrent(dir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(previousDir); }

    void loadingErrors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "nothere.xml" << QByteArray() << notFoundText(QStringLiteral("nothere.xml"));
        // An empty name falls back to register_map.xml. That file does not exist at this point, so
        // the message names the default file rather than the empty string.
        QTest::newRow("empty name, default missing")
            << "" << QByteArray() << notFoundText(QStringLiteral("register_map.xml"));
        // The parse-error message uses the absolute path, made from the current directory and the
        // name, and ends with "!".
        QTest::newRow("not well-formed") << "broken.xml" << QByteArray("<map><regs></map>")
                                         << QStringLiteral("XML parse error in file: ") + QDir::currentPath() +
                                                QStringLiteral("/broken.xml!");
    }
    void loadingErrors()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        // Rows without content write no file, so the loader reaches its not-found branch.
        // broken.xml stays in dir after its row has run.
        if (!content.isEmpty())
            QVERIFY(writeFile(dir.path(), name, content));
        QString thrown;
        // If construction throws nothing, thrown stays empty and the comparison below fails
        // against the expected message.
        try {
            RegisterDescription d(QStringLiteral("."), name);
        } catch (const QString &text) {
            thrown = text;
        }
        QCOMPARE(thrown, message);
    }

    void emptyNameLoadsDefaultFile()
    {
        QVERIFY(writeFile(dir.path(), QStringLiteral("register_map.xml"),
                          "<map><regs><r address=\"1\"/><r address=\"2\"/></regs></map>"));
        // A null QString selects the default file just as "" does.
        RegisterDescription d(QStringLiteral("."), QString());
        QCOMPARE(d.registerCount(), 2);
        // Removed so that the default file cannot satisfy a later load given an empty name.
        QVERIFY(QFile::remove(dir.path() + QStringLiteral("/register_map.xml")));
    }

    // The encoding comes from the file's bytes; older files without a declaration were written
    // in the local 8-bit encoding.
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The text is built as a QString, and the encoders below turn it into real UTF-16 bytes
        // with a byte-order mark, so the declaration matches the bytes. fromLatin1 turns byte 0xb5
        // into U+00B5.
        const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") +
                            QString::fromLatin1(oneRegister("address=\"3\"", "<name>1 \xb5s</name>"));
        QStringEncoder le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QStringEncoder be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
        QTest::newRow("UTF-16 LE with mark") << QByteArray(le(xml));
        QTest::newRow("UTF-16 BE with mark") << QByteArray(be(xml));
        // The UTF-8 mark is followed by the micro sign as its two-byte UTF-8 sequence C2 B5. There
        // is no declaration, so the mark alone has to select UTF-8.
        QTest::newRow("UTF-8 with mark")
            << "\xef\xbb\xbf" + oneRegister("address=\"3\"", "<name>1 \xc2\xb5s</name>");
        QTest::newRow("Latin-1 declared") << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" +
                                                 oneRegister("address=\"3\"", "<name>1 \xb5s</name>");
        // There is no mark and no declaration. The expected name shows the single byte 0xb5 read
        // as U+00B5.
        QTest::newRow("Latin-1 undeclared") << oneRegister("address=\"3\"", "<name>1 \xb5s</name>");
    }
    void encodings()
    {
        QFETCH(QByteArray, bytes);
        const RegisterDescription d = load(bytes);
        QCOMPARE(d.registerCount(), 1);
        // Every row must decode to the same name, so a wrongly detected encoding shows up as a
        // different name or as zero registers.
        QCOMPARE(d.registerInfo(0).name, QStringLiteral("1 \u00b5s"));
        QCOMPARE(d.rowOf(QStringLiteral("3")), 0);
    }

    void editValue_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<bool>("enabled");
        // Only "1" turns the value dialog on; "0" and a missing attribute both give false.
        QTest::newRow("1") << QByteArray("<x editvalue=\"1\">") << true;
        QTest::newRow("0") << QByteArray("<x editvalue=\"0\">") << false;
        QTest::newRow("absent") << QByteArray("<x>") << false;
    }
    void editValue()
    {
        QFETCH(QByteArray, root);
        QFETCH(bool, enabled);
        // The fixture's root is "x" and its only child is "c": the flag is read from whatever
        // element is the root.
        QCOMPARE(load(root + "<c/></x>").editValueEnabled(), enabled);
    }

    void addressTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("sub");
        // The text before the dash is the register number and the text after it is the
        // sub-address; without a dash the sub-address is 0.
        QTest::newRow("sub-register") << "16-2" << 16 << 2;
        QTest::newRow("plain") << "16" << 16 << 0;
        QTest::newRow("no digits") << "abc" << 0 << 0;
        QTest::newRow("empty") << "" << 0 << 0;
        // With a second dash, the part after the first dash is no number, so the sub-address falls
        // to 0 while 16 is still read.
        QTest::newRow("second dash") << "16-2-3" << 16 << 0;
        // The register number is not cut to 8 bits: 300 comes back as 300.
        QTest::newRow("beyond 8 bits") << "300-4" << 300 << 4;
        // A value that does not fit in 16 bits reads as 0 instead of being truncated.
        QTest::newRow("beyond 16 bits") << "70000" << 0 << 0;
    }
    void addressTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(int, sub);
        // The casts compare the results as plain ints, whatever type the parsers return.
        QCOMPARE(int(RegisterDescription::registerNumber(text)), number);
        QCOMPARE(int(RegisterDescription::subAddress(text)), sub);
    }

    void rows()
    {
        // Address "5" appears twice, in rows 0 and 2, and "016" has a leading zero, to test which
        // row a lookup picks and how it compares.
        const RegisterDescription d =
            load("<map><regs><r address=\"5\"><name>first</name></r><r address=\"016\"/>"
                 "<r address=\"5\"><name>second</name></r></regs></map>");
        QCOMPARE(d.registerCount(), 3);
        // rowOf returns the first row holding the address, so the later duplicate in row 2 is
        // never found by address.
        QCOMPARE(d.rowOf(QStringLiteral("5")), 0);
        QCOMPARE(d.registerInfo(d.rowOf(QStringLiteral("5"))).name, QStringLiteral("first"));
        QCOMPARE(d.registerInfo(2).name, QStringLiteral("second"));
        QCOMPARE(d.rowOf(QStringLiteral("16")), -1); // exact comparison only
        QCOMPARE(d.rowOf(QStringLiteral("016")), 1);
        QVERIFY(!d.hasAddress(QStringLiteral("7")));
        // An empty text matches no row.
        QVERIFY(!d.hasAddress(QString()));
        // A row past the end yields a default record with an empty address instead of failing.
        QVERIFY(d.registerInfo(3).address.isEmpty()); // beyond the rows

        // A root with no container gives zero rows rather than an error.
        QCOMPARE(load("<map/>").registerCount(), 0);
    }

    // Only the container's elements are registers: comments, processing instructions and text
    // between them, or between the bits, make no row and no bit.
    void nodesBetweenRegisters()
    {
        const RegisterDescription d =
            load("<map><regs>\n<!-- first the plain registers -->\n"
                 "<r address=\"5\"><name>five</name><bits><!-- bit 7 first --><b no=\"7\" ro=\"1\"/>"
                 "<?note x?><b no=\"6\" notused=\"1\"/></bits></r>\n"
                 "<?generator regtool?>stray text<!-- sub-registers -->"
                 "<r address=\"16-1\"><control><ctrlregister>15</ctrlregister><ctrlbits>0-1</ctrlbits></control></r>"
                 "<!-- end --></regs></map>");
        // The comments, processing instructions and stray text between the registers add no rows.
        QCOMPARE(d.registerCount(), 2);
        const RegisterInfo five = d.registerInfo(0);
        QCOMPARE(five.name, QStringLiteral("five"));
        // Both bit entries are read even though a comment comes before the first and a processing
        // instruction sits between them.
        QVERIFY(five.bitAt(7)->readOnly);
        QVERIFY(!five.bitAt(6)->used);
        // Bit 0 has no entry, so it keeps the default: writable and in use.
        QVERIFY(!five.bitAt(0)->readOnly && five.bitAt(0)->used);
        QCOMPARE(d.registerInfo(1).address, QStringLiteral("16-1"));
        // The control child gives row 1 its control data.
        QVERIFY(d.controlInfo(1));
        QCOMPARE(d.rowOf(QStringLiteral("16-1")), 1);
        QVERIFY(!d.hasAddress(QString()));
        const ReadoutList list = d.readoutList();
        // Both rows are read out; the sub-register appears under its register number, 16.
        QCOMPARE(list.size(), 2);
        QCOMPARE(int(list[0].address), 5);
        QCOMPARE(int(list[1].address), 16);
    }

    void registerFields()
    {
        const RegisterDescription d = load(oneRegister(
            "address=\"7\" block=\"3\"", "<tooltip>reg tip</tooltip><name>Reg</name><name>not this</name>"));
        const RegisterInfo info = d.registerInfo(0);
        QCOMPARE(info.address, QStringLiteral("7"));
        QCOMPARE(info.name, QStringLiteral("Reg"));
        QCOMPARE(info.tooltip, QStringLiteral("reg tip"));
        // The block attribute becomes the record's block number.
        QCOMPARE(int(info.block), 3);
        QVERIFY(!info.control);
        // bits always holds eight entries, even when the register has no bits element.
        QCOMPARE(info.bits.size(), 8);
        // bitAt returns nullptr for positions outside 0..7 instead of indexing out of range.
        QVERIFY(info.bitAt(8) == nullptr);
        QVERIFY(info.bitAt(-1) == nullptr);
    }

    // Read-only state of each bit position, bit 7 first, for a register with the given "ro" and bits.
    void readOnlyInheritance_data()
    {
        QTest::addColumn<QByteArray>("registerRo");
        QTest::addColumn<QByteArray>("bits");
        QTest::addColumn<QString>("readOnly"); // "1" read-only, "0" writable, bit 7 first
        QTest::addColumn<bool>("allReadOnly");
        QTest::newRow("no bits, writable") << QByteArray() << QByteArray() << "00000000" << false;
        QTest::newRow("no bits, ro=1") << QByteArray("ro=\"1\"") << QByteArray() << "11111111" << true;
        // Only ro="1" marks a register read-only; any other value, such as "2", leaves it
        // writable.
        QTest::newRow("ro=2 is writable") << QByteArray("ro=\"2\"") << QByteArray() << "00000000" << false;
        QTest::newRow("entry inherits ro=1")
            << QByteArray("ro=\"1\"") << QByteArray("<b no=\"3\"/><b no=\"4\" ro=\"\"/>") << "11111111" << true;
        QTest::newRow("entry ro=0 in ro=1 register")
            << QByteArray("ro=\"1\"") << QByteArray("<b no=\"0\" ro=\"0\"/>") << "11111110" << false;
        QTest::newRow("entry ro=yes is writable")
            << QByteArray("ro=\"1\"") << QByteArray("<b no=\"7\" ro=\"yes\"/>") << "01111111" << false;
        QTest::newRow("entry ro=1 in writable register")
            << QByteArray() << QByteArray("<b no=\"6\" ro=\"1\"/>") << "01000000" << false;
        QTest::newRow("later entry replaces earlier")
            << QByteArray() << QByteArray("<b no=\"1\" ro=\"1\"/><b no=\"1\" ro=\"0\"/>") << "00000000" << false;
        // Positions 8 and -1 are dropped. A no that is not a number falls to bit 0, which is why
        // bit 0 alone ends up read-only.
        QTest::newRow("outside 0..7 ignored")
            << QByteArray() << QByteArray("<b no=\"8\" ro=\"1\"/><b no=\"-1\" ro=\"1\"/><b no=\"x\" ro=\"1\"/>")
            << "00000001" << false; // "x" reads as bit 0
        QTest::newRow("comment inside bits ignored")
            << QByteArray("ro=\"1\"") << QByteArray("<!-- no bit --><b no=\"2\" ro=\"0\"/>") << "11111011" << false;
    }
    void readOnlyInheritance()
    {
        QFETCH(QByteArray, registerRo);
        QFETCH(QByteArray, bits);
        QFETCH(QString, readOnly);
        QFETCH(bool, allReadOnly);
        // Without bit entries there is no bits element at all, so the register's ro alone decides.
        const QByteArray inner = bits.isEmpty() ? QByteArray() : "<bits>" + bits + "</bits>";
        // registerRo is placed after the address. When it is empty, the trailing blank inside the
        // tag is harmless.
        const RegisterInfo info = load(oneRegister("address=\"1\" " + registerRo, inner)).registerInfo(0);
        QString got;
        for (int p = 7; p >= 0; --p) {
            // bitAt(p) must report number p, so bits is indexed by position and not by the order
            // of the entries in the file.
            QCOMPARE(int(info.bitAt(p)->number), p);
            got += info.bitAt(p)->readOnly ? QLatin1Char('1') : QLatin1Char('0');
        }
        QCOMPARE(got, readOnly);
        // allReadOnly is true only when all eight bits are read-only: "11111110" gives false.
        QCOMPARE(info.allReadOnly, allReadOnly);
    }

    void bitEntries()
    {
        // "bits" is found anywhere below the register; entries keep their tooltip and use.
        const RegisterInfo info =
            load(oneRegister("address=\"2\"", "<group><bits><b no=\"5\" notused=\"1\"/>"
                                              "<b no=\"4\" notused=\"0\"><tooltip>four</tooltip></b></bits></group>"))
                .registerInfo(0);
        QVERIFY(!info.bitAt(5)->used);
        QVERIFY(info.bitAt(4)->used);
        QCOMPARE(info.bitAt(4)->tooltip, QStringLiteral("four"));
        // A bit without an entry is in use and has no tooltip.
        QVERIFY(info.bitAt(3)->used);
        QVERIFY(info.bitAt(3)->tooltip.isEmpty());
    }

    void ctrlbits_data()
    {
        QTest::addColumn<QByteArray>("control"); // inner XML of the register
        QTest::addColumn<bool>("present");
        QTest::addColumn<QList<qint16>>("controlBits");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("controlRegister");
        using L = QList<qint16>;
        // "0-2" covers bits 0, 1 and 2, so the mask is 0b111 = 0x07.
        QTest::newRow("0-2") << QByteArray("<control><ctrlregister>15</ctrlregister><ctrlbits>0-2</ctrlbits></control>")
                             << true << L{0, 1, 2} << 0x07 << 15;
        // A colon works as a separator too. 4:5 gives 0x10 | 0x20 = 0x30, and a missing
        // ctrlregister reads as 0.
        QTest::newRow("any middle") << QByteArray("<control><ctrlbits>4:5</ctrlbits></control>") << true << L{4, 5}
                                    << 0x30 << 0;
        // A reversed range keeps the control but gives it no bits and a mask of 0.
        QTest::newRow("2:0 reversed") << QByteArray("<control><ctrlbits>2:0</ctrlbits></control>") << true << L{}
                                      << 0 << 0;
        // The list keeps 8 and 9, but the mask holds only bit 7, 0x80, because it covers just one
        // byte.
        QTest::newRow("7-9 kept to 8 bits") << QByteArray("<control><ctrlbits>7-9</ctrlbits></control>") << true
                                            << L{7, 8, 9} << 0x80 << 0;
        QTest::newRow("no ctrlbits") << QByteArray("<control><ctrlregister>9</ctrlregister></control>") << true
                                     << L{} << 0 << 9;
        // An upper end of 10 removes the whole control, while 9 is accepted in the row above.
        QTest::newRow("0-10") << QByteArray("<control><ctrlbits>0-10</ctrlbits></control>") << false << L{} << 0 << 0;
        // A trailing blank in ctrlbits also removes the whole control.
        QTest::newRow("trailing blank") << QByteArray("<control><ctrlbits>0-2 </ctrlbits></control>") << false
                                        << L{} << 0 << 0;
        QTest::newRow("no control") << QByteArray("<name>n</name>") << false << L{} << 0 << 0;
        // control must be a direct child of the register, unlike bits, which is found at any
        // depth.
        QTest::newRow("control not a child") << QByteArray("<x><control><ctrlbits>0-2</ctrlbits></control></x>")
                                             << false << L{} << 0 << 0;
    }
    void ctrlbits()
    {
        QFETCH(QByteArray, control);
        QFETCH(bool, present);
        QFETCH(QList<qint16>, controlBits);
        QFETCH(int, mask);
        QFETCH(int, controlRegister);
        // The address has the sub-register form, so the control data belongs to row 0.
        const RegisterDescription d = load(oneRegister("address=\"16-2\"", control));
        const std::optional<ControlInfo> c = d.controlInfo(0);
        QCOMPARE(c.has_value(), present);
        // registerInfo(0).control and controlInfo(0) must agree on whether there is a control.
        QCOMPARE(d.registerInfo(0).control.has_value(), present);
        if (!present)
            return;
        QCOMPARE(c->controlBits, controlBits);
        QCOMPARE(int(c->controlMask()), mask);
        QCOMPARE(int(c->controlRegister), controlRegister);
    }

    void readoutList()
    {
        const RegisterDescription d =
            load("<map><regs>"
                 "<r address=\"0\" block=\"2\"/>"
                 "<r address=\"1\" interrupt=\"1\"/>"
                 "<r address=\"2\" wo=\"1\"/>"
                 "<r address=\"3\" interrupt=\"0\" wo=\"0\"/>"
                 "<r address=\"16-1\"><control><ctrlregister>15</ctrlregister><ctrlbits>0-1</ctrlbits></control></r>"
                 "<r address=\"16-2\"><control><ctrlregister>15</ctrlregister><ctrlbits>0-1</ctrlbits></control></r>"
                 "<r address=\"20-1\"/>"
                 "</regs></map>");
        const ReadoutList list = d.readoutList();
        // The interrupt row 1 and the write-only row 2 are left out, while interrupt="0" and
        // wo="0" keep row 3. That leaves five of the seven rows.
        QCOMPARE(list.size(), 5);
        QCOMPARE(int(list[0].address), 0);
        QCOMPARE(int(list[0].block), 2);
        QVERIFY(!list[0].isSub);
        // A plain register has isSub false and sub-address 0xFF.
        QCOMPARE(int(list[0].subAddress), 0xFF);
        QVERIFY(!list[0].control);
        QCOMPARE(int(list[1].address), 3);
        // 16-1 and 16-2 become entries 2 and 3, with sub-addresses 1 and 2, that is, i - 1.
        for (int i : {2, 3}) {
            QCOMPARE(int(list[i].address), 16);
            QVERIFY(list[i].isSub);
            QCOMPARE(int(list[i].subAddress), i - 1);
            QVERIFY(list[i].control);
            QCOMPARE(int(list[i].control->controlRegister), 15);
            QCOMPARE(int(list[i].control->controlMask()), 0x03);
        }
        // 20-1 is still read out as a sub-register even though it has no control.
        QCOMPARE(int(list[4].address), 20);
        QVERIFY(list[4].isSub);
        QVERIFY(!list[4].control);
    }

    // What the table and the map ask of each row (its record, its address looked up, the row
    // count) takes about the same time in a description of 16,000 rows as in one of 1,000: laying
    // out or reading out a description stays in proportion to its size.
    void rowAccessDoesNotGrowWithTheDescription()
    {
        // The thread's CPU time in nanoseconds, which other work on a busy machine does not add
        // to, and enough accesses that the small run takes milliseconds, so the clock's grain
        // does not decide the ratio; the best of five drops runs that lost their caches.
        auto accessNs = [&](int rows) {
            // Row n gets address n and name Rn, so the address text of each row is unique.
            QByteArray xml = "<map><regs>\n";
            for (int n = 0; n < rows; ++n)
                xml += "<r address=\"" + QByteArray::number(n) + "\"><name>R" + QByteArray::number(n) + "</name></r>\n";
            const RegisterDescription d = load(xml + "</regs></map>\n");
            // QCOMPARE returns void when it fails, which a lambda returning qint64 cannot do, so
            // it runs inside a void lambda of its own.
            [&] { QCOMPARE(d.registerCount(), rows); }();
            constexpr int Samples = 2000;
            qint64 best = std::numeric_limits<qint64>::max();
            for (int run = 0; run < 5; ++run) {
                const qint64 start = threadCpuNs();
                for (int k = 0; k < Samples; ++k) {
                    // Spreads the samples evenly over the table; for example, with 16,000 rows, k
                    // = 1000 gives row 8000.
                    const int row = int(qint64(k) * rows / Samples);
                    const RegisterInfo info = d.registerInfo(row);
                    // The round trip from row to address and back checks that the lookup is
                    // correct. The -1 result makes the positive-time check below fail.
                    if (d.rowOf(info.address) != row || d.registerCount() != rows)
                        return qint64(-1);
                }
                // Keeping the fastest of the five runs leaves out runs slowed by cold caches or
                // interruptions.
                best = std::min(best, threadCpuNs() - start);
            }
            return best;
        };
        const qint64 small = accessNs(1000);
        const qint64 large = accessNs(16000);
        // Also catches a reading of zero, which would make the ratio meaningless.
        QVERIFY(small > 0 && large > 0);
        // Sixteen times the rows: about sixteen times as long when each access walks the rows.
        QVERIFY2(large < 6 * small, qPrintable(QStringLiteral("1,000 rows: %1 us, 16,000 rows: %2 us")
                                                   .arg(small / 1000)
                                                   .arg(large / 1000)));
    }
};

// Runs without a GUI application object, since this test builds no widgets.
QTEST_GUILESS_MAIN(TestRegisterDescription)
#include "tst_registerdescription.moc"
