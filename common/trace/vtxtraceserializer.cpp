#include "vtxtraceserializer.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringConverter>
#include <QStringDecoder>
#include <QTextStream>

#include <functional>

namespace {

enum Column { Command, Register, Mask, Value, Status, Comment, ColumnCount };

const char *const logElementNames[ColumnCount] = {"Command", "Register", "Mask", "Value", "Status", "Comment"};

// Rows loaded from a LogFile may be shorter than six cells: a missing cell reads as empty.
QString cellText(const QStandardItemModel *model, int row, int column)
{
    const QStandardItem *item = model->item(row, column);
    return item ? item->text() : QString();
}

// Writes the whole text through a temporary file that replaces the old one only on success.
bool writeFile(const QString &fileName, const std::function<void(QTextStream &)> &write)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qDebug() << "cannot write" << fileName << file.error() << file.errorString();
        return false;
    }
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    write(stream);
    stream.flush();
    if (stream.status() != QTextStream::Ok || !file.commit()) {
        qDebug() << "cannot write" << fileName << file.error() << file.errorString();
        return false;
    }
    return true;
}

bool readFile(const QString &fileName, QString *text)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "cannot read" << fileName << file.error() << file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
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

} // namespace

bool VTXTraceSerializer::saveLog(QString fileName, QStandardItemModel *model)
{
    if (!usable(fileName, model))
        return false;

    QDomDocument doc(QStringLiteral("LogFile"));
    QDomElement root = doc.createElement(QStringLiteral("LogFile"));
    root.setAttribute(QStringLiteral("Version"), QStringLiteral("1.0.1"));
    doc.appendChild(root);
    for (int row = 0; row < model->rowCount(); ++row) {
        QDomElement log = doc.createElement(QStringLiteral("LOG"));
        for (int column = 0; column < ColumnCount; ++column) {
            QDomElement cell = doc.createElement(QLatin1String(logElementNames[column]));
            cell.appendChild(doc.createTextNode(cellText(model, row, column)));
            log.appendChild(cell);
        }
        root.appendChild(log);
    }
    return writeFile(fileName, [&doc](QTextStream &stream) { doc.save(stream, 4); });
}

bool VTXTraceSerializer::saveText(QString fileName, QStandardItemModel *model)
{
    if (!usable(fileName, model))
        return false;

    return writeFile(fileName, [model](QTextStream &stream) {
        stream << "Version 1.0.1\n";
        for (int row = 0; row < model->rowCount(); ++row) {
            for (const int column : {Command, Register, Mask, Value, Comment})
                stream << cellText(model, row, column) << ';';
            stream << '\n';
        }
    });
}

bool VTXTraceSerializer::exportScript(QString fileName, QStandardItemModel *model)
{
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
    });
}

bool VTXTraceSerializer::loadLog(QString fileName, QStandardItemModel *model)
{
    if (!usable(fileName, model))
        return false;

    QString text;
    if (!readFile(fileName, &text))
        return false;
    QDomDocument doc;
    if (!doc.setContent(text, false))
        return false;

    // Cells are placed by position; neither the row's nor the cells' element names are looked at.
    for (QDomNode node = doc.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        QStringList cells;
        for (QDomNode cell = node.firstChild(); !cell.isNull(); cell = cell.nextSibling()) {
            if (cell.isElement())
                cells << cell.toElement().text();
        }
        appendRow(model, cells);
    }
    return true;
}

bool VTXTraceSerializer::loadText(QString fileName, QStandardItemModel *model)
{
    if (!usable(fileName, model))
        return false;

    QString text;
    if (!readFile(fileName, &text))
        return false;
    for (const QString &line : linesOf(text))
        appendRow(model, line.split(QLatin1Char(';'), Qt::KeepEmptyParts));
    return true;
}

bool VTXTraceSerializer::importScript(QString fileName, QStandardItemModel *model)
{
    if (!usable(fileName, model))
        return false;

    QString text;
    if (!readFile(fileName, &text))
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
