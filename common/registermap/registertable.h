#pragma once

#include <QTableWidget>

class RegisterDescription;
struct RegisterInfo;

// The grid of the register map: one row per register row of the description, with the address,
// the eight bits (column 1 is bit 7) and the value. A writable bit cell is selectable, a
// read-only one light gray, a bit not in use neither. It never talks to the board.
class RegisterTable : public QTableWidget
{
    Q_OBJECT

public:
    enum { AddressColumn = 0, FirstBitColumn = 1, LastBitColumn = 8, ValueColumn = 9, ColumnCount = 10 };

    explicit RegisterTable(RegisterDescription *description);

    int requiredWidth() const;
    int requiredHeight() const;
    // The value cell read in the base of the current view; -1 when it is no number.
    int rowValue(int row) const;
    void updateValueFromBits(int row);
    void showRegisterValue(int row, uchar value);
    void toggleValueBase();
    bool hexView() const { return hexView_; }

    // How a value cell shows v in the current view.
    QString valueText(int v) const;

private:
    void buildTable();
    // The width the column was drawn with, or more where the font needs it for the header or
    // one of the texts the column can show.
    int fittedColumnWidth(int column, int drawnWidth, const QStringList &texts) const;
    void fillBitCells(int row, const RegisterInfo &info);

    bool hexView_ = false;
    RegisterDescription *description; // the map's
};
