#include "vtxtraceserializer.h"

#include "xmlfiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringConverter>
#include <QStringDecoder>
#include <QTextStream>
#include <QXmlStreamReader>

#include <functional>
#include <utility>

namespace {

enum Column { Command, Register, Mask, Value, Status, Comment, ColumnCount };

const char *const logElementNames[ColumnCount] = {"Command", "Register", "Mask", "Value", "Status", "Comment"};

// Rows loaded from a LogFile may be shorter than six cells: a missing cell reads as empty.
QString cellText(const QStandardItemModel *model, int row, int column)
{
    const QStandardItem *item = model->item(row, column);
    return item ? item->text() : QString();
}

QString translate(const char *text)
{
    return QCoreApplication::translate("VTXTraceSerializer", text);
}

// Writes the whole text through a temporary file that replaces the old one only on success.
bool writeFile(const QString &fileName, const std::function<void(QTextStream &)> &write, QString *error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qDebug() << "cannot write" << fileName << file.error() << file.errorString();
        *error = file.errorString();
        return false;
    }
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    write(stream);
    stream.flush();
    if (stream.status() != QTextStream::Ok || !file.commit()) {
        qDebug() << "cannot write" << fileName << file.error() << file.errorString();
        *error = file.errorString();
        return false;
    }
    return true;
}

bool readBytes(const QString &fileName, QIODevice::OpenMode mode, QByteArray *bytes, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | mode)) {
        qDebug() << "cannot read" << fileName << file.error() << file.errorString();
        *error = file.errorString();
        return false;
    }
    *bytes = file.readAll();
    file.close();
    return true;
}

// The text forms: UTF-8, or Latin-1 when that is not valid UTF-8.
bool readFile(const QString &fileName, QString *text, QString *error)
{
    QByteArray bytes;
    if (!readBytes(fileName, QIODevice::Text, &bytes, error))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    *text = utf8(bytes);
    if (utf8.hasError())
        *text = QString::fromLatin1(bytes);
    return true;
}

// The lines of a text, as a text stream reads them: no line ends, none after the last line break.
QStringList linesOf(QString text)
{
    QStringList lines;
    QTextStream stream(&text, QIODevice::ReadOnly);
    while (!stream.atEnd())
        lines << stream.readLine();
    return lines;
}

void appendRow(QStandardItemModel *model, const QStringList &cells)
{
    QList<QStandardItem *> items;
    items.reserve(cells.size());
    for (const QString &text : cells)
        items.append(new QStandardItem(text));
    model->appendRow(items);
}

bool usable(const QString &fileName, const QStandardItemModel *model)
{
    return model && !fileName.isEmpty();
}

// Text that the document reader drops as white space between elements: such a cell is written
// as a CDATA section, which the reader keeps. A carriage return cannot go into one (it reads as
// a line feed), and as a reference it would be white space again.
bool readsAsBlank(const QString &text)
{
    return !text.isEmpty() && text.front().isSpace() && text.trimmed().isEmpty();
}

// A cell's text as the XML document writer escapes element text: "<" and "&" always, ">" only
// where it would end a CDATA section ("]]>"), and a carriage return as a character reference so
// that reading does not turn it into a line feed. White space alone goes into a CDATA section.
void appendCellText(QString &out, const QString &text)
{
    if (readsAsBlank(text)) {
        out += QLatin1String("<![CDATA[") + text + QLatin1String("]]>");
        return;
    }
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'>' && i >= 2 && text.at(i - 1) == u']' && text.at(i - 2) == u']')
            out += QLatin1String("&gt;");
        else if (c == u'\r')
            out += QLatin1String("&#xd;");
        else
            out += c;
    }
}

// Why a LogFile cannot hold this cell text; empty when it can.
QString cellCannotBeHeld(const QString &text)
{
    const qsizetype at = firstCharacterXmlCannotCarry(text);
    if (at >= 0)
        return translate("the character %1, which a command file cannot hold").arg(xmlCharacterName(text, at));
    if (readsAsBlank(text) && text.contains(u'\r'))
        return translate("only blanks and a carriage return, which a command file cannot keep");
    return QString();
}

typedef QList<QStringList> Rows;

