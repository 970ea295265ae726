/*
 * Tests RegisterTable, a table widget built from a RegisterDescription that is read from an XML
 * register map. initTestCase writes two map files into a temporary directory and loads the
 * three-register one once. Every test then builds its own fresh table from that shared
 * description, so no test sees another's cell edits or view mode. The checks cover column and row
 * layout, font-driven widths, per-bit flags and colours, decoding a byte into bit and value cells
 * in decimal or hex, rebuilding the value from bit cells, and parsing the value cell back.
 */
#include "registerdescription.h"
#include "registertable.h"
#include "testsupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

using testsupport::writeFile;

namespace {

// Row 0 "10": bit 7 not used, bit 6 read-only, the rest writable.
// Row 1 "16-2": all bits not used. Row 2 "3": all read-only.
const QByteArray Fixture = "<map><regs>"
                           "<r address=\"10\"><name>Ten</name><tooltip>register ten</tooltip><bits>"
                           "<b no=\"7\" notused=\"1\"/><b no=\"6\" ro=\"1\"><tooltip>six</tooltip></b>"
                           "<b no=\"0\"><tooltip>zero</tooltip></b></bits></r>"
                           "<r address=\"16-2\"><bits><b no=\"0\" notused=\"1\"/><b no=\"1\" notused=\"1\"/>"
                           "<b no=\"2\" notused=\"1\"/><b no=\"3\" notused=\"1\"/><b no=\"4\" notused=\"1\"/>"
                           "<b no=\"5\" notused=\"1\"/><b no=\"6\" notused=\"1\"/><b no=\"7\" notused=\"1\"/>"
                           "</bits></r>"
                           "<r address=\"3\" ro=\"1\"/>"
                           "</regs></map>";

// Joins the eight bit-cell texts of a row in column order (headers "7" down to "0") with commas,
// so a blank unused bit shows as an empty field. For example, row 0 holding 0xA5 gives
// ",0,1,0,0,1,0,1".
QString bitTexts(const RegisterTable &t, int row)
{
    QStringList cells;
    for (int c = RegisterTable::FirstBitColumn; c <= RegisterTable::LastBitColumn; ++c)
        cells << t.item(row, c)->text();
    return cells.join(QLatin1Char(','));
}

} // namespace

