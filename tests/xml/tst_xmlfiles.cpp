/*
 * Tests the XML helpers from xmlfiles.h: how raw file bytes are classified for decoding, whether
 * parseXmlDocument reads them into a QDomDocument, and where a QString first holds a character XML
 * cannot carry. Data rows are built with QStringEncoder, so every combination of encoding, byte
 * order mark and declaration carries the same text. The last test checks the character rule
 * against parseXmlDocument itself, over the code point ranges where the rule changes.
 */
#include "xmlfiles.h"

#include <QDomDocument>
#include <QStringEncoder>
#include <QtTest>

namespace {

// Writes a byte order mark only when bom is set, so rows can vary the mark and the encoding
// separately.
QByteArray encoded(QStringConverter::Encoding encoding, const QString &text, bool bom)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder(text);
}

// µ, ä and ß have different Latin-1 and UTF-8 bytes, so decoding with the wrong encoding changes
// the parsed text and the text comparison fails.
const QString Text = QStringLiteral("1 \u00b5s \u00e4\u00df");

} // namespace

class TestXmlFiles : public QObject
{
    Q_OBJECT

private slots:
    // Each file holds <r><n>Text</n></r>, encoded as it says.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("decoding");
        QTest::addColumn<bool>("parses");

        const QString doc = QStringLiteral("<r><n>") + Text + QStringLiteral("</n></r>");
        // Only UTF-16 rows carry this declaration; the mark-only and unmarked rows leave it out,
        // so the bytes alone must give the encoding.
        const QString declared = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + doc;
        // As the rows show, unmarked, undeclared bytes are expected as FromBytes when they are
        // valid UTF-8, and as Latin1 when the same text is in Latin-1 bytes.
        const int bytes = int(XmlDecoding::FromBytes);
        QTest::newRow("UTF-16 LE with mark") << encoded(QStringConverter::Utf16LE, declared, true) << bytes << true;
        QTest::newRow("UTF-16 BE with mark") << encoded(QStringConverter::Utf16BE, declared, true) << bytes << true;
        QTest::newRow("UTF-16 LE, mark only") << encoded(QStringConverter::Utf16LE, doc, true) << bytes << true;
        QTest::newRow("UTF-16 LE without mark") << encoded(QStringConverter::Utf16LE, doc, false) << bytes << true;
        QTest::newRow("UTF-32 LE with mark") << encoded(QStringConverter::Utf32LE, doc, true) << bytes << true;
        QTest::newRow("UTF-8 with mark") << encoded(QStringConverter::Utf8, doc, true) << bytes << true;
        QTest::newRow("UTF-8") << doc.toUtf8() << bytes << true;
        QTest::newRow("UTF-8 declared")
            << ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doc).toUtf8() << bytes << true;
        QTest::newRow("Latin-1 declared")
            << ("<?xml version='1.0' encoding = 'ISO-8859-1' ?>" + doc).toLatin1() << bytes << true;
        QTest::newRow("Latin-1 undeclared") << doc.toLatin1() << int(XmlDecoding::Latin1) << true;
        QTest::newRow("Latin-1, declaration without encoding")
            << ("<?xml version=\"1.0\"?>\n" + doc).toLatin1() << int(XmlDecoding::Latin1) << true;
        // A file that names its encoding is held to it.
        QTest::newRow("declared UTF-8, Latin-1 bytes")
            << ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + doc).toLatin1() << bytes << false;
        // A processing instruction named like the declaration is no declaration.
        QTest::newRow("xml-stylesheet, Latin-1")
            << ("<?xml-stylesheet encoding=\"UTF-8\"?>" + doc).toLatin1() << int(XmlDecoding::Latin1) << true;
    }
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, decoding);
        QFETCH(bool, parses);
        // The classification is checked on its own, before parsing and whatever the parse outcome.
        QCOMPARE(int(xmlDecodingOf(bytes)), decoding);
        QDomDocument doc;
        QString message;
        // Line and column start at 0, so the failure branch's check that both are at least 1
        // proves the parser set them.
        int line = 0;
        int column = 0;
        QCOMPARE(parseXmlDocument(bytes, &doc, &message, &line, &column), parses);
        if (parses) {
            QCOMPARE(doc.documentElement().firstChildElement(QStringLiteral("n")).text(), Text);
        } else {
            QVERIFY(!message.isEmpty());
            QVERIFY(line >= 1 && column >= 1);
            // A failed parse must also leave no document element behind.
            QVERIFY(doc.documentElement().isNull());
        }
    }

    // A declared single-byte encoding other than Latin-1 is decoded as declared.
    void otherDeclaredEncoding()
    {
        QDomDocument doc;
        // Byte 0x80 is the euro sign in windows-1252 but a control character in Latin-1, so
        // getting U+20AC shows the declared encoding was used.
        QVERIFY(parseXmlDocument("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80</r>", &doc));
        QCOMPARE(doc.documentElement().text(), QStringLiteral("\u20ac"));
    }

    void charactersXmlCannotCarry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        // An index of -1 means nothing was found, and the name for it is then expected to be
        // empty.
        QTest::newRow("plain") << QStringLiteral("VTXWriteByte(0x10,0x3);") << -1 << QString();
        QTest::newRow("empty") << QString() << -1 << QString();
        QTest::newRow("tab, line feed, carriage return") << QStringLiteral("a\tb\nc\rd") << -1 << QString();
        QTest::newRow("markup and non-ASCII") << QStringLiteral("<&]]>\u00b5\u20ac\ufffd") << -1 << QString();
        QTest::newRow("pair beyond the BMP") << QStringLiteral("x\U0001F600y") << -1 << QString();
        QTest::newRow("ESC") << QStringLiteral("0x3\x1b") << 3 << "U+001B";
        QTest::newRow("U+0001") << QStringLiteral("\x01") << 0 << "U+0001";
        QTest::newRow("form feed") << QStringLiteral("a\fb") << 1 << "U+000C";
        QTest::newRow("vertical tab") << QStringLiteral("a\vb") << 1 << "U+000B";
        QTest::newRow("NUL") << QString(QChar(0)) << 0 << "U+0000";
        QTest::newRow("U+001F") << QStringLiteral("ab\x1f") << 2 << "U+001F";
        QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) << 0 << "U+FFFE";
        QTest::newRow("U+FFFF") << QStringLiteral("a") + QChar(0xFFFF) << 1 << "U+FFFF";
        // An unpaired surrogate is reported at its own position and named by its own code unit,
        // while a valid pair passes, as the row beyond the BMP shows.
        QTest::newRow("lone high surrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << 1
                                             << "U+D800";
        QTest::newRow("high surrogate at the end") << QStringLiteral("ab") + QChar(0xDBFF) << 2 << "U+DBFF";
        QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) << 0 << "U+DC00";
        // Indexes count UTF-16 units: U+1F600 takes units 0 and 1, so U+0002 is at 2, and only the
        // first offending character is reported.
        QTest::newRow("the first of two") << QStringLiteral("\U0001F600\x02\x03") << 2 << "U+0002";
    }
    void charactersXmlCannotCarry()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(int(firstCharacterXmlCannotCarry(text)), index);
        QCOMPARE(xmlCharacterName(text, index), name);
    }

    // What the rule lets through, the reader takes back, raw or as a character reference; what
    // it stops, the reader takes in neither form. Around every boundary of the rule.
    void ruleAgreesWithTheReader()
    {
        // Covers the C0 controls and Latin-1, the surrogate block with a margin on each side, and
        // the top of the BMP up to U+FFFE and U+FFFF.
        QList<uint> characters;
        for (uint c = 0; c < 0x100; ++c)
            characters << c;
        for (uint c = 0xD7F0; c < 0xE010; ++c)
            characters << c;
        for (uint c = 0xFFF0; c <= 0xFFFF; ++c)
            characters << c;
        for (const uint c : std::as_const(characters)) {
            // Each value is one code unit on its own, so every surrogate here is unpaired.
            const QString text = QString(QChar(char16_t(c)));
            QDomDocument doc;
            const bool raw = parseXmlDocument("<r>" + text.toUtf8() + "x</r>", &doc) &&
                             doc.documentElement().text() == text + QLatin1Char('x');
            // The reference is in lowercase hex, for example c = 0x1b gives &#x1b;, and it must
            // come back as exactly the same text.
            const bool asReference = parseXmlDocument("<r>&#x" + QByteArray::number(c, 16) + ";x</r>", &doc) &&
                                     doc.documentElement().text() == text + QLatin1Char('x');
            // The rule accepts a character exactly when the reader takes it in either form; the
            // hex value labels any failing case.
            QVERIFY2((firstCharacterXmlCannotCarry(text) < 0) == (raw || asReference),
                     qPrintable(QString::number(c, 16)));
        }
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestXmlFiles)
#include "tst_xmlfiles.moc"