// The rows of a LogFile by the document's rules: every child node of the root element is a row,
// and the texts of that node's child elements are its cells.
bool rowsOfDocument(const QByteArray &bytes, Rows *rows, QString *error)
{
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!parseXmlDocument(bytes, &doc, &message, &line, &column)) {
        *error = translate("It is not a well-formed XML document (line %1, column %2): %3")
                     .arg(line)
                     .arg(column)
                     .arg(message);
        return false;
    }
    // Cells are placed by position; neither the row's nor the cells' element names are looked at.
    for (QDomNode node = doc.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        QStringList cells;
        for (QDomNode cell = node.firstChild(); !cell.isNull(); cell = cell.nextSibling()) {
            if (cell.isElement())
                cells << cell.toElement().text();
        }
        rows->append(cells);
    }
    return true;
}

enum class StreamRead { Done, LeftToDocument };

// The same rows read as a stream, without building the document, which takes most of a large
// file's load. Whatever the document might make something else of is left to it: text of white
// space only in a cell (the document drops it), CDATA, text or processing instructions among the
// rows, entity references, a DTD with declarations, and every file the stream finds malformed
// (the document reader is more lenient in places).
StreamRead rowsOfStream(const QByteArray &bytes, Rows *rows)
{
    // Decoded as the document reader decodes them.
    QXmlStreamReader reader;
    if (xmlDecodingOf(bytes) == XmlDecoding::Latin1)
        reader.addData(QString::fromLatin1(bytes));
    else
        reader.addData(bytes);
    reader.setNamespaceProcessing(false);
    int depth = 0; // 1: in the root element, 2: in a row, 3 and deeper: in a cell
    QStringList cells;
    QString cell;
    bool seenDoctype = false;
    bool seenRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::EndDocument:
            break;
        case QXmlStreamReader::DTD:
            // The stream takes a doctype anywhere and more than once; the document only one, before
            // the root element.
            if (seenRoot || seenDoctype || !reader.entityDeclarations().isEmpty() ||
                !reader.notationDeclarations().isEmpty() || reader.text().contains(u'['))
                return StreamRead::LeftToDocument;
            seenDoctype = true;
            break;
        case QXmlStreamReader::StartElement:
            seenRoot = true;
            if (++depth == 3)
                cell.clear();
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 3) {
                cells << cell;
            } else if (depth == 2) {
                rows->append(cells);
                cells.clear();
            }
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA())
                return StreamRead::LeftToDocument;
            if (depth >= 3) {
                if (reader.isWhitespace() || reader.text().trimmed().isEmpty())
                    return StreamRead::LeftToDocument;
                cell += reader.text();
            } else if (depth != 2 && !reader.isWhitespace()) {
                return StreamRead::LeftToDocument;
            }
            break;
        case QXmlStreamReader::Comment:
            // A comment among the rows is a node of the root, and so a row without cells.
            if (depth == 1)
                rows->append(QStringList());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            if (depth >= 1)
                return StreamRead::LeftToDocument;
            break;
        default:
            return StreamRead::LeftToDocument;
        }
    }
    return reader.hasError() ? StreamRead::LeftToDocument : StreamRead::Done;
}

} // namespace

QString VTXTraceSerializer::errorString() const
{
    return error;
}

QString VTXTraceSerializer::logFileCannotHold(const QStandardItemModel *model)
{
    if (!model)
        return QString();
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < ColumnCount; ++column) {
            const QString why = cellCannotBeHeld(cellText(model, row, column));
            if (!why.isEmpty())
                return translate("Row %1, column %2 holds %3.")
                    .arg(row + 1)
                    .arg(QLatin1String(logElementNames[column]), why);
        }
    return QString();
}

bool VTXTraceSerializer::saveLog(QString fileName, QStandardItemModel *model)
{
    error.clear();
    if (!usable(fileName, model))
        return false;
    // Refused before the file is touched: a LogFile with such a text would not load again.
    error = logFileCannotHold(model);
    if (!error.isEmpty())
        return false;

    // The layout of the XML document writer (a LogFile doctype, four spaces a level, each cell
    // on a line of its own), written row by row: building the document first took most of the
    // time of a large save.
    return writeFile(fileName, [model](QTextStream &stream) {
        stream << "<!DOCTYPE LogFile>\n";
        if (model->rowCount() == 0) {
            stream << "<LogFile Version=\"1.0.1\"/>\n";
            return;
        }
        stream << "<LogFile Version=\"1.0.1\">\n";
        QString text;
        for (int row = 0; row < model->rowCount(); ++row) {
            text.clear();
            text += QLatin1String("    <LOG>\n");
            for (int column = 0; column < ColumnCount; ++column) {
                const QLatin1String name(logElementNames[column]);
                text += QLatin1String("        <") + name + QLatin1Char('>');
                appendCellText(text, cellText(model, row, column));
                text += QLatin1String("</") + name + QLatin1String(">\n");
            }
            text += QLatin1String("    </LOG>\n");
            stream << text;
        }
        stream << "</LogFile>\n";
    }, &error);
}

