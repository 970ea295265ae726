/*
 * Window that shows the trace core's buffer model and sends single register reads, writes and
 * modifies typed into its boxes. It also builds a command program table, which it plays row by row
 * or whole, saves, loads, imports and exports. The window owns the program model. The trace model
 * is traceBufferModel and may be null; every trace action then does nothing. The constructor
 * creates the serializer and the player, both bound to the program model. setDeviceAccess later
 * hands the communication object to the player and supplies the chip-status addresses. File and
 * message dialogs go through the dialogs member's function objects.
 */
#include "vtxtracewindow.h"

#include "formwheel.h"
#include "screenfit.h"
#include "shortnumber.h"
#include "vtxcommunication.h"
#include "vtxstandardtraceplayer.h"
#include "vtxtrace.h"
#include "vtxtraceserializer.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <utility>

namespace {

enum Column { Command, Register, Mask, Value, Status, Comment };

// Lower-case hex with no padding: 10 gives "0xa", 255 gives "0xff".
QString hexText(uint n)
{
    return QStringLiteral("0x%1").arg(n, 0, 16);
}

// A row shorter than the column count has null items; those read as empty.
QString cellText(const QStandardItemModel *model, int row, int column)
{
    const QStandardItem *item = model->item(row, column);
    return item ? item->text() : QString();
}

// The width the trace table's column needs for the widest text it can show: its header, and
// the texts the trace core writes there (command words, 8-bit numbers in hex, status texts).
int traceColumnWidth(const QTableView *view, int column)
{
    QStringList texts;
    // Each column is measured against the texts it can hold. Any column other than Command and
    // Status takes all 256 byte values, because digit widths differ in a proportional font.
    switch (column) {
    case Command:
        texts << QStringLiteral("Read") << QStringLiteral("Write") << QStringLiteral("Modify");
        break;
    case Status:
        // Counts down from NoError to one below VerifyError, so every error text in that range is
        // measured.
        for (int error = VTXCommunication::NoError; error >= VTXCommunication::VerifyError - 1; --error)
            texts << VTXCommunication::errorText(error);
        break;
    default:
        for (uint n = 0; n < 256; ++n)
            texts << hexText(n);
    }
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.features = QStyleOptionViewItem::HasDisplay;
    // One pixel is added for the grid line when the grid is shown.
    const int grid = view->showGrid() ? 1 : 0;
    // Starts from the header's size hint, so a column is never narrower than its header.
    int width = view->horizontalHeader()->sectionSizeHint(column);
    for (const QString &text : std::as_const(texts)) {
        option.text = text;
        width = qMax(width, view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width() + grid);
    }
    return width;
}

} // namespace

// The default function objects just call Qt's static file dialogs and warning box.
VTXTraceWindowDialogs::VTXTraceWindowDialogs()
    : getOpenFileName([](QWidget *parent, const QString &caption, const QString &folder, const QString &filter) {
          return QFileDialog::getOpenFileName(parent, caption, folder, filter);
      }),
      getSaveFileName([](QWidget *parent, const QString &caption, const QString &folder, const QString &filter) {
          return QFileDialog::getSaveFileName(parent, caption, folder, filter);
      }),
      warning([](QWidget *parent, const QString &title, const QString &text) {
          QMessageBox::warning(parent, title, text);
      })
{
}

// One item per text, appended as a new last row. Fewer texts than columns leave the remaining
// cells null.
void addProgramRow(QStandardItemModel *model, const QStringList &texts)
{
    QList<QStandardItem *> items;
    items.reserve(texts.size());
    for (const QString &text : texts)
        items.append(new QStandardItem(text));
    model->appendRow(items);
}

