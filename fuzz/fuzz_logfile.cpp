// The LogFile XML document of the trace window's "Load". A file that does not parse leaves the
// program as it was; rows that load are appended after the rows already there, and saving them
// and loading the save gives the same texts again, unless they hold a character XML 1.0 cannot
// carry, which the save refuses. The serializer reads and writes without
// building an XML document; what it loads and the bytes it saves must equal what the document
// classes make of the same file and rows.
#include "fuzzsupport.h"
#include "vtxtraceserializer.h"
#include "xmlfiles.h"

#include <QDomDocument>
#include <QFile>
#include <QStandardItemModel>
#include <QTextStream>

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

QByteArray fileBytes(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The rows the document reader finds: every child node of the root is a row, the texts of its
// child elements are the cells.
bool documentRows(const QByteArray &bytes, QList<QStringList> *rows)
{
    QDomDocument doc;
    if (!parseXmlDocument(bytes, &doc))
        return false;
    for (QDomNode node = doc.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        QStringList cells;
        for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
            if (c.isElement())
                cells << c.toElement().text();
        rows->append(cells);
    }
    return true;
}

// A LogFile as the document writer lays it out; a cell of blanks alone goes into a CDATA
// section, which the document reader keeps.
QByteArray documentSave(const QStandardItemModel &model)
{
    static const char *const names[Columns] = {"Command", "Register", "Mask", "Value", "Status", "Comment"};
    QDomDocument doc(QStringLiteral("LogFile"));
    QDomElement root = doc.createElement(QStringLiteral("LogFile"));
    root.setAttribute(QStringLiteral("Version"), QStringLiteral("1.0.1"));
    doc.appendChild(root);
    for (int row = 0; row < model.rowCount(); ++row) {
        QDomElement log = doc.createElement(QStringLiteral("LOG"));
        for (int column = 0; column < Columns; ++column) {
            QDomElement e = doc.createElement(QLatin1String(names[column]));
            const QString text = cell(model, row, column);
            const bool blank = !text.isEmpty() && text.trimmed().isEmpty();
            e.appendChild(blank ? QDomNode(doc.createCDATASection(text)) : QDomNode(doc.createTextNode(text)));
            log.appendChild(e);
        }
        root.appendChild(log);
    }
    QByteArray bytes;
    QTextStream stream(&bytes);
    stream.setEncoding(QStringConverter::Utf8);
    doc.save(stream, 4);
    stream.flush();
    return bytes;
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

    QList<QStringList> expectedRows;
    const bool documentLoads = documentRows(fileBytes(LogFile), &expectedRows);
    FUZZ_CHECK(loaded == documentLoads, "the file loads where the document reader fails, or the other way");
    if (loaded) {
        QStandardItemModel expected;
        appendRow(&expected, Earlier);
        for (const QStringList &cells : expectedRows)
            appendRow(&expected, cells);
        FUZZ_CHECK(program.rowCount() == expected.rowCount(), "other rows than the document reader finds");
        FUZZ_CHECK(program.columnCount() == expected.columnCount(), "other cells than the document reader finds");
        for (int row = 0; row < expected.rowCount(); ++row)
            for (int column = 0; column < expected.columnCount(); ++column)
                FUZZ_CHECK(cell(program, row, column) == cell(expected, row, column),
                           "another cell than the document reader finds");
    }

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
    // The reader lets through surrogates without their pair (from UTF-16 files), which XML 1.0
    // cannot carry: such rows are refused, before the file is touched, and never written.
    bool holdable = true;
    for (int row = 0; row < rows.rowCount(); ++row)
        for (int column = 0; column < Columns; ++column)
            holdable = holdable && firstCharacterXmlCannotCarry(cell(rows, row, column)) < 0;
    if (!holdable) {
        QFile::remove(SavedFile);
        FUZZ_CHECK(!serializer.saveLog(SavedFile, &rows), "rows a LogFile cannot hold were saved");
        FUZZ_CHECK(!serializer.errorString().isEmpty(), "a refused save gives no reason");
        FUZZ_CHECK(!QFile::exists(SavedFile), "a refused save wrote a file");
        return 0;
    }
    FUZZ_CHECK(serializer.saveLog(SavedFile, &rows), "the loaded rows cannot be saved");
    FUZZ_CHECK(fileBytes(SavedFile) == documentSave(rows), "the save differs from the document writer's");
    QStandardItemModel again;
    FUZZ_CHECK(serializer.loadLog(SavedFile, &again), "a saved program does not load");
    FUZZ_CHECK(again.rowCount() == rows.rowCount(), "save and load changed the number of rows");
    for (int row = 0; row < rows.rowCount(); ++row)
        for (int column = 0; column < Columns; ++column)
            FUZZ_CHECK(cell(again, row, column) == cell(rows, row, column), "save and load changed a cell");
    return 0;
}
