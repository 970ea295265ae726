/*
 * Builds and updates the register grid from a RegisterDescription: one row per register, holding
 * the address, eight bit cells from bit 7 on the left to bit 0 on the right, and the value. Bit
 * cells are marked by kind when built: blank and plain for unused bits, grey for read-only ones
 * and selectable for writable ones. showRegisterValue and updateValueFromBits rely on those marks
 * to convert between a byte and its bit texts. A flag chooses decimal or "0x" hexadecimal for the
 * value texts, and toggleValueBase rewrites every address and value in the other base. Column
 * widths are fitted once, when the grid is built, to every text either base can show.
 */
#include "registertable.h"

#include "registerdescription.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace {

// The widths the grid was drawn with; the application font may need more (fittedColumnWidth).
constexpr int AddressWidth = 44;
constexpr int CellWidth = 36;
constexpr int RowHeight = 24;

// showRegisterValue recognises read-only bit cells by this background, so it must match the colour
// fillBitCells gives them.
const QColor ReadOnlyColour(Qt::lightGray);

QTableWidgetItem *cell(const QString &text, Qt::ItemFlags flags, bool centred)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(flags);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// The width a cell of the view needs to show text whole, as the style lays out an item.
int cellWidth(const QTableView *view, const QString &text)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    // One pixel is added for the grid line when the view draws one.
    const int grid = view->showGrid() ? 1 : 0;
    return view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width() + grid;
}

} // namespace

RegisterTable::RegisterTable(RegisterDescription *description)
    : QTableWidget(nullptr), description(description)
{
    buildTable();
}

