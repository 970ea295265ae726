/*
 * Checks VTXTraceSerializer's three file forms for a table of Command, Register, Mask, Value,
 * Status and Comment cells. They are the LogFile XML of saveLog and loadLog, the VTXWriteByte
 * script of exportScript and importScript, and the semicolon text of saveText and loadText. Saved
 * files are compared with fixtures under TRACE_FIXTURES, and loads append after the rows already
 * in the table. errorString is checked after refusals and after successes. One serializer and one
 * temporary folder serve every test function in turn, so each test names its own files.
 */
#include "../filesizelimit.h"
#include "vtxtraceserializer.h"

#include <QDir>
#include <QFile>
#include <QStandardItem>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

typedef QList<QStringList> Rows;

const Rows twoRows{
    {"Write", "0x12", "0xFF", "0x3c", "OK", "Write Register 0x12"},
    {"Delay", "", "", "100", "", "Delay Execution by x ms"},
};

void addRow(QStandardItemModel &model, const QStringList &cells)
{
    QList<QStandardItem *> items;
    for (const QString &text : cells)
        items << new QStandardItem(text);
    model.appendRow(items);
}

void fill(QStandardItemModel &model, const Rows &rows)
{
    for (const QStringList &row : rows)
        addRow(model, row);
}

// The cells a row has; a missing cell is left out, not read as empty.
QStringList cellsOf(const QStandardItemModel &model, int row)
{
    QStringList cells;
    for (int c = 0; c < model.columnCount(); ++c) {
        if (const QStandardItem *item = model.item(row, c))
            cells << item->text();
    }
    return cells;
}

// Rows of unequal length stay unequal, so a short loaded row does not match a padded expectation.
Rows rowsOf(const QStandardItemModel &model)
{
    Rows rows;
    for (int r = 0; r < model.rowCount(); ++r)
        rows << cellsOf(model, r);
    return rows;
}

// A missing file reads as the text <missing>. Two missing files then still compare equal, but a
// missing file never equals real content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// QVERIFY and QCOMPARE return only from this helper on failure; the test is marked failed, but the
// calling function goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Joins the folder named by TRACE_FIXTURES with a fixture file name.
QString fixture(const char *name)
{
    return QStringLiteral(TRACE_FIXTURES "/") + QLatin1String(name);
}

} // namespace

