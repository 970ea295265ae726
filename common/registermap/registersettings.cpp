/*
 * Builds and runs the register commands widget: a grey, read-only history table above an editable
 * pending table, with buttons to add a row, load, save and send. Sending checks every non-empty
 * pending row, normalises its address and value, and writes each one through the map's
 * writeAddressValue. It then moves the rows, as typed, into the history and leaves one empty
 * pending row. Saving writes the history as a register commands XML file through QSaveFile and
 * clears it on success; loading parses such a file and replaces the pending rows with its
 * commands. After every modal dialog the code checks that this widget still exists, since the map
 * and this widget can be deleted while the dialog runs.
 */
#include "registersettings.h"

#include "registermap.h"
#include "xmlfiles.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPair>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>

namespace {

// Both tables use this height for every row they add.
constexpr int RowHeight = 22;
constexpr int AddressWidth = 100;
// The value column takes the widget's width less this, as the dock is first built.
constexpr int WidthLeftOver = 290;

// The names the register commands file is written and read with: the root element, each command
// element and its address attribute.
const QLatin1String RootName("register_commands");
const QLatin1String CommandName("command");
const QLatin1String AddressAttribute("address");

// A cell that has no item reads as an empty string, so rows that were never typed into behave as
// empty.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// A row counts as empty only when both its address and its value text are empty; a row with just
// one of them filled is refused when sending.
bool rowIsEmpty(const QTableWidget *table, int row)
{
    return cellText(table, row, 0).isEmpty() && cellText(table, row, 1).isEmpty();
}

// Makes a two-column table with no rows; valueWidth may be small or even negative when the map is
// narrow, and the header hint below covers that.
QTableWidget *newCommandTable(int valueWidth)
{
    auto *table = new QTableWidget(0, 2);
    table->setHorizontalHeaderLabels({RegisterSettings::tr("Address"), RegisterSettings::tr("Value")});
    table->setColumnWidth(0, AddressWidth);
    // Never narrower than the header needs, however narrow the window was.
    table->setColumnWidth(1, qMax(valueWidth, table->horizontalHeader()->sectionSizeHint(1)));
    table->setMinimumHeight(40);
    return table;
}

} // namespace