// comm is still null here, so until setDeviceAccess the box operations send nothing and the player
// plays only Delay rows.
VTXTraceWindow::VTXTraceWindow(RegisterMap *regMap)
    : QWidget(nullptr),
      comm(nullptr),
      traceModel(nullptr),
      programModel(nullptr),
      traceSelection(nullptr),
      programSelection(nullptr),
      serializer(nullptr),
      player(nullptr),
      regMap(regMap)
{
    // The spin boxes get their values inside setupUi, before the slots are connected by name,
    // so the start-up trace level stays in force until the user changes the level.
    setupUi(this);
    // The form scrolls on a screen smaller than it; elsewhere it looks as the window's own
    // layout did: the window's margins, the window's background.
    gridLayout->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this),
                                   style()->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, this),
                                   style()->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, this),
                                   style()->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, this));
    formArea->viewport()->setAutoFillBackground(false);
    form->setAutoFillBackground(false);
    letWheelScrollForm(formArea);
    keepInsideScreen(this);

    // Without a register map the chip-status button is enabled only when setDeviceAccess supplies
    // register addresses.
    if (!regMap)
        pbSaveChipStatus->setEnabled(false);
    // traceModel stays null when no trace buffer model exists. Every trace feature checks for
    // that.
    traceModel = traceBufferModel;

    headerLabels << QStringLiteral("Command") << QStringLiteral("Register") << QStringLiteral("Mask")
                 << QStringLiteral("Value") << QStringLiteral("Status") << QStringLiteral("Comment");

    if (traceModel) {
        QHeaderView *rows = tvTraceOutput->verticalHeader();
        // Fixed 20-pixel rows with the row numbers hidden.
        rows->setDefaultSectionSize(20);
        rows->setSectionResizeMode(QHeaderView::Fixed);
        rows->hide();
        tvTraceOutput->horizontalHeader()->setStretchLastSection(true);
        tvTraceOutput->setModel(traceModel);
        tvTraceOutput->setSelectionBehavior(QAbstractItemView::SelectRows);
        tvTraceOutput->setSelectionMode(QAbstractItemView::ExtendedSelection);
        traceSelection = tvTraceOutput->selectionModel();
        traceModel->setHorizontalHeaderLabels(headerLabels);
        // The widths the window was drawn with, or more where the application font needs it.
        const int widths[] = {60, 40, 40, 60, 60};
        // Only the first five columns get widths; Comment, the last, stretches to fill the view.
        for (int column = 0; column < 5; ++column)
            tvTraceOutput->setColumnWidth(column, qMax(widths[column], traceColumnWidth(tvTraceOutput, column)));
        // Clears the trace selection before each insertion; see rowsAboutToBeInserted.
        connect(traceModel, &QAbstractItemModel::rowsAboutToBeInserted, this, &VTXTraceWindow::rowsAboutToBeInserted);
        // Emitted with the buffer mutex held, before the next row is appended: the model must be
        // empty when the signal returns.
        connect(&globalTrace, &VTXTrace::clearTrace, this, &VTXTraceWindow::clearTrace, Qt::DirectConnection);
    }

    // Owned by the window and deleted in the destructor.
    programModel = new QStandardItemModel;
    tvProgram->setModel(programModel);
    tvProgram->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvProgram->setSelectionMode(QAbstractItemView::ExtendedSelection);
    programSelection = tvProgram->selectionModel();
    programModel->setHorizontalHeaderLabels(headerLabels);
    tvProgram->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tvProgram->verticalHeader()->setDefaultSectionSize(20);
    tvProgram->horizontalHeader()->setStretchLastSection(true);
    // The Comment column is hidden in the program view but kept in the model, so files still hold
    // it.
    tvProgram->setColumnHidden(Comment, true);

    serializer = new VTXTraceSerializer;

    player = new VTXStandardTracePlayer;
    player->setModel(programModel);
    // comm is still null at this point; setDeviceAccess replaces it.
    player->setCommunication(comm);
    player->setVerify(false);

    // The trace core starts with the buffer size shown in the spin box.
    globalTrace.traceBufferSize = sbTraceBufferSize->value();
    connect(&globalTrace, &VTXTrace::traceBufferClear, this, &VTXTraceWindow::on_pbClearTrace_clicked);
}

VTXTraceWindow::~VTXTraceWindow()
{
    // The player and serializer are created in the constructor without a parent, so the window
    // deletes them itself.
    delete player;
    delete serializer;
    // The view lets go of the model before the model is deleted.
    tvProgram->setModel(nullptr);
    delete programModel;
}