class TestRegisterTable : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Held by pointer so it can be built only after initTestCase has written table.xml to disk.
    std::unique_ptr<RegisterDescription> description;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The map file must exist before the description below reads it; empty.xml is loaded
        // separately by emptyDescription.
        QVERIFY(writeFile(dir.path(), QStringLiteral("table.xml"), Fixture));
        QVERIFY(writeFile(dir.path(), QStringLiteral("empty.xml"), "<map><regs/></map>"));
        description = std::make_unique<RegisterDescription>(dir.path(), QStringLiteral("table.xml"));
    }

    void layout()
    {
        RegisterTable t(description.get());
        // Ten columns: address, bits 7 to 0, then value. Widths are checked only as lower bounds
        // (44 for the address, 36 for the rest) because a larger font may widen them.
        QCOMPARE(t.columnCount(), 10);
        QCOMPARE(t.rowCount(), 3);
        const QStringList headers{"Addr.", "7", "6", "5", "4", "3", "2", "1", "0", "Value"};
        for (int c = 0; c < 10; ++c) {
            QCOMPARE(t.horizontalHeaderItem(c)->text(), headers[c]);
            QVERIFY(t.columnWidth(c) >= (c == 0 ? 44 : 36));
        }
        QCOMPARE(t.verticalHeaderItem(0)->text(), QStringLiteral("Ten"));
        QCOMPARE(t.verticalHeaderItem(0)->toolTip(), QStringLiteral("register ten"));
        QCOMPARE(t.rowHeight(0), 24);
        QCOMPARE(t.selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(!t.hexView());
        QCOMPARE(t.item(1, 0)->text(), QStringLiteral("16-2"));
        // The address cell is enabled only, so it can be neither edited nor selected.
        QCOMPARE(t.item(0, 0)->flags(), Qt::ItemFlags(Qt::ItemIsEnabled));
        QCOMPARE(t.item(0, 9)->text(), QStringLiteral("0"));
        // Row 0 has writable bits, so its value cell accepts typed input.
        QCOMPARE(t.item(0, 9)->flags(), Qt::ItemIsEditable | Qt::ItemIsEnabled);
        // A register without a writable bit offers no value to type.
        QCOMPARE(t.item(2, 9)->flags(), Qt::ItemFlags(Qt::ItemIsEnabled));

        // Exactly three 24-pixel rows plus the header, with no extra margin.
        QCOMPARE(t.requiredHeight(), 3 * 24 + t.horizontalHeader()->sizeHint().height());
        // A lower bound only: the columns plus 44 and the width of the vertical header text "Ten".
        QVERIFY(t.requiredWidth() >= 44 + 9 * 36 + 44 + t.fontMetrics().horizontalAdvance(QStringLiteral("Ten")));
    }

    // A font larger than the grid was drawn for widens the columns to their widest texts in
    // either view (sub-register addresses, every value), and the required width follows.
    void columnsFollowTheFont()
    {
        const QFont original = QApplication::font();
        QFont large = original;
        large.setPixelSize(24);
        QApplication::setFont(large);
        // The guard restores the application font even when a QVERIFY returns early, so later
        // tests build tables at the normal size.
        const auto restore = qScopeGuard([&original] { QApplication::setFont(original); });
        RegisterTable t(description.get());
        QVERIFY(t.columnWidth(0) > 44);
        QVERIFY(t.columnWidth(9) > 36);
        int columns = 0;
        for (int c = 0; c < 10; ++c) {
            QVERIFY(t.horizontalHeader()->sectionSizeHint(c) <= t.columnWidth(c));
            columns += t.columnWidth(c);
        }
        // The required width must exceed the sum of the widened columns by at least 44.
        QVERIFY(t.requiredWidth() >= columns + 44);
        const QAbstractItemView &cells = t; // sizeHintForColumn is public there
        // Tries every byte on every row, first in decimal and then in hex. The second toggle
        // leaves the table in decimal again, and a failure prints the text of row 0's cell.
        for (int view = 0; view < 2; ++view) {
            for (int v = 0; v < 256; ++v) {
                for (int row = 0; row < t.rowCount(); ++row)
                    t.showRegisterValue(row, uchar(v));
                for (int c = 0; c < 10; ++c)
                    QVERIFY2(cells.sizeHintForColumn(c) <= t.columnWidth(c), qPrintable(t.item(0, c)->text()));
            }
            t.toggleValueBase();
        }
    }

    void bitCells()
    {
        RegisterTable t(description.get());
        // Column 1 holds bit 7 and column 8 holds bit 0, matching the header order.
        const QTableWidgetItem *unused = t.item(0, 1);   // bit 7
        const QTableWidgetItem *readOnly = t.item(0, 2); // bit 6
        const QTableWidgetItem *writable = t.item(0, 8); // bit 0
        QCOMPARE(unused->text(), QString());
        QCOMPARE(unused->flags(), Qt::ItemFlags(Qt::ItemIsEnabled));
        QCOMPARE(unused->background().style(), Qt::NoBrush);
        QVERIFY(unused->toolTip().isEmpty());
        QCOMPARE(readOnly->text(), QStringLiteral("0"));
        QCOMPARE(readOnly->flags(), Qt::ItemFlags(Qt::ItemIsEnabled));
        QCOMPARE(readOnly->background().color(), QColor(Qt::lightGray));
        QCOMPARE(readOnly->background().style(), Qt::SolidPattern);
        QCOMPARE(readOnly->toolTip(), QStringLiteral("six"));
        QCOMPARE(writable->text(), QStringLiteral("0"));
        // A writable bit can be selected but not typed into, unlike the value cell.
        QCOMPARE(writable->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QCOMPARE(writable->toolTip(), QStringLiteral("zero"));
        QCOMPARE(writable->textAlignment(), int(Qt::AlignCenter));
    }

    void emptyDescription()
    {
        RegisterDescription empty(dir.path(), QStringLiteral("empty.xml"));
        RegisterTable t(&empty);
        QCOMPARE(t.rowCount(), 0);
        QCOMPARE(t.columnCount(), 10);
        QCOMPARE(t.requiredHeight(), t.horizontalHeader()->sizeHint().height());
    }

    void showRegisterValue_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("shown");
        // Blank bits stay blank; the value cell shows all eight bits.
        QTest::newRow("0xA5, bit 7 unused, hex") << 0 << true << 0xA5 << ",0,1,0,0,1,0,1" << "0xa5";
        QTest::newRow("0xA5, bit 7 unused, dec") << 0 << false << 0xA5 << ",0,1,0,0,1,0,1" << "165";
        QTest::newRow("read-only bit shown") << 0 << true << 0x41 << ",1,0,0,0,0,0,1" << "0x41";
        QTest::newRow("small value, two digits") << 0 << true << 0x0A << ",0,0,0,1,0,1,0" << "0x0a";
        // Row 1 has no used bits, so all seven fields are empty while the value cell still shows
        // 0xff.
        QTest::newRow("all unused") << 1 << true << 0xFF << ",,,,,,," << "0xff";
        // Read-only bits still display their value; only unused bits stay blank.
        QTest::newRow("all read-only") << 2 << false << 0x81 << "1,0,0,0,0,0,0,1" << "129";
    }
    void showRegisterValue()
    {
        QFETCH(int, row);
        QFETCH(bool, hex);
        QFETCH(int, value);
        QFETCH(QString, bits);
        QFETCH(QString, shown);
        RegisterTable t(description.get());
        if (hex)
            t.toggleValueBase();
        t.showRegisterValue(row, uchar(value));
        QCOMPARE(bitTexts(t, row), bits);
        QCOMPARE(t.item(row, 9)->text(), shown);
        // rowValue parses the value cell back to the full byte, including unused bit 7, because
        // that cell shows all eight bits.
        QCOMPARE(t.rowValue(row), value);
    }

    void updateValueFromBits()
    {
        RegisterTable t(description.get());
        t.showRegisterValue(1, 0xFF); // nothing in use
        // updateValueFromBits rebuilds the value from the bit cells alone, so blank cells count as
        // zero.
        t.updateValueFromBits(1);
        QCOMPARE(t.item(1, 9)->text(), QStringLiteral("0"));
        t.showRegisterValue(0, 0xC3);
        t.updateValueFromBits(0);
        // 0xC3 is 1100 0011; dropping bit 7 leaves 0x43, which is 67.
        QCOMPARE(t.item(0, 9)->text(), QStringLiteral("67")); // bit 7 is not in use
    }

    void toggleView()
    {
        RegisterTable t(description.get());
        QSignalSpy changed(&t, &QTableWidget::cellChanged);
        t.showRegisterValue(0, 0xA5);
        t.toggleValueBase();
        QVERIFY(t.hexView());
        // Addresses switch base too: 10 becomes 0xa, and 16-2 becomes 0x10-2 with its suffix kept
        // as it was.
        QCOMPARE(t.item(0, 0)->text(), QStringLiteral("0xa"));
        QCOMPARE(t.item(1, 0)->text(), QStringLiteral("0x10-2"));
        // Recomputed from the bit cells: the unused bit 7 is lost.
        QCOMPARE(t.item(0, 9)->text(), QStringLiteral("0x25"));
        t.toggleValueBase();
        QVERIFY(!t.hexView());
        QCOMPARE(t.item(0, 0)->text(), QStringLiteral("10"));
        QCOMPARE(t.item(1, 0)->text(), QStringLiteral("16-2"));
        QCOMPARE(t.item(0, 9)->text(), QStringLiteral("37"));
        // The table blocks nothing: its own changes are reported like edits.
        QVERIFY(changed.count() > 0);
        // Within one toggle the address cells are rewritten after the value cell, so the last
        // signal names column 0.
        QCOMPARE(changed.last().at(1).toInt(), 0); // the address cell after the value cell
    }

    void rowValue_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // In hex, the 0x prefix is optional and case does not matter. Text that cannot be parsed,
        // and empty text, both give -1.
        QTest::newRow("hex with prefix") << true << "0x1f" << 31;
        QTest::newRow("hex without prefix") << true << "1F" << 31;
        QTest::newRow("hex junk") << true << "zz" << -1;
        QTest::newRow("decimal") << false << "17" << 17;
        // In decimal, the 0x prefix is not accepted and gives -1.
        QTest::newRow("decimal reads no prefix") << false << "0x11" << -1;
        QTest::newRow("empty") << false << "" << -1;
    }
    void rowValue()
    {
        QFETCH(bool, hex);
        QFETCH(QString, text);
        QFETCH(int, value);
        RegisterTable t(description.get());
        if (hex)
            t.toggleValueBase();
        // Writes the cell directly, as a user edit would, to test parsing alone.
        t.item(0, 9)->setText(text);
        QCOMPARE(t.rowValue(0), value);
    }
};

// Creates the application object that the widgets need and runs every private slot as a test.
QTEST_MAIN(TestRegisterTable)
#include "tst_registertable.moc"