// Both tables take their value column width from the map's width; for a map 800 wide that is 800 -
// 290 = 510. The pending table starts with one empty row.
RegisterSettings::RegisterSettings(RegisterMap *map, QWidget *parent) : QWidget(parent), map(map)
{
    // The dock spans the bottom of the map window: the map's width is this widget's width.
    const int builtWidth = map ? map->width() : width();

    historyTable = newCommandTable(builtWidth - WidthLeftOver);
    historyTable->setObjectName(QStringLiteral("historyTable"));
    QPalette history = historyTable->palette();
    history.setColor(QPalette::Base, Qt::lightGray);
    historyTable->setPalette(history);
    historyTable->setSelectionMode(QAbstractItemView::NoSelection);
    // What was sent stays as it was sent.
    historyTable->setEditTriggers(QAbstractItemView::NoEditTriggers);

    pendingTable = newCommandTable(builtWidth - WidthLeftOver);
    pendingTable->setObjectName(QStringLiteral("pendingTable"));
    // Cells the user types into empty positions are cloned from this prototype, so they are
    // editable but not selectable.
    auto *prototype = new QTableWidgetItem(QStringLiteral("0"));
    prototype->setFlags(Qt::ItemIsEditable | Qt::ItemIsEnabled);
    pendingTable->setItemPrototype(prototype);
    appendPendingRow();

    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(historyTable);
    splitter->addWidget(pendingTable);

    addBtn = new QPushButton(tr("&Add Command"));
    addBtn->setObjectName(QStringLiteral("addBtn"));
    loadBtn = new QPushButton(tr("&Load"));
    loadBtn->setObjectName(QStringLiteral("loadBtn"));
    saveBtn = new QPushButton(tr("Sa&ve"));
    saveBtn->setObjectName(QStringLiteral("saveBtn"));
    // Save stays disabled until a send puts commands into the history, and again after the history
    // has been saved and cleared.
    saveBtn->setEnabled(false);
    sendBtn = new QPushButton(tr("&Send"));
    sendBtn->setObjectName(QStringLiteral("sendBtn"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(addBtn);
    buttons->addStretch();
    buttons->addWidget(loadBtn);
    buttons->addWidget(saveBtn);
    buttons->addWidget(sendBtn);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    layout->addLayout(buttons);

    setTabOrder(historyTable, pendingTable);
    setTabOrder(pendingTable, addBtn);
    setTabOrder(addBtn, loadBtn);
    setTabOrder(loadBtn, saveBtn);
    setTabOrder(saveBtn, sendBtn);

    connect(addBtn, &QPushButton::released, this, &RegisterSettings::addBtnReleased);
    connect(loadBtn, &QPushButton::released, this, &RegisterSettings::loadBtnReleased);
    connect(saveBtn, &QPushButton::released, this, &RegisterSettings::saveBtnReleased);
    connect(sendBtn, &QPushButton::released, this, &RegisterSettings::sendBtnReleased);
}

QSize RegisterSettings::sizeHint() const
{
    return QSize(width(), 250);
}

// ---- rows ----

void RegisterSettings::appendPendingRow(const QString &address, const QString &value)
{
    const int row = pendingTable->rowCount();
    pendingTable->insertRow(row);
    pendingTable->setRowHeight(row, RowHeight);
    // An empty row has no cells yet: typing makes them from the prototype.
    if (address.isEmpty() && value.isEmpty())
        return;
    const QString texts[2] = {address, value};
    for (int column = 0; column < 2; ++column) {
        // Loaded rows also use clones of the prototype, so their cells carry the same flags as
        // typed ones.
        QTableWidgetItem *item = pendingTable->itemPrototype()->clone();
        item->setText(texts[column]);
        pendingTable->setItem(row, column, item);
    }
}

void RegisterSettings::appendHistoryRow(const QString &address, const QString &value)
{
    const int row = historyTable->rowCount();
    historyTable->insertRow(row);
    historyTable->setRowHeight(row, RowHeight);
    const QString texts[2] = {address, value};
    for (int column = 0; column < 2; ++column) {
        auto *item = new QTableWidgetItem(texts[column]);
        // Only enabled, so history cells can be neither selected nor edited.
        item->setFlags(Qt::ItemIsEnabled);
        historyTable->setItem(row, column, item);
    }
}

QList<RegisterCommand> RegisterSettings::historyCommands() const
{
    QList<RegisterCommand> commands;
    for (int row = 0; row < historyTable->rowCount(); ++row)
        commands.append({cellText(historyTable, row, AddressColumn), cellText(historyTable, row, ValueColumn)});
    return commands;
}

void RegisterSettings::addBtnReleased()
{
    appendPendingRow();
}

// ---- sending ----

bool RegisterSettings::normaliseValue(QString &value)
{
    // Only a lower-case "0x" prefix selects hexadecimal: "0x1F" becomes "31", while "0X1F" is read
    // as decimal and refused. A bare "0x" fails to parse. Negative numbers and anything above 255
    // are refused, and the text is left unchanged on failure.
    bool ok = false;
    const int number = value.startsWith(QLatin1String("0x")) ? value.mid(2).toInt(&ok, 16) : value.toInt(&ok, 10);
    if (!ok || number < 0 || number > 255)
        return false;
    value = QString::number(number);
    return true;
}

bool RegisterSettings::normaliseAddress(QString &address) const
{
    // The part before the first dash is the register number and is normalised alone; the dash and
    // what follows are kept as typed. For "0x12-3" the number becomes "18", and "18-3" must then
    // be an address the map knows.
    const qsizetype dash = address.indexOf(QLatin1Char('-'));
    QString number = dash < 0 ? address : address.left(dash);
    if (!normaliseValue(number))
        return false;
    const QString joined = dash < 0 ? number : number + address.mid(dash);
    // Without a map no address is valid, so a send never reaches the map's write when there is no
    // map.
    if (!map || !map->hasAddress(joined))
        return false;
    address = joined;
    return true;
}

void RegisterSettings::sendBtnReleased()
{
    const QString title = tr("Register settings error");
    QList<QPair<QString, uchar>> writes;
    // Every row is checked before any write: the first faulty row shows its error and returns with
    // nothing written and both tables unchanged.
    for (int row = 0; row < pendingTable->rowCount(); ++row) {
        if (rowIsEmpty(pendingTable, row))
            continue;
        // The line shown in messages is the row's index in the table, with empty rows counted.
        const QString line = QString::number(row);
        const QString address = cellText(pendingTable, row, AddressColumn);
        const QString value = cellText(pendingTable, row, ValueColumn);
        if (address.isEmpty()) {
            showBox(QMessageBox::Critical, title, tr("Address not set in line %1").arg(line));
            return;
        }
        if (value.isEmpty()) {
            showBox(QMessageBox::Critical, title, tr("Value not set in line %1").arg(line));
            return;
        }
        QString normalAddress = address;
        if (!normaliseAddress(normalAddress)) {
            showBox(QMessageBox::Critical, title, tr("Wrong address '%1' in line %2!").arg(address, line));
            return;
        }
        QString normalValue = value;
        if (!normaliseValue(normalValue)) {
            showBox(QMessageBox::Critical, title, tr("Wrong value '%1' in line %2!").arg(value, line));
            return;
        }
        // normalValue is already the decimal form, checked to lie in 0 to 255, so the cast keeps
        // its value.
        writes.append({normalAddress, uchar(normalValue.toInt())});
    }

    // Empty rows are removed before the move to history, walking backwards so that each removal
    // leaves the indices still to visit in place.
    for (int row = pendingTable->rowCount() - 1; row >= 0; --row)
        if (rowIsEmpty(pendingTable, row))
            pendingTable->removeRow(row);

    if (!writes.isEmpty()) {
        // Registers whose bits are all read-only are passed over by the map; results are not
        // looked at here (the trace shows each access).
        for (const auto &write : std::as_const(writes))
            map->writeAddressValue(write.first, write.second);
        // After the removal above, the pending rows match writes one for one, and they enter the
        // history with their texts as typed.
        for (int row = 0; row < pendingTable->rowCount(); ++row)
            appendHistoryRow(cellText(pendingTable, row, AddressColumn), cellText(pendingTable, row, ValueColumn));
        pendingTable->setRowCount(0);
        saveBtn->setEnabled(true);
    }
    // Whether or not anything was sent, the pending table ends with a fresh empty row.
    appendPendingRow();
}

// ---- the register commands file ----

QByteArray RegisterSettings::writeCommandsXml(const QList<RegisterCommand> &commands)
{
    // No XML declaration node is added, so the output starts with the root element; toByteArray(4)
    // indents each level by four spaces.
    QDomDocument document;
    QDomElement root = document.createElement(RootName);
    document.appendChild(root);
    for (const RegisterCommand &command : commands) {
        QDomElement element = document.createElement(CommandName);
        element.setAttribute(AddressAttribute, command.address);
        // The value is the element's text and the address is its attribute, which is how
        // readCommandsXml reads them back.
        element.appendChild(document.createTextNode(command.value));
        root.appendChild(element);
    }
    return document.toByteArray(4);
}

bool RegisterSettings::readCommandsXml(const QByteArray &bytes, QList<RegisterCommand> *commands, QString *failure)
{
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    // On a parse failure *commands is left as it was.
    if (!parseXmlDocument(bytes, &document, &message, &line, &column, true)) {
        *failure = tr("Parse error at line %1, column %2:\n%3").arg(QString::number(line), QString::number(column), message);
        return false;
    }
    const QDomElement root = document.documentElement();
    // A well-formed file with another root element is refused before *commands is touched.
    if (root.tagName() != RootName) {
        *failure = tr("The file is not a register commands file!");
        return false;
    }
    // Child names are not compared; a node that is no element reads as an empty command.
    commands->clear();
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        // A missing address attribute gives an empty address; element.text() joins all the text
        // beneath the element.
        commands->append({element.attribute(AddressAttribute), element.text()});
    }
    return true;
}

int RegisterSettings::unsavableCommand(const QList<RegisterCommand> &commands)
{
    // Within each command the address is checked before the value, and the first command with
    // either one bad is returned.
    for (int i = 0; i < commands.size(); ++i)
        if (firstCharacterXmlCannotCarry(commands[i].address) >= 0
            || firstCharacterXmlCannotCarry(commands[i].value) >= 0)
            return i;
    return -1;
}

void RegisterSettings::saveBtnReleased()
{
    // self turns null if this widget is deleted while the file dialog runs its event loop.
    QPointer<RegisterSettings> self(this);
    const QString title = tr("Register Commands Save");
    const QString fileName = askFileName(title, true);
    if (!self || fileName.isEmpty())
        return;

    const QList<RegisterCommand> commands = historyCommands();
    QString error;
    const int unsavable = unsavableCommand(commands);
    if (unsavable >= 0) {
        // Written, such a file would not load back.
        const RegisterCommand &command = commands.at(unsavable);
        // The character named is the first bad one in the address if the address has one;
        // otherwise it is the first bad one in the value.
        const qsizetype inAddress = firstCharacterXmlCannotCarry(command.address);
        const QString character = inAddress >= 0
            ? xmlCharacterName(command.address, inAddress)
            : xmlCharacterName(command.value, firstCharacterXmlCannotCarry(command.value));
        error = tr("Line %1 holds the character %2, which an XML file cannot carry")
                    .arg(QString::number(unsavable), character);
    } else {
        // The old file is replaced only by a whole new one.
        QSaveFile file(fileName);
        const QByteArray bytes = writeCommandsXml(commands);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            error = file.errorString();
        } else if (file.write(bytes) != bytes.size() || !file.flush()) {
            // Flushed here: the commit does not notice a failure to write out its buffer.
            error = file.errorString();
            // cancelWriting discards the unfinished new file, so the old file stays.
            file.cancelWriting();
        } else if (!file.commit()) {
            error = file.errorString();
        }
    }
    // error stays a null string unless one of the steps above set it, so only a refused or failed
    // save takes this branch; the history then stays for another try.
    if (!error.isNull()) {
        showBox(QMessageBox::Warning, title, tr("Cannot write file %1:\n%2.").arg(fileName, error));
        return;
    }

    showBox(QMessageBox::Information, title, tr("File succsessfully saved"));
    // The message box also runs an event loop, so this widget may be gone once it returns.
    if (!self)
        return;
    // Only a saved history is cleared; Save stays disabled until the next send.
    historyTable->setRowCount(0);
    saveBtn->setEnabled(false);
}

