// The LogFile XML document of the trace window's "Load". A file that does not parse leaves the
// program as it was; rows that load are appended after the rows already there, and saving them
// and loading the save gives the same texts again.
#include "fuzzsupport.h"
#include "vtxtraceserializer.h"

#include <QStandardItemModel>

namespace {

constexpr int Columns = 6; // Command, Register, Mask, Value, Status, Comment

const QString LogFile = QStringLiteral("program.xml");
const QString SavedFile = QStringLiteral("saved.xml");

QString cell(const QStandardItemModel &model, int row, int column)
{
    const QStandardItem *item = model.item(row, column);
    return item ? item->text() : QString();
}

void appendRow(QStandardItemModel *model, const QStringList &cells)
{
    QList<QStandardItem *> items;
    for (const QString &text : cells)
        items << new QStandardItem(text);
    model->appendRow(items);
}

const QStringList Earlier = {QStringLiteral("Read"), QStringLiteral("5"), QStringLiteral("255"), QStringLiteral("0"),
                             QStringLiteral("OK"), QStringLiteral("row before")};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::writeInput(LogFile, data, size);

    VTXTraceSerializer serializer;
    QStandardItemModel program;
    appendRow(&program, Earlier);
    const bool loaded = serializer.loadLog(LogFile, &program);

    FUZZ_CHECK(program.rowCount() >= 1, "the rows already there were dropped");
    for (int column = 0; column < Columns; ++column)
        FUZZ_CHECK(cell(program, 0, column) == Earlier[column], "a row already there was changed");
    if (!loaded) {
        FUZZ_CHECK(program.rowCount() == 1, "a file that did not load added rows");
        return 0;
    }

    // The loaded rows alone, saved and loaded again.
    QStandardItemModel rows;
    for (int row = 1; row < program.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < Columns; ++column)
            cells << cell(program, row, column);
        appendRow(&rows, cells);
    }
    FUZZ_CHECK(serializer.saveLog(SavedFile, &rows), "the loaded rows cannot be saved");
    QStandardItemModel again;
    FUZZ_CHECK(serializer.loadLog(SavedFile, &again), "a saved program does not load");
    FUZZ_CHECK(again.rowCount() == rows.rowCount(), "save and load changed the number of rows");
    for (int row = 0; row < rows.rowCount(); ++row)
        for (int column = 0; column < Columns; ++column)
            FUZZ_CHECK(cell(again, row, column) == cell(rows, row, column), "save and load changed a cell");
    return 0;
}
