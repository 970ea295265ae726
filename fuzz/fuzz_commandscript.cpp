// The command script of the trace window's "Import", and the semicolon text form read by the same
// serializer. Every line becomes a six-cell row of one of the program's commands (or an empty
// row), appended after the rows already there.
#include "fuzzsupport.h"
#include "vtxtraceserializer.h"

#include <QStandardItemModel>

namespace {

enum Column { Command, Register, Mask, Value, Status, Comment, Columns };

const QString ScriptFile = QStringLiteral("program.txt");

QString cell(const QStandardItemModel &model, int row, int column)
{
    const QStandardItem *item = model.item(row, column);
    return item ? item->text() : QString();
}

// The comment an imported row carries for its command.
QString commentOf(const QString &command)
{
    if (command == QLatin1String("Write"))
        return QStringLiteral("Write Register");
    if (command == QLatin1String("Delay"))
        return QStringLiteral("Delay Execution by ms");
    if (command == QLatin1String("Read"))
        return QStringLiteral("Read Register");
    return QString();
}

void checkImportedRow(const QStandardItemModel &model, int row)
{
    // Rows are read back through cell(), which gives an empty text for a missing item, so the
    // width and per-cell presence are checked first, before any text comparison.
    FUZZ_CHECK(model.columnCount() == Columns, "an imported row is not six cells wide");
    for (int column = 0; column < Columns; ++column)
        FUZZ_CHECK(model.item(row, column), "an imported row lacks a cell");
    const QString command = cell(model, row, Command);
    // A non-empty command must be one that commentOf names (Write, Delay or Read), and its Comment
    // cell must then be that command's fixed text.
    FUZZ_CHECK(command.isEmpty() || !commentOf(command).isEmpty(), "an imported row with another command");
    FUZZ_CHECK(cell(model, row, Comment) == commentOf(command), "an imported row with another comment");
    FUZZ_CHECK(cell(model, row, Status).isEmpty(), "an imported row with a status");
    const QString mask = cell(model, row, Mask);
    // Only a Write row may carry a mask, and that mask can only be "0xFF"; every other row leaves
    // Mask empty.
    FUZZ_CHECK(mask.isEmpty() || (mask == QLatin1String("0xFF") && command == QLatin1String("Write")),
               "an imported row with another mask");
    // An empty command stands for a line the import did not recognise, so all six cells must be
    // empty too.
    if (command.isEmpty())
        for (int column = 0; column < Columns; ++column)
            FUZZ_CHECK(cell(model, row, column).isEmpty(), "an unknown line gave a row with text");
    if (command == QLatin1String("Read"))
        FUZZ_CHECK(cell(model, row, Value).isEmpty(), "an imported read with a value");
    if (command == QLatin1String("Delay"))
        FUZZ_CHECK(cell(model, row, Register).isEmpty(), "an imported delay with a register");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input goes to program.txt inside the scratch folder that LLVMFuzzerInitialize entered;
    // both importScript and loadText read that file.
    fuzzsupport::writeInput(ScriptFile, data, size);
    VTXTraceSerializer serializer;

    // A Delay row with Value "10" is placed first so the check after import can tell whether the
    // script appended rows or touched existing ones.
    QStandardItemModel program(0, Columns);
    program.appendRow({new QStandardItem(QStringLiteral("Delay")), new QStandardItem, new QStandardItem,
                       new QStandardItem(QStringLiteral("10")), new QStandardItem, new QStandardItem});
    FUZZ_CHECK(serializer.importScript(ScriptFile, &program), "a readable script was not imported");
    FUZZ_CHECK(program.rowCount() >= 1 && cell(program, 0, Value) == QLatin1String("10"),
               "the rows already there were changed");
    // Row 0 is the seeded Delay row, so the checks start at row 1.
    for (int row = 1; row < program.rowCount(); ++row)
        checkImportedRow(program, row);

    QStandardItemModel text;
    // The same bytes are read again as semicolon text into an empty model; only success is
    // required.
    FUZZ_CHECK(serializer.loadText(ScriptFile, &text), "a readable text file was not read");
    return 0;
}