bool VTXTraceSerializer::saveText(QString fileName, QStandardItemModel *model)
{
    error.clear();
    if (!usable(fileName, model))
        return false;

    return writeFile(fileName, [model](QTextStream &stream) {
        stream << "Version 1.0.1\n";
        for (int row = 0; row < model->rowCount(); ++row) {
            for (const int column : {Command, Register, Mask, Value, Comment})
                stream << cellText(model, row, column) << ';';
            stream << '\n';
        }
    }, &error);
}

bool VTXTraceSerializer::exportScript(QString fileName, QStandardItemModel *model)
{
    error.clear();
    if (!usable(fileName, model))
        return false;

    return writeFile(fileName, [model](QTextStream &stream) {
        stream << "/* Version 1.0.1 */\n";
        const QString call = QStringLiteral("%1(%2,%3);");
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString command = cellText(model, row, Command);
            // One-pass substitution: a "%3" typed into a cell stays as it is.
            if (command == QLatin1String("Write") || command == QLatin1String("Modify"))
                stream << call.arg(QStringLiteral("VTXWriteByte"), cellText(model, row, Register),
                                   cellText(model, row, Value));
            else if (command == QLatin1String("Read"))
                stream << call.arg(QStringLiteral("VTXReadByte"), cellText(model, row, Register),
                                   QStringLiteral("Dummy"));
            else if (command == QLatin1String("Delay"))
                stream << QStringLiteral("Delay(%1);").arg(cellText(model, row, Value));
            stream << '\n';
        }
    }, &error);
}

bool VTXTraceSerializer::loadLog(QString fileName, QStandardItemModel *model)
{
    error.clear();
    if (!usable(fileName, model))
        return false;

    // The bytes as they are: the XML reader takes their encoding and line ends from them.
    QByteArray bytes;
    if (!readBytes(fileName, QIODevice::NotOpen, &bytes, &error))
        return false;
    Rows rows;
    switch (rowsOfStream(bytes, &rows)) {
    case StreamRead::Done:
        break;
    case StreamRead::LeftToDocument:
        rows.clear();
        if (!rowsOfDocument(bytes, &rows, &error))
            return false;
        break;
    }
    for (const QStringList &cells : std::as_const(rows))
        appendRow(model, cells);
    return true;
}

bool VTXTraceSerializer::loadText(QString fileName, QStandardItemModel *model)
{
    error.clear();
    if (!usable(fileName, model))
        return false;

    QString text;
    if (!readFile(fileName, &text, &error))
        return false;
    for (const QString &line : linesOf(text))
        appendRow(model, line.split(QLatin1Char(';'), Qt::KeepEmptyParts));
    return true;
}

bool VTXTraceSerializer::importScript(QString fileName, QStandardItemModel *model)
{
    error.clear();
    if (!usable(fileName, model))
        return false;

    QString text;
    if (!readFile(fileName, &text, &error))
        return false;

    static const QRegularExpression twoArguments(QStringLiteral("\\((.+),(.+)\\)"));
    static const QRegularExpression oneArgument(QStringLiteral("\\((.+)\\)"));
    for (const QString &line : linesOf(text)) {
        if (line.isEmpty() || line.startsWith(QLatin1String("/*")) || line.startsWith(QLatin1String("//")))
            continue;

        QStringList cells(ColumnCount);
        if (line.contains(QLatin1String("WriteByte"))) {
            cells[Command] = QStringLiteral("Write");
            const QRegularExpressionMatch m = twoArguments.match(line);
            if (m.hasMatch()) {
                cells[Register] = m.captured(1);
                cells[Mask] = QStringLiteral("0xFF");
                cells[Value] = m.captured(2);
            }
            cells[Comment] = QStringLiteral("Write Register");
        } else if (line.contains(QLatin1String("Delay"))) {
            cells[Command] = QStringLiteral("Delay");
            const QRegularExpressionMatch m = oneArgument.match(line);
            if (m.hasMatch())
                cells[Value] = m.captured(1);
            cells[Comment] = QStringLiteral("Delay Execution by ms");
        } else if (line.contains(QLatin1String("Read"))) {
            cells[Command] = QStringLiteral("Read");
            const QRegularExpressionMatch m = twoArguments.match(line);
            if (m.hasMatch())
                cells[Register] = m.captured(1);
            cells[Comment] = QStringLiteral("Read Register");
        }
        appendRow(model, cells);
    }
    return true;
}