// dir lives as long as the test object, so files written by one function are still there in the
// next unless they are overwritten or removed.
class TestVTXTraceSerializer : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Shared by all functions; errorString always reflects the latest call, which is why its
    // emptiness is checked after successes.
    VTXTraceSerializer serializer;

    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void logGolden_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("golden");
        QTest::newRow("empty") << Rows() << fixture("empty.xml");
        QTest::newRow("two rows") << twoRows << fixture("two_rows.xml");
    }
    void logGolden()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, golden);
        QStandardItemModel model;
        fill(model, rows);
        QVERIFY(serializer.saveLog(path("golden.xml"), &model));
        // The comparison is byte for byte, so the fixture fixes the indentation, line ends and
        // header exactly.
        QCOMPARE(readAll(path("golden.xml")), readAll(golden));
    }

    // Markup characters, quotes, non-ASCII and empty cells come back as they were; loaded rows
    // come after the rows already there, and every loaded cell is editable.
    void logRoundTrip()
    {
        // Row 0 holds markup and comment- and CDATA-like text, row 1 only empty cells, and row 2 a
        // spelled-out entity that must stay literal.
        const Rows rows{
            {"Write", "0x1<2", "a&b", "\"q\" 'x'", "", "µ <!-- --> ]]>"},
            {"", "", "", "", "", ""},
            {"Read", "  lead", "&amp;", "0x3", "Read Error", "tab\there"},
            // Blanks alone, which the document reader drops as white space between elements.
            {" ", "\t", "\n", "\u00a0", "  \u3000 ", "a\r\nb\r"},
        };
        QStandardItemModel model;
        fill(model, rows);
        // Made read-only before saving: the file does not carry editability, so the cell loads
        // back editable.
        model.item(0, 0)->setEditable(false);
        QVERIFY(serializer.saveLog(path("trip.xml"), &model));
        QVERIFY(readAll(path("trip.xml")).contains("\xc2\xb5")); // UTF-8

        QStandardItemModel loaded;
        addRow(loaded, {"kept"});
        QVERIFY(serializer.loadLog(path("trip.xml"), &loaded));
        // The kept row stays first and the loaded rows follow unchanged, including the row of
        // blanks.
        QCOMPARE(rowsOf(loaded), Rows{{"kept"}} + rows);
        for (int r = 1; r < loaded.rowCount(); ++r) {
            for (int c = 0; c < 6; ++c)
                QVERIFY(loaded.item(r, c)->isEditable());
        }
    }

    void loadLogTolerance_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Rows>("rows");

        // Doctype and root shared by most cases; each case adds its rows and the closing tag.
        const QByteArray head = "<!DOCTYPE LogFile>\n<LogFile Version=\"1.0.1\">\n";
        // At root level every child node makes a row, so even a lone comment gives one empty row.
        QTest::newRow("comment node") << head + "<!-- a comment -->\n</LogFile>\n" << true << Rows{{}};
        // Cells are taken by position, not by tag name, so a seventh element becomes a seventh
        // cell.
        QTest::newRow("seven elements")
            << head + "<LOG><Command>Write</Command><Register>1</Register><Mask>2</Mask><Value>3</Value>"
                      "<Status>4</Status><Comment>5</Comment><Extra>6</Extra></LOG></LogFile>"
            << true << Rows{{"Write", "1", "2", "3", "4", "5", "6"}};
        // An empty Mask element is an empty cell; missing elements leave the row shorter.
        QTest::newRow("three elements") << head + "<LOG><Command>Read</Command><Register>5</Register><Mask/></LOG>"
                                                  "</LogFile>"
                                        << true << Rows{{"Read", "5", ""}};
        // Any root and row tag names load. Inside a row only elements become cells, and text and
        // comments are skipped; the empty X at root level still makes an empty row.
        QTest::newRow("foreign tags by position")
            << QByteArray("<Other><Row><B>b</B>text<A>a</A><!-- c --></Row><X/></Other>") << true
            << Rows{{"b", "a"}, {}};
        // An element's text includes the text of its children, so W and rite join into Write.
        QTest::newRow("nested text") << head + "<LOG><Command>W<i>rite</i></Command></LOG></LogFile>" << true
                                     << Rows{{"Write"}};
        // A parse error returns false and adds nothing to the table.
        QTest::newRow("malformed") << head + "<LOG><Command>Write</LOG></LogFile>" << false << Rows();
        QTest::newRow("not xml") << QByteArray("VTXWriteByte(1,2);\n") << false << Rows();
        QTest::newRow("empty file") << QByteArray() << false << Rows();
        // Without a declaration, a byte that is not valid UTF-8 is read as Latin-1 and gives the
        // same µs as the UTF-8 case.
        QTest::newRow("latin-1") << head + "<LOG><Comment>\xb5s</Comment></LOG></LogFile>" << true
                                 << Rows{{"µs"}};
        QTest::newRow("utf-8") << head + "<LOG><Comment>\xc2\xb5s</Comment></LOG></LogFile>" << true
                               << Rows{{"µs"}};
        // What the document reader makes of the less usual nodes.
        QTest::newRow("cdata cell") << head + "<LOG><Command><![CDATA[a<b]]></Command><Mask>1</Mask></LOG></LogFile>"
                                    << true << Rows{{"a<b", "1"}};
        // Blanks alone inside an element load as an empty cell.
        QTest::newRow("white-space cell") << head + "<LOG><Command>  </Command><Register>1</Register></LOG></LogFile>"
                                          << true << Rows{{"", "1"}};
        // Like a comment, a processing instruction or a stray text among the rows makes an empty
        // row of its own.
        QTest::newRow("instruction among rows")
            << head + "<?pi data?><LOG><Command>Write</Command></LOG></LogFile>" << true << Rows{{}, {"Write"}};
        QTest::newRow("text among rows") << head + "stray<LOG><Command>Write</Command></LOG></LogFile>" << true
                                         << Rows{{}, {"Write"}};
        // Entities declared in the internal doctype subset are expanded into the cell text.
        QTest::newRow("entity of the doctype")
            << QByteArray("<!DOCTYPE LogFile [<!ENTITY e \"val\">]>\n<LogFile><LOG><Command>a&e;</Command>"
                          "</LOG></LogFile>")
            << true << Rows{{"aval"}};
        // A doctype inside a cell is a parse error, and it refuses the whole file.
        QTest::newRow("doctype in a cell")
            << head + "<LOG><Command><!DOCTYPE LogFile>Write</Command></LOG></LogFile>" << false << Rows();
        QTest::newRow("two doctypes") << "<!DOCTYPE LogFile>\n" + head + "<LOG><Command>Write</Command></LOG></LogFile>"
                                      << false << Rows();
        // An entity with no declaration is an error; it is not kept as text.
        QTest::newRow("undeclared entity") << head + "<LOG><Command>&e;</Command></LOG></LogFile>" << false
                                           << Rows();
    }
    void loadLogTolerance()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(Rows, rows);
        writeAll(path("tolerance.xml"), content);

        QStandardItemModel model;
        addRow(model, {"kept"});
        QCOMPARE(serializer.loadLog(path("tolerance.xml"), &model), ok);
        // Whether the load succeeds or not, the kept row stays, and any loaded rows follow it.
        QCOMPARE(rowsOf(model), Rows{{"kept"}} + rows);
    }

    // The encoding comes from the file's bytes: its byte-order mark, else its declaration, else
    // UTF-8, and Latin-1 for older files that declare nothing and are not UTF-8.
    void logEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString doc = QStringLiteral("<!DOCTYPE LogFile>\n<LogFile Version=\"1.0.1\">\n    <LOG>\n"
                                           "        <Command>Write</Command>\n        <Comment>1 µs</Comment>\n"
                                           "    </LOG>\n</LogFile>\n");
        // The UTF-16 cases carry both a byte-order mark and a matching declaration.
        const QString declared = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") + doc;
        QStringEncoder le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QStringEncoder be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
        QTest::newRow("UTF-16 LE with mark") << QByteArray(le(declared));
        QTest::newRow("UTF-16 BE with mark") << QByteArray(be(declared));
        QTest::newRow("UTF-8 with mark") << "\xef\xbb\xbf" + doc.toUtf8();
        QTest::newRow("Latin-1 declared")
            << ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + doc).toLatin1();
        // With no declaration and µ as a single byte, this case exercises the fallback to Latin-1.
        QTest::newRow("Latin-1 undeclared") << doc.toLatin1();
    }
    void logEncodings()
    {
        QFETCH(QByteArray, bytes);
        writeAll(path("encoded.xml"), bytes);
        QStandardItemModel model;
        QVERIFY2(serializer.loadLog(path("encoded.xml"), &model), qPrintable(serializer.errorString()));
        // Cells go by position, so the Comment element lands in the second cell.
        QCOMPARE(rowsOf(model), Rows({{"Write", "1 µs"}}));
    }

    // Texts that XML 1.0 cannot carry are refused before the file is touched, with the row (from
    // 1) and the column of the first such cell.
    void unholdableCellsAreRefused_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Row and column here count from 0. The message counts rows from 1 and names the column by
        // its header, so row 1 and column 3 become Row 2 and Value.
        QTest::newRow("ESC in a value") << 1 << 3 << "0x3\x1b" << "Row 2, column Value holds the character U+001B";
        QTest::newRow("U+0001 in a command") << 0 << 0 << "\x01" << "Row 1, column Command holds the character U+0001";
        QTest::newRow("form feed in a comment") << 2 << 5 << "page\fbreak"
                                                << "Row 3, column Comment holds the character U+000C";
        QTest::newRow("NUL in a status") << 1 << 4 << QString(QChar(0))
                                         << "Row 2, column Status holds the character U+0000";
        // An unpaired high surrogate is refused even when an ordinary character follows it.
        QTest::newRow("lone surrogate") << 0 << 1 << QString(QChar(0xD83D)) + "x"
                                        << "Row 1, column Register holds the character U+D83D";
        QTest::newRow("U+FFFF") << 0 << 2 << QString(QChar(0xFFFF)) << "Row 1, column Mask holds the character U+FFFF";
        // Blanks alone together with a carriage return are refused as a whole cell, with their own
        // message rather than a character.
        QTest::newRow("blanks with a carriage return")
            << 2 << 3 << " \r " << "Row 3, column Value holds only blanks and a carriage return";
    }
    void unholdableCellsAreRefused()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QStandardItemModel model;
        // Three rows, so that each row index up to 2 in the data has a cell to replace.
        fill(model, {twoRows[0], twoRows[1], twoRows[0]});
        model.item(row, column)->setText(text);
        // An existing file whose bytes must survive the refused save.
        const QByteArray old = "<!DOCTYPE LogFile>\n<LogFile Version=\"1.0.1\"/>\n";
        writeAll(path("refused.xml"), old);

        QVERIFY(!serializer.saveLog(path("refused.xml"), &model));
        QVERIFY2(serializer.errorString().startsWith(message), qPrintable(serializer.errorString()));
        // logFileCannotHold returns, from the model alone, the same text that saveLog reported.
        QCOMPARE(VTXTraceSerializer::logFileCannotHold(&model), serializer.errorString());
        QCOMPARE(readAll(path("refused.xml")), old);
        // A refused save to a new name must not create the file.
        QVERIFY(!serializer.saveLog(path("new.xml"), &model));
        QVERIFY(!QFile::exists(path("new.xml")));
        // The script and the semicolon text are plain text: no such limit.
        QVERIFY(serializer.exportScript(path("refused.txt"), &model));
        // The successful export clears the error left by the refused save.
        QVERIFY(serializer.errorString().isEmpty());
    }

    // The script line of a write with an escape in its value, imported, is refused by Save
    // instead of being written into a file that loads no rows.
    void importedEscapeIsRefused()
    {
        // The escape byte sits inside the value text, which the import copies as it is.
        writeAll(path("escape.txt"), "VTXWriteByte(0x10,0x3\x1b);\n");
        QStandardItemModel model;
        QVERIFY(serializer.importScript(path("escape.txt"), &model));
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(!serializer.saveLog(path("escape.xml"), &model));
        QVERIFY(serializer.errorString().startsWith("Row 1, column Value holds the character U+001B"));
        QVERIFY(!QFile::exists(path("escape.xml")));
    }

    // Every program of six text cells either saves and loads back equal, or is refused with the
    // message, and only when one of its cells holds what a LogFile cannot.
    void roundTripOrRefusal()
    {
        // Texts a LogFile can carry: markup, entity- and CDATA-like text, line ends, and a
        // character outside the basic plane.
        const QList<QString> pieces{"Write", "0x1f", " ", "\t", "\n", "\r", "\r\n", "<", "&", ">", "]]>", "]]",
                                    "&amp;", "\"", "'", "µ", "\u00a0", "\u3000", "\u20ac", "\U0001F600",
                                    "<!-- c -->", "<![CDATA[x]]>"};
        // Control characters, a noncharacter and lone surrogates, none of which a LogFile can
        // hold.
        const QList<QString> uncarried{"\x1b", "\x01", "\f", "\v", QString(QChar(0)), QString(QChar(0xFFFE)),
                                       QString(QChar(0xD800)), QString(QChar(0xDC00))};
        // A fixed seed makes the 400 programs the same on every run.
        QRandomGenerator random(23);
        int refused = 0;
        int saved = 0;
        for (int program = 0; program < 400; ++program) {
            Rows rows;
            bool holdable = true;
            const int count = random.bounded(1, 4);
            for (int r = 0; r < count; ++r) {
                QStringList cells;
                for (int c = 0; c < 6; ++c) {
                    QString text;
                    bool carried = true;
                    for (int n = random.bounded(0, 4); n > 0; --n) {
                        // About 4 pieces in 100 are uncarried, enough for many programs to save
                        // and many to be refused.
                        if (random.bounded(100) < 4) {
                            text += uncarried.at(random.bounded(int(uncarried.size())));
                            carried = false;
                        } else {
                            text += pieces.at(random.bounded(int(pieces.size())));
                        }
                    }
                    // trimmed removes all white space, so an empty result means blanks alone; with
                    // a carriage return such a cell is refused too.
                    const bool blankWithReturn = !text.trimmed().size() && text.contains(u'\r');
                    holdable = holdable && carried && !blankWithReturn;
                    cells << text;
                }
                rows << cells;
            }
            QStandardItemModel model;
            fill(model, rows);
            const QString file = path("random.xml");
            // Removed first, so the existence check below sees only what this save left.
            QFile::remove(file);
            if (serializer.saveLog(file, &model)) {
                ++saved;
                QVERIFY(holdable);
                QStandardItemModel loaded;
                QVERIFY2(serializer.loadLog(file, &loaded), qPrintable(serializer.errorString()));
                QCOMPARE(rowsOf(loaded), rows);
            } else {
                ++refused;
                QVERIFY(!holdable);
                // Programs have 1 to 3 rows, so the row number in the message is a single digit
                // from 1 to 3.
                QVERIFY(serializer.errorString().contains(QRegularExpression("^Row [1-3], column [A-Za-z]+ holds ")));
                QVERIFY(!QFile::exists(file));
            }
        }
        // Both outcomes must occur often, or the loop would prove little about either.
        QVERIFY(saved > 50 && refused > 50);
    }

    void loadErrorsSayWhy()
    {
        writeAll(path("broken.xml"), "<LogFile>\n  <LOG><Command>Write</LOG>\n</LogFile>\n");
        QStandardItemModel model;
        QVERIFY(!serializer.loadLog(path("broken.xml"), &model));
        QVERIFY2(serializer.errorString().contains("line 2, column"), qPrintable(serializer.errorString()));
        QVERIFY(!serializer.loadLog(path("missing.xml"), &model));
        // A missing file also fails with a message.
        QVERIFY(!serializer.errorString().isEmpty());
        // Neither failed load adds rows.
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(serializer.loadLog(fixture("two_rows.xml"), &model));
        // A later success clears the message.
        QVERIFY(serializer.errorString().isEmpty());
    }

    void missingFiles()
    {
        QStandardItemModel model;
        addRow(model, {"kept"});
        const QString missing = path("missing.txt");
        QVERIFY(!serializer.loadLog(missing, &model));
        QVERIFY(!serializer.importScript(missing, &model));
        QVERIFY(!serializer.loadText(missing, &model));
        // Failed loads of every form leave the table as it was.
        QCOMPARE(rowsOf(model), Rows{{"kept"}});

        // No table or no file name: nothing is written or read.
        const QString target = path("never.xml");
        // A null table fails for every save form.
        QVERIFY(!serializer.saveLog(target, nullptr));
        QVERIFY(!serializer.saveText(target, nullptr));
        QVERIFY(!serializer.exportScript(target, nullptr));
        QVERIFY(!serializer.saveLog(QString(), &model));
        QVERIFY(!serializer.loadLog(QString(), &model));
        QVERIFY(!serializer.importScript(QString(), &model));
        QVERIFY(!QFile::exists(target));
        // A folder that does not exist fails the save.
        QVERIFY(!serializer.saveLog(path("no/such/folder.xml"), &model));
    }

    // Rows shorter than six cells (from a LogFile) are written with empty cells.
    void shortRowsWriteEmptyCells()
    {
        QStandardItemModel model;
        addRow(model, {"Write", "1", "", "2", "OK", "c"});
        addRow(model, {"Delay"});
        QVERIFY(serializer.saveLog(path("short.xml"), &model));
        QStandardItemModel loaded;
        QVERIFY(serializer.loadLog(path("short.xml"), &loaded));
        // The short row loads back as six cells, because the writer filled the five missing ones
        // with empty text.
        QCOMPARE(rowsOf(loaded), Rows({{"Write", "1", "", "2", "OK", "c"}, {"Delay", "", "", "", "", ""}}));

        QVERIFY(serializer.exportScript(path("short.txt"), &model));
        // The script starts with a version comment, and a delay with no value becomes Delay().
        QCOMPARE(readAll(path("short.txt")), QByteArray("/* Version 1.0.1 */\nVTXWriteByte(1,2);\nDelay();\n"));
        QVERIFY(serializer.saveText(path("short.csv"), &model));
        // The semicolon form writes Command, Register, Mask, Value and Comment, each followed by a
        // semicolon except the last.
        QCOMPARE(readAll(path("short.csv")), QByteArray("Version 1.0.1\nWrite;1;;2;c;\nDelay;;;;;\n"));
    }

    void exportGolden()
    {
        QStandardItemModel model;
        // The rows cover each command, a lower-case command, an empty row and % placeholders,
        // which must appear literally in the script.
        fill(model, {
                        {"Write", "0x12", "0xFF", "0x3c", "OK", "Write Register 0x12"},
                        {"Modify", "3", "0x0f", "5", "", "mask dropped"},
                        {"Read", "0x5", "0xFF", "0xc8", "", ""},
                        {"Delay", "", "", "100", "", "Delay Execution by x ms"},
                        {"write", "1", "", "2", "", "lower case"},
                        {"", "", "", "", "", ""},
                        {"Write", "%3", "", "%1%2", "", "placeholders stay"},
                        {"Delay", "", "", "%1", "", ""},
                    });
        QVERIFY(serializer.exportScript(path("export.txt"), &model));
        QCOMPARE(readAll(path("export.txt")), readAll(fixture("export.txt")));
    }

    void importLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("row"); // empty: the line makes no row

        QTest::newRow("version") << "/* Version 1.0.1 */" << QStringList();
        QTest::newRow("line comment") << "// VTXWriteByte(1,2);" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("write") << "VTXWriteByte(0x10,0x20);"
                               << QStringList{"Write", "0x10", "0xFF", "0x20", "", "Write Register"};
        // The value runs from the comma to the last closing parenthesis of the line, so it takes
        // in part of the trailing comment.
        QTest::newRow("write, comment in parentheses")
            << "VTXWriteByte(1,2); // sets (gain)"
            << QStringList{"Write", "1", "0xFF", "2); // sets (gain", "", "Write Register"};
        // The register runs up to the last comma, so 1,2 stays together.
        QTest::newRow("write, greedy comma") << "VTXWriteByte(1,2,3);"
                                             << QStringList{"Write", "1,2", "0xFF", "3", "", "Write Register"};
        // Without parentheses the write still makes a row, but with empty cells and no 0xFF mask.
        QTest::newRow("write without arguments") << "VTXWriteByte;"
                                                 << QStringList{"Write", "", "", "", "", "Write Register"};
        // A line that names both WriteByte and ReadByte becomes a write.
        QTest::newRow("WriteByte before Read") << "VTXReadByteWriteByte(4,5);"
                                               << QStringList{"Write", "4", "0xFF", "5", "", "Write Register"};
        QTest::newRow("delay") << "Delay(100);"
                               << QStringList{"Delay", "", "", "100", "", "Delay Execution by ms"};
        // Without parentheses no value is found, but the row is still a Delay.
        QTest::newRow("delay without parentheses")
            << "Delay 5" << QStringList{"Delay", "", "", "", "", "Delay Execution by ms"};
        // A read takes the register up to the comma and drops the second argument.
        QTest::newRow("read") << "VTXReadByte(0x05,Dummy);"
                              << QStringList{"Read", "0x05", "", "", "", "Read Register"};
        // With one argument and no comma, the register stays empty.
        QTest::newRow("read, one argument") << "VTXReadByte(7);"
                                            << QStringList{"Read", "", "", "", "", "Read Register"};
        // Unlike the unindented comment line above, this one makes a read row from the word Read.
        QTest::newRow("indented comment with Read")
            << "  // Read the chip id" << QStringList{"Read", "", "", "", "", "Read Register"};
        // Names match case-sensitively. An unmatched line that is not empty makes a row of six
        // empty cells, while an empty line makes none.
        QTest::newRow("case-sensitive") << "vtxwritebyte(1,2);" << QStringList{"", "", "", "", "", ""};
        QTest::newRow("unknown") << "nonsense" << QStringList{"", "", "", "", "", ""};
        QTest::newRow("blanks") << "   " << QStringList{"", "", "", "", "", ""};
    }
    void importLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, row);
        // Each line is tried with LF, with CRLF and with no final line end, and all three must
        // give the same rows.
        for (const char *end : {"\n", "\r\n", ""}) {
            writeAll(path("import.txt"), line.toUtf8() + end);
            QStandardItemModel model;
            addRow(model, {"kept"});
            QVERIFY(serializer.importScript(path("import.txt"), &model));
            Rows expected{{"kept"}};
            if (!row.isEmpty())
                expected << row;
            QCOMPARE(rowsOf(model), expected);
        }
    }

    void importFile()
    {
        // CRLF line ends, an empty line between rows, and a byte that is not UTF-8 in the last
        // line, which loads as µ.
        writeAll(path("script.txt"), "/* Version 1.0.1 */\r\nVTXWriteByte(1,2);\r\n\r\nDelay(5);\r\n"
                                     "VTXReadByte(3,Dummy);\r\nVTXWriteByte(\xb5,1);\r\n");
        QStandardItemModel model;
        QVERIFY(serializer.importScript(path("script.txt"), &model));
        QCOMPARE(rowsOf(model), Rows({{"Write", "1", "0xFF", "2", "", "Write Register"},
                                      {"Delay", "", "", "5", "", "Delay Execution by ms"},
                                      {"Read", "3", "", "", "", "Read Register"},
                                      {"Write", "µ", "0xFF", "1", "", "Write Register"}}));
    }

    void exportThenImport_data()
    {
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QStringList>("imported"); // empty: no row comes back
        // Status and the row's own comment are not exported; the import supplies its standard
        // comment.
        QTest::newRow("write") << QStringList{"Write", "0x12", "0xFF", "0x3c", "OK", "mine"}
                               << QStringList{"Write", "0x12", "0xFF", "0x3c", "", "Write Register"};
        // Modify exports as a write without its mask, so it comes back as Write with mask 0xFF.
        QTest::newRow("modify") << QStringList{"Modify", "3", "0x0f", "5", "OK", "mine"}
                                << QStringList{"Write", "3", "0xFF", "5", "", "Write Register"};
        // A read exports only its register.
        QTest::newRow("read") << QStringList{"Read", "0x5", "0xFF", "0xc8", "OK", "mine"}
                              << QStringList{"Read", "0x5", "", "", "", "Read Register"};
        QTest::newRow("delay") << QStringList{"Delay", "", "", "100", "", "Delay Execution by x ms"}
                               << QStringList{"Delay", "", "", "100", "", "Delay Execution by ms"};
        // A command the script form does not know leaves nothing that imports as a row.
        QTest::newRow("other command") << QStringList{"Wait", "1", "", "2", "", ""} << QStringList();
    }
    void exportThenImport()
    {
        QFETCH(QStringList, row);
        QFETCH(QStringList, imported);
        QStandardItemModel model;
        addRow(model, row);
        QVERIFY(serializer.exportScript(path("cycle.txt"), &model));
        QStandardItemModel back;
        QVERIFY(serializer.importScript(path("cycle.txt"), &back));
        QCOMPARE(rowsOf(back), imported.isEmpty() ? Rows() : Rows{imported});
    }

    // The semicolon form leaves Status out; reading it back makes one cell per part of each
    // line, the version line included.
    void semicolonText()
    {
        QStandardItemModel model;
        fill(model, twoRows);
        QVERIFY(serializer.saveText(path("rows.csv"), &model));
        QCOMPARE(readAll(path("rows.csv")),
                 QByteArray("Version 1.0.1\nWrite;0x12;0xFF;0x3c;Write Register 0x12;\n"
                            "Delay;;;100;Delay Execution by x ms;\n"));

        QStandardItemModel loaded;
        QVERIFY(serializer.loadText(path("rows.csv"), &loaded));
        // Each line splits at semicolons, so the trailing semicolon gives an empty sixth cell and
        // the version line gives a single cell.
        QCOMPARE(rowsOf(loaded), Rows({{"Version 1.0.1"},
                                       {"Write", "0x12", "0xFF", "0x3c", "Write Register 0x12", ""},
                                       {"Delay", "", "", "100", "Delay Execution by x ms", ""}}));
    }

    // A save that fails part-way leaves the previous file as it was and leaves no other file.
    void failedSaveKeepsOldFile_data()
    {
        QTest::addColumn<bool>("script");
        QTest::newRow("saveLog") << false;
        QTest::newRow("exportScript") << true;
    }
    void failedSaveKeepsOldFile()
    {
        QFETCH(bool, script);
        // The test's own folder, so the entry list holds only what this test wrote.
        QTemporaryDir folder;
        const QString target = folder.filePath("program");
        const QByteArray old = "old program\n";
        writeAll(target, old);

        QStandardItemModel model;
        // Enough long rows that either form grows past 4096 bytes.
        for (int i = 0; i < 400; ++i)
            addRow(model, {"Write", QString::number(i), "0xFF", "0x1", "", "a comment long enough to grow the file"});
        bool saved = true;
        {
            // FileSizeLimit is scoped to this block, so only the first save runs under it.
            FileSizeLimit limit(4096);
            saved = script ? serializer.exportScript(target, &model) : serializer.saveLog(target, &model);
        }
        QVERIFY(!saved);
        QCOMPARE(readAll(target), old);
        // No temporary or partial file is left next to the target.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"program"});

        // Without the limit the same save succeeds and replaces the old content.
        QVERIFY(script ? serializer.exportScript(target, &model) : serializer.saveLog(target, &model));
        QVERIFY(readAll(target).size() > 4096);
    }
};

// Runs the tests without a GUI application object; the moc include supplies the class's Q_OBJECT
// code.
QTEST_GUILESS_MAIN(TestVTXTraceSerializer)
#include "tst_vtxtraceserializer.moc"