void VTXTraceWindow::setDeviceAccess(VTXCommunication *communication,
                                     std::function<QList<quint8>()> registerAddresses)
{
    // The window keeps comm for its own box operations; the player gets the same object.
    comm = communication;
    player->setCommunication(communication);
    this->registerAddresses = std::move(registerAddresses);
    // Enabled when there is a register map or a non-empty address function.
    pbSaveChipStatus->setEnabled(regMap || this->registerAddresses);
}

void VTXTraceWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
}

// Hex if "0x" appears anywhere in the text or the hex box is ticked. "0x1F" is read as hex; "31"
// is read as decimal unless the box is ticked.
int VTXTraceWindow::boxBase(const QString &text) const
{
    return (text.contains(QLatin1String("0x")) || cbHexFormat->isChecked()) ? 16 : 10;
}

uchar VTXTraceWindow::boxNumber(const QString &text) const
{
    // Text that does not convert gives 0, and only the low eight bits are kept. "-1" in decimal
    // gives 0xFF, and "0x1FF" (511) gives 0xFF.
    return uchar(shortNumber(text, boxBase(text)).value_or(0) & 0xFF);
}

bool VTXTraceWindow::boxesAccepted(const QString &operation, bool withValue)
{
    // Without a board nothing is sent, and the box number rule's 0 harms nothing.
    if (!comm)
        return true;
    // Builds the warning text. It names the box, what it held, the base it was read in and what
    // was expected.
    const auto refusal = [this](const QString &box, const QString &text, const QString &wanted) {
        if (text.isEmpty())
            return tr("The %1 box is empty; nothing was sent to the board.").arg(box);
        return tr("The %1 box holds \"%2\", read as %3, which is not %4; nothing was sent to the board.")
            .arg(box, text, boxBase(text) == 16 ? tr("hexadecimal") : tr("decimal"), wanted);
    };
    QString problem;
    const QString reg = leRegister->text();
    const std::optional<short> number = shortNumber(reg, boxBase(reg));
    // The register must fit a byte. "0x100" (256) or "300" in decimal is refused instead of being
    // cut to its low byte.
    if (!number || *number < 0 || *number > 255)
        problem = refusal(tr("Register"), reg, tr("a register number from 0 to 255"));
    else if (withValue && !shortNumber(leValue->text(), boxBase(leValue->text())))
        problem = refusal(tr("Value"), leValue->text(), tr("a number from -32768 to 32767"));
    // The Value only has to fit 16 signed bits; boxNumber later keeps its low byte.
    if (problem.isEmpty())
        return true;
    dialogs.warning(this, operation, problem);
    return false;
}

void VTXTraceWindow::recordAccess(QStringList cells, int result)
{
    // Only a failing access gets a Status text. A successful one leaves the cell as the caller
    // passed it, which is empty. cells must have at least Status + 1 entries; every caller passes
    // six.
    if (result != VTXCommunication::NoError)
        cells[Status] = VTXCommunication::errorText(result);
    addProgramRow(programModel, cells);
}

void VTXTraceWindow::addLog(QStringList texts)
{
    // Without a trace model the row is dropped.
    if (traceModel)
        addProgramRow(traceModel, texts);
}

void VTXTraceWindow::on_pbCopyClipboard_clicked()
{
    QString text;
    if (traceModel) {
        QList<int> rows;
        // Selected rows are taken in the order the selection model lists them. With none selected,
        // every row is copied in order.
        const QModelIndexList selected = traceSelection->selectedRows();
        for (const QModelIndex &index : selected)
            rows << index.row();
        if (rows.isEmpty()) {
            for (int row = 0; row < traceModel->rowCount(); ++row)
                rows << row;
        }
        const int columns = traceModel->columnCount();
        for (const int row : std::as_const(rows)) {
            // Each cell is followed by ";", and each row ends with a line feed; no header line is
            // written.
            for (int column = 0; column < columns; ++column)
                text += cellText(traceModel, row, column) + QLatin1Char(';');
            text += QLatin1Char('\n');
        }
    }
    // Without a trace model the clipboard is set to empty text.
    QApplication::clipboard()->setText(text);
}