void RegisterTable::buildTable()
{
    // clear() drops all items and header items, so building again starts from nothing.
    clear();
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels({QStringLiteral("Addr."), QStringLiteral("7"), QStringLiteral("6"), QStringLiteral("5"),
                               QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1"),
                               QStringLiteral("0"), QStringLiteral("Value")});
    // Every row 24 high as the default of the header: set row by row, each resize has the header
    // recount the positions of all rows before it.
    verticalHeader()->setDefaultSectionSize(RowHeight);
    const int rows = description->registerCount();
    setRowCount(rows);

    for (int row = 0; row < rows; ++row) {
        const RegisterInfo info = description->registerInfo(row);
        auto *header = new QTableWidgetItem(info.name);
        header->setToolTip(info.tooltip);
        setVerticalHeaderItem(row, header);
        // Address cells are only enabled: neither selectable nor editable.
        setItem(row, AddressColumn, cell(info.address, Qt::ItemIsEnabled, true));
        fillBitCells(row, info);
        // A register without a writable bit has nothing a typed value could change.
        const Qt::ItemFlags valueFlags =
            info.allReadOnly ? Qt::ItemFlags(Qt::ItemIsEnabled) : Qt::ItemIsEditable | Qt::ItemIsEnabled;
        setItem(row, ValueColumn, cell(QStringLiteral("0"), valueFlags, true));
    }

    QStringList addresses;
    for (int row = 0; row < rows; ++row) {
        // Each address is fitted in both bases, so "18-3" adds "18-3" and "0x12-3". With no dash,
        // left(-1) gives the whole text and the tail is empty.
        const QString decimal = description->registerInfo(row).address;
        const int dash = decimal.indexOf(QLatin1Char('-'));
        const QString tail = dash < 0 ? QString() : decimal.mid(dash);
        addresses << decimal << QLatin1String("0x") + QString::number(decimal.left(dash).toInt(), 16) + tail;
    }
    QStringList values;
    // Value widths cover 0 to 255 in decimal and as two-digit hex such as "0x0a", the forms
    // valueText produces.
    for (int v = 0; v < 256; ++v)
        values << QString::number(v) << QStringLiteral("0x%1").arg(v, 2, 16, QLatin1Char('0'));
    setColumnWidth(AddressColumn, fittedColumnWidth(AddressColumn, AddressWidth, addresses));
    for (int c = FirstBitColumn; c <= LastBitColumn; ++c)
        setColumnWidth(c, fittedColumnWidth(c, CellWidth, {QStringLiteral("0"), QStringLiteral("1")}));
    setColumnWidth(ValueColumn, fittedColumnWidth(ValueColumn, CellWidth, values));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int RegisterTable::fittedColumnWidth(int column, int drawnWidth, const QStringList &texts) const
{
    // The width is the largest of the drawn width, the header's hint and the width the style needs
    // for each text.
    int width = qMax(drawnWidth, horizontalHeader()->sectionSizeHint(column));
    for (const QString &text : texts)
        width = qMax(width, cellWidth(this, text));
    return width;
}

void RegisterTable::fillBitCells(int row, const RegisterInfo &info)
{
    // Bit position p goes to column LastBitColumn - p, so bit 0 sits in the rightmost bit column,
    // under the header "0".
    for (int p = 0; p < 8; ++p) {
        const BitInfo *bit = info.bitAt(p);
        QTableWidgetItem *item;
        // Unused bits get no text and no selectable flag; showRegisterValue later tells them apart
        // by these marks and leaves them blank.
        if (!bit->used) {
            item = cell(QString(), Qt::ItemIsEnabled, false);
        } else if (bit->readOnly) {
            item = cell(QStringLiteral("0"), Qt::ItemIsEnabled, true);
            item->setBackground(QBrush(ReadOnlyColour, Qt::SolidPattern));
            item->setToolTip(bit->tooltip);
        } else {
            item = cell(QStringLiteral("0"), Qt::ItemIsSelectable | Qt::ItemIsEnabled, true);
            item->setToolTip(bit->tooltip);
        }
        setItem(row, LastBitColumn - p, item);
    }
}

int RegisterTable::requiredWidth() const
{
    int width = 0;
    for (int c = 0; c < ColumnCount; ++c)
        width += columnWidth(c);
    // The width the view gives its row header once it lays itself out.
    const QHeaderView *header = verticalHeader();
    // The row header's width is the larger of its minimum width and its size hint.
    return width + qMax(header->minimumWidth(), header->sizeHint().width()) + 44;
}

int RegisterTable::requiredHeight() const
{
    int height = 0;
    for (int r = 0; r < rowCount(); ++r)
        height += rowHeight(r);
    const QHeaderView *header = horizontalHeader();
    // The height is the sum of all rows plus the column header, whose height is taken the same way
    // as the row header's width.
    return height + qMax(header->minimumHeight(), header->sizeHint().height());
}

int RegisterTable::rowValue(int row) const
{
    const QTableWidgetItem *value = item(row, ValueColumn);
    if (!value)
        return -1;
    bool ok = false;
    // The text is parsed in the base now shown; a missing cell or a text that does not parse gives
    // -1.
    const int v = value->text().toInt(&ok, hexView_ ? 16 : 10);
    return ok ? v : -1;
}

QString RegisterTable::valueText(int v) const
{
    if (hexView_)
        return QStringLiteral("0x%1").arg(v, 2, 16, QLatin1Char('0'));
    return QString::number(v);
}

void RegisterTable::updateValueFromBits(int row)
{
    int value = 0;
    for (int c = FirstBitColumn; c <= LastBitColumn; ++c) {
        const QTableWidgetItem *bit = item(row, c);
        // Blank cells of unused bits add nothing; with bits 7 and 0 set, the value is 128 + 1 =
        // 129.
        if (bit && !bit->text().isEmpty() && bit->text().toInt() == 1)
            value += 1 << (LastBitColumn - c);
    }
    if (QTableWidgetItem *v = item(row, ValueColumn))
        v->setText(valueText(value));
}

void RegisterTable::showRegisterValue(int row, uchar value)
{
    // The byte as eight binary digits, most significant first, so the digit for column c is at c -
    // FirstBitColumn; 5 gives "00000101" and sets the two marked positions to 1.
    const QString digits = QStringLiteral("%1").arg(uint(value), 8, 2, QLatin1Char('0'));
    for (int c = FirstBitColumn; c <= LastBitColumn; ++c) {
        QTableWidgetItem *bit = item(row, c);
        if (!bit)
            continue;
        // Only writable cells (selectable) and read-only cells (grey) take digits; unused bits
        // stay blank.
        if ((bit->flags() & Qt::ItemIsSelectable) || bit->background().color() == ReadOnlyColour)
            bit->setText(digits.mid(c - FirstBitColumn, 1));
    }
    if (QTableWidgetItem *v = item(row, ValueColumn))
        v->setText(valueText(value));
}

void RegisterTable::toggleValueBase()
{
    // Addresses are parsed in the old base and written in the new one; hex addresses carry no
    // leading zeros, so "10" becomes "0xa".
    const bool wasHex = hexView_;
    hexView_ = !hexView_;
    for (int row = 0; row < rowCount(); ++row) {
        // Value texts are rebuilt from the bit cells in the new base, not reparsed from the old
        // text.
        updateValueFromBits(row);
        QTableWidgetItem *address = item(row, AddressColumn);
        if (!address)
            continue;
        const QString text = address->text();
        const int dash = text.indexOf(QLatin1Char('-'));
        const QString head = dash < 0 ? text : text.left(dash);
        const QString tail = dash < 0 ? QString() : text.mid(dash);
        const int a = head.toInt(nullptr, wasHex ? 16 : 10);
        address->setText((hexView_ ? QLatin1String("0x") + QString::number(a, 16) : QString::number(a)) + tail);
    }
}