void RegisterSettings::loadBtnReleased()
{
    QPointer<RegisterSettings> self(this);
    const QString title = tr("Register Commands Load");
    const QString fileName = askFileName(title, false);
    if (!self || fileName.isEmpty())
        return;

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        showBox(QMessageBox::Warning, title, tr("Cannot read file %1: \n%2.").arg(fileName, file.errorString()));
        return;
    }
    // The whole file is read at once and parsed from memory.
    const QByteArray bytes = file.readAll();
    file.close();

    QList<RegisterCommand> commands;
    QString failure;
    // A file that fails to parse, or has another root, leaves the pending rows as they were.
    if (!readCommandsXml(bytes, &commands, &failure)) {
        showBox(QMessageBox::Information, title, failure);
        return;
    }
    // The loaded commands replace the pending ones; nothing is sent.
    pendingTable->setRowCount(0);
    for (const RegisterCommand &command : std::as_const(commands))
        appendPendingRow(command.address, command.value);
}

// ---- dialogs ----

QString RegisterSettings::askFileName(const QString &title, bool save)
{
    // On the heap and watched: the dialog goes with this widget if the map is deleted meanwhile.
    QPointer<QFileDialog> dialog = new QFileDialog(this, title, QDir::currentPath(), tr("XML Files (*.xml)"));
    // Saving accepts a name that does not exist yet; loading accepts only an existing file.
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QString name;
    // dialog is checked again after exec, since it is deleted with this widget if the widget goes
    // during the dialog. A cancelled or empty selection returns an empty name, which callers treat
    // as no file.
    if (dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty())
        name = dialog->selectedFiles().constFirst();
    // Deleting through data() does nothing when the dialog is already gone.
    delete dialog.data();
    return name;
}

void RegisterSettings::showBox(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    // The box is parented to this widget and watched the same way as the file dialog.
    QPointer<QMessageBox> box = new QMessageBox(icon, title, text, QMessageBox::Ok, this);
    box->exec();
    delete box.data();
}