// Rows record the 8-bit numbers actually used, in hex, so that a replay (which reads hex) does
// what was done whatever base the boxes were typed in.
void VTXTraceWindow::on_pbWriteRegister_clicked()
{
    if (!boxesAccepted(tr("Write Register"), true))
        return;
    // boxesAccepted passes any text when there is no board, so here a text that does not convert
    // simply gives 0.
    const uchar reg = boxNumber(leRegister->text());
    const uchar value = boxNumber(leValue->text());
    int result = VTXCommunication::NoError;
    if (comm)
        result = comm->writeRegister(reg, value, cbVerifyEnable->isChecked(), true, 3);
    if (cbAddToProgram->isChecked())
        recordAccess({QStringLiteral("Write"), hexText(reg), QStringLiteral("0xFF"), hexText(value), QString(),
                      leComment->text()},
                     result);
}

void VTXTraceWindow::on_pbModifyRegister_clicked()
{
    if (!boxesAccepted(tr("Modify Register"), true))
        return;
    const uchar reg = boxNumber(leRegister->text());
    const uchar value = boxNumber(leValue->text());
    // An empty Mask box means the whole register ("0xff").
    const QString maskText = leMask->text().isEmpty() ? QStringLiteral("0xff") : leMask->text();
    const uchar mask = boxNumber(maskText);
    int result = VTXCommunication::NoError;
    if (comm)
        result = comm->modifyRegister(reg, mask, value, cbVerifyEnable->isChecked(), true, 2);
    if (cbAddToProgram->isChecked())
        recordAccess({QStringLiteral("Modify"), hexText(reg), hexText(mask), hexText(value), QString(),
                      leComment->text()},
                     result);
}

void VTXTraceWindow::on_pbReadRegister_clicked()
{
    if (!boxesAccepted(tr("Read Register"), false))
        return;
    const uchar reg = boxNumber(leRegister->text());
    uchar value = 0;
    int result = VTXCommunication::NoError;
    if (comm)
        result = comm->readRegister(reg, &value, true, 1);
    // A failed read shows no value: what the box held is not the register's value.
    const bool read = result == VTXCommunication::NoError;
    leValue->setText(read ? hexText(value) : QString());
    // The row keeps the value read in decimal; the player does not read it back.
    if (cbAddToProgram->isChecked())
        recordAccess({QStringLiteral("Read"), hexText(reg), QStringLiteral("0xFF"),
                      read ? QString::number(value) : QString(), QString(), leComment->text()},
                     result);
}

// setWindowFlags hides the window and may move it, so the position is restored and the window is
// shown again.
void VTXTraceWindow::on_stayOnTopCB_clicked(bool on)
{
    const QPoint position = pos();
    setWindowFlags(on ? Qt::WindowFlags(Qt::WindowStaysOnTopHint) : Qt::WindowFlags());
    move(position);
    show();
}

void VTXTraceWindow::selectProgramRow(const QModelIndex &index)
{
    // Makes index current and selects its whole row, clearing any earlier selection.
    programSelection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void VTXTraceWindow::on_pbLineUp_clicked(bool clicked)
{
    Q_UNUSED(clicked);
    const QModelIndex current = tvProgram->currentIndex();
    // A row below 0 means there is no current row, so nothing is played.
    if (current.row() < 0)
        return;
    player->playLine(current.row());
    // Moves one row up after playing. At row 0 the index -1 is invalid, so the next step wraps to
    // the last row. With three rows and row 0 current, row 0 plays and row 2 becomes current.
    selectProgramRow(programModel->index(current.row() - 1, current.column()));
    if (current.row() == 0)
        selectProgramRow(programModel->index(programModel->rowCount() - 1, 0));
}

void VTXTraceWindow::on_pbLineDown_clicked(bool clicked)
{
    Q_UNUSED(clicked);
    const QModelIndex current = tvProgram->currentIndex();
    if (!current.isValid()) {
        // With no current row, the first press only selects row 0 and plays nothing.
        selectProgramRow(programModel->index(0, 0));
        return;
    }
    const int row = current.row();
    player->playLine(row);
    selectProgramRow(programModel->index(row + 1, current.column()));
    // After playing the last row, the current row wraps to row 0.
    if (row + 1 == programModel->rowCount())
        selectProgramRow(programModel->index(0, 0));
}

void VTXTraceWindow::on_pbClearTrace_clicked(bool on)
{
    Q_UNUSED(on);
    clearTrace();
}

void VTXTraceWindow::on_pbClearProgram_clicked(bool on)
{
    Q_UNUSED(on);
    // clear() also removes the header labels and column settings, so both are set again.
    programModel->clear();
    programModel->setHorizontalHeaderLabels(headerLabels);
    tvProgram->setColumnHidden(Comment, true);
}

void VTXTraceWindow::on_pbAddDelay_clicked(bool clicked)
{
    Q_UNUSED(clicked);
    const QStringList texts{QStringLiteral("Delay"), QString(), QString(), QStringLiteral("100"), QString(),
                            QStringLiteral("Delay Execution by x ms")};
    QList<QStandardItem *> items;
    for (int column = 0; column < texts.size(); ++column) {
        auto *item = new QStandardItem(texts.at(column));
        // Only the Value cell (the delay in milliseconds, 100 by default) is editable.
        item->setEditable(column == Value);
        items.append(item);
    }
    // Inserted after the current row when there is a selection, otherwise appended.
    if (programSelection->hasSelection())
        programModel->insertRow(programSelection->currentIndex().row() + 1, items);
    else
        programModel->appendRow(items);
}

void VTXTraceWindow::on_pbRun_clicked(bool clicked)
{
    Q_UNUSED(clicked);
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    programSelection->clearSelection();
    // The verify box is read when the run starts, not when the rows were recorded.
    player->setVerify(cbVerifyEnable->isChecked());
    // Plays every row inside this call, under the wait cursor, with the program selection cleared
    // before and after.
    player->play();
    programSelection->clearSelection();
    QApplication::restoreOverrideCursor();
}

void VTXTraceWindow::on_pbLoadProgram_clicked(bool clicked)
{
    Q_UNUSED(clicked);
    loadModel(tr("Open Command File"), tr("Command Files (*.xml)"), &VTXTraceSerializerInterface::loadLog);
}

void VTXTraceWindow::loadModel(const QString &caption, const QString &filter,
                               bool (VTXTraceSerializerInterface::*read)(QString, QStandardItemModel *))
{
    // An empty name means the dialog was cancelled, and nothing happens.
    const QString file = dialogs.getOpenFileName(this, caption, QDir::currentPath(), filter);
    if (file.isEmpty())
        return;
    // A file that cannot be read must not look like one that holds no rows.
    if (!(serializer->*read)(file, programModel))
        dialogs.warning(this, caption,
                        withReason(tr("The file %1 could not be read; nothing was added to the program.")
                                       .arg(QDir::toNativeSeparators(file))));
}

QString VTXTraceWindow::withReason(const QString &text) const
{
    const QString reason = serializer->errorString();
    // The serializer's reason, when it has one, goes on a line below the message.
    return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
}

void VTXTraceWindow::saveModel(QStandardItemModel *model, const QString &caption, const QString &filter,
                               bool (VTXTraceSerializerInterface::*write)(QString, QStandardItemModel *))
{
    const QString file = dialogs.getSaveFileName(this, caption, QDir::currentPath(), filter);
    // A null model means a trace save without a trace model; the dialog is still shown but nothing
    // is written.
    if (file.isEmpty() || !model)
        return;
    if (!(serializer->*write)(file, model))
        dialogs.warning(this, caption,
                        withReason(tr("The file %1 could not be written; it was left as it was.")
                                       .arg(QDir::toNativeSeparators(file))));
}

void VTXTraceWindow::on_pbSaveTrace_clicked(bool clicked)
{
    Q_UNUSED(clicked);
    // The trace buffer is saved in the same LogFile form as a program, so it can be loaded as one.
    saveModel(traceModel, tr("Save Command File"), tr("Command Files (*.xml)"), &VTXTraceSerializerInterface::saveLog);
}

void VTXTraceWindow::on_pbSaveProgram_clicked(bool clicked)
{
    Q_UNUSED(clicked);
    saveModel(programModel, tr("Save Command File"), tr("Command Files (*.xml)"),
              &VTXTraceSerializerInterface::saveLog);
}

void VTXTraceWindow::on_pbSaveChipStatus_clicked(bool clicked)
{
    Q_UNUSED(clicked);
    if (!registerAddresses)
        return;
    // The addresses are asked for on each click.
    const QList<quint8> addresses = registerAddresses();
    for (const quint8 address : addresses) {
        uchar value = 0;
        // A register that could not be read has no present value to write back.
        if (comm && comm->readRegister(address, &value, false, 99) != VTXCommunication::NoError)
            continue;
        // Each row writes the register's present value back under a 0xFF mask, so playing the
        // program restores that state.
        addProgramRow(programModel, {QStringLiteral("Write"), hexText(address), QStringLiteral("0xFF"),
                                     hexText(value), QString(),
                                     QStringLiteral("Write Register %1").arg(hexText(address))});
    }
}

void VTXTraceWindow::on_pbDeleteLine_clicked(bool clicked)
{
    Q_UNUSED(clicked);
    const QModelIndexList selected = programSelection->selectedRows();
    if (selected.isEmpty()) {
        // With nothing selected, the last row is removed.
        if (programModel->rowCount() > 0)
            programModel->removeRow(programModel->rowCount() - 1);
    } else {
        // Persistent indexes follow the rows that earlier removals shift.
        QList<QPersistentModelIndex> rows;
        for (const QModelIndex &index : selected)
            rows << QPersistentModelIndex(index);
        for (const QPersistentModelIndex &row : std::as_const(rows)) {
            // The check skips any index no longer valid when its turn comes.
            if (row.isValid())
                programModel->removeRow(row.row());
        }
    }
    programSelection->clearSelection();
}

void VTXTraceWindow::on_pbExport_pressed()
{
    saveModel(programModel, tr("Export File"), tr("Command Files (*.txt)"), &VTXTraceSerializerInterface::exportScript);
}

void VTXTraceWindow::on_pbImport_pressed()
{
    loadModel(tr("Import Command File"), tr("Command Files (*.txt)"), &VTXTraceSerializerInterface::importScript);
}

void VTXTraceWindow::on_pbCopySelection_clicked(bool clicked)
{
    Q_UNUSED(clicked);
    if (!traceModel)
        return;
    const int columns = traceModel->columnCount();
    QModelIndexList selected = traceSelection->selectedRows();
    const bool tookAll = selected.isEmpty();
    // Nothing selected means the whole table is selected for the copy. The row and column checks
    // avoid building an index at -1 in an empty table.
    if (tookAll && traceModel->rowCount() > 0 && columns > 0) {
        traceSelection->select(QItemSelection(traceModel->index(0, 0),
                                              traceModel->index(traceModel->rowCount() - 1, columns - 1)),
                               QItemSelectionModel::Select);
        selected = traceSelection->selectedRows();
    }
    for (const QModelIndex &index : std::as_const(selected)) {
        QList<QStandardItem *> items;
        for (int column = 0; column < columns; ++column) {
            const QStandardItem *item = traceModel->item(index.row(), column);
            // Cells are cloned, so program edits do not touch the trace. A missing cell becomes an
            // empty item.
            items.append(item ? item->clone() : new QStandardItem);
        }
        programModel->appendRow(items);
    }
    // Only a selection made here is cleared; the user's own selection stays.
    if (tookAll)
        traceSelection->clearSelection();
}

void VTXTraceWindow::on_sbTraceLevel_valueChanged(int value)
{
    // The spin box value is narrowed to qint8 for the trace core's level threshold.
    globalTrace.maxTraceLevel = qint8(value);
}

void VTXTraceWindow::on_sbTraceBufferSize_valueChanged(int value)
{
    globalTrace.traceBufferSize = value;
}

void VTXTraceWindow::rowsAboutToBeInserted(const QModelIndex &parent, int first, int last)
{
    Q_UNUSED(parent);
    Q_UNUSED(first);
    Q_UNUSED(last);
    // Runs before every row insertion into the trace model, so selected trace rows are cleared as
    // new trace rows arrive.
    if (traceSelection)
        traceSelection->clearSelection();
}

void VTXTraceWindow::clearTrace()
{
    // Also reached directly from the trace core's clearTrace, on the emitting thread.
    if (!traceModel)
        return;
    // clear() removes the header labels too, so they are set again.
    traceModel->clear();
    traceModel->setHorizontalHeaderLabels(headerLabels);
}
