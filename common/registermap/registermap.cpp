/*
 * Main window that shows a chip's register table and keeps it in step with the chip. readOnce
 * locks the read-out mutex, which may be shared when one is passed in, reads every read-out entry
 * and emits registerChanged. A queued connection delivers each value to onUpdateThreadChanged,
 * which finds the row by address text and shows it. User edits of bit cells, value cells or the
 * edit dialog write through the communication object, and a failed write restores the row from
 * shownValues. OwnChange counts the map's own table updates, so onItemChanged ignores them.
 */
#include "registermap.h"

#include "registersettingsdock.h"
#include "registertable.h"
#include "screenfit.h"
#include "vtxcommunication.h"

#include <QAction>
#include <QCloseEvent>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMutex>
#include <QPointer>
#include <QSettings>

namespace {

constexpr uchar MapTraceLevel = 1;

const QLatin1String SettingsOrganisation("vantorix");
const QLatin1String SettingsApplication("XNE GUI");
const QLatin1String SettingsGroup("RegMap_Window");

} // namespace

// Marks the map's own changes of its table for as long as it lives.
class RegisterMap::OwnChange
{
public:
    // Scopes nest: each one adds one, and the map counts as changing its own table while the count
    // is above zero.
    explicit OwnChange(RegisterMap *map) : map(map) { ++map->ownChanges; }
    ~OwnChange() { --map->ownChanges; }
    OwnChange(const OwnChange &) = delete;
    OwnChange &operator=(const OwnChange &) = delete;

private:
    RegisterMap *map;
};

RegisterMap::RegisterMap(QObject *modeSource, VTXCommunication *communication, const QString &descriptionFile,
                         QMutex *mutex)
    : QMainWindow(nullptr), communication(communication)
{
    // Reads from the current directory. A missing or malformed file throws out of the constructor
    // before the table is built.
    description = std::make_unique<RegisterDescription>(QStringLiteral("."), descriptionFile);

    readoutMutex = mutex;
    // Without a shared mutex, the map creates one of its own and deletes it on destruction.
    if (!readoutMutex) {
        readoutMutex = new QMutex;
        ownsMutex = true;
    }

    readout = description->readoutList();

    table = new RegisterTable(description.get());
    setCentralWidget(table);
    // One zero per row, so a failed write can restore a row even before the first read.
    for (int row = 0; row < table->rowCount(); ++row)
        shownValues.append(0);

    setWindowTitle(tr("Register Map"));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint);
    createActions();

    // Runs under OwnChange and fills shownValues from the table in its new base.
    changeValueBase();

    // The communication object may belong to a plugin: connected by signature text.
    connect(communication, SIGNAL(dataChanged(unsigned char, unsigned char, bool, unsigned char)), this,
            SLOT(onDataChanged(unsigned char, unsigned char, bool, unsigned char)));
    connect(table, &QTableWidget::itemPressed, this, &RegisterMap::onItemPressed);
    // itemPressed comes for every mouse button: the filter notes which one it was.
    table->viewport()->installEventFilter(this);
    if (modeSource)
        connect(modeSource, SIGNAL(modeChanged(bool)), this, SLOT(onModeChanged(bool)));
    if (description->editValueEnabled())
        connect(table, &QTableWidget::itemDoubleClicked, this, &RegisterMap::onItemDoubleClick);
    // Queued, so the table is updated in the map's thread after the emitter returns, whichever
    // thread emitted.
    connect(this, &RegisterMap::registerChanged, this, &RegisterMap::onUpdateThreadChanged, Qt::QueuedConnection);

    lastChangedColumn = 0;
    restoreWindowSettings();

    setMinimumHeight(200);
    setMinimumWidth(200);
    resize(table->width(), 600);
    keepInsideScreen(this);

    // Last, so that nothing done while building counts as an edit.
    connect(table, &QTableWidget::cellChanged, this, &RegisterMap::onItemChanged);
}

RegisterMap::~RegisterMap()
{
    // The table and the dock go before the description they read.
    delete table;
    table = nullptr;
    delete dock;
    dock = nullptr;
    description.reset();
    readout.clear();
    if (ownsMutex)
        delete readoutMutex;
}

void RegisterMap::createActions()
{
    readoutAct = new QAction(tr("&Readout Registers"), this);
    readoutAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    // qOverload<> picks the overload without arguments.
    connect(readoutAct, &QAction::triggered, this, qOverload<>(&RegisterMap::readOnce));

    valueBaseAct = new QAction(tr("&Toggle Value Hex/Dec"), this);
    valueBaseAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    valueBaseAct->setCheckable(true);
    valueBaseAct->setChecked(true);
    connect(valueBaseAct, &QAction::triggered, this, &RegisterMap::changeValueBase);

    stayOnTopAct = new QAction(tr("&Stay On Top"), this);
    stayOnTopAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    stayOnTopAct->setCheckable(true);
    stayOnTopAct->setChecked(false);
    connect(stayOnTopAct, &QAction::triggered, this, &RegisterMap::stayOnTop);

    fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(readoutAct);
    viewMenu = menuBar()->addMenu(tr("&View"));
    viewMenu->addAction(valueBaseAct);
    viewMenu->addAction(stayOnTopAct);
}

// ---- reading ----

void RegisterMap::readOnce()
{
    // Reads from the menu, the shortcut or showEvent pass true for doemit.
    readOnce(true);
}

void RegisterMap::readOnce(bool doemit)
{
    // When another read holds the mutex, the call returns at once without waiting and emits no
    // readOnceFinished.
    if (!communication->isConnected() || !readoutMutex->tryLock())
        return;

    // A failed read leaves the row as it was.
    auto readPlain = [this, doemit](quint16 address) {
        uchar value = 0;
        if (communication->readRegister(uchar(address), &value, doemit, MapTraceLevel) == VTXCommunication::NoError)
            emit registerChanged(QString::number(address), value, false, 0xFF);
    };

    // Control registers whose select bits a sub-register read changed after their own row was read.
    QList<quint16> reselected;
    // Example: plain 10 is read, then sub-register "20-1" with control register 10 changes its
    // select bits, so 10 goes into reselected and is read again after the loop. Had plain 10 come
    // after the sub-register, removeAll would drop it there, because that later read already shows
    // the current value.
    for (const ReadoutEntry &entry : std::as_const(readout)) {
        if (!entry.isSub) {
            reselected.removeAll(entry.address);
            readPlain(entry.address);
            continue;
        }
        // Without usable control settings the sub-address cannot be selected.
        if (!entry.control)
            continue;
        const quint16 control = quint16(entry.control->controlRegister);
        // Gives the communication object the control register and mask that select the sub-address
        // before each sub-register read.
        communication->setSubRegisterControl(control, entry.control->controlMask());
        if (!reselected.contains(control))
            reselected.append(control);
        uchar value = 0;
        if (communication->readSubRegister(uchar(entry.address), &value, entry.subAddress, true, MapTraceLevel) ==
            VTXCommunication::NoError)
            emit registerChanged(QString::number(entry.address), value, true, entry.subAddress);
    }
    // Read those once more, so their rows show what the chip holds now.
    for (const ReadoutEntry &entry : std::as_const(readout))
        if (!entry.isSub && reselected.contains(entry.address)) {
            reselected.removeAll(entry.address);
            readPlain(entry.address);
        }

    // Unlocked before readOnceFinished, so a receiver of that signal can start another read.
    readoutMutex->unlock();
    emit readOnceFinished();
}

void RegisterMap::onDataChanged(unsigned char reg, unsigned char subreg, bool isSubreg, unsigned char val)
{
    // Takes the same queued path as values read here.
    emit registerChanged(QString::number(reg), val, isSubreg, subreg);
}

void RegisterMap::onUpdateThreadChanged(QString regAddress, unsigned char regValue, bool isSubRegister,
                                        unsigned char regSubaddress)
{
    QString key = regAddress;
    // Register 20, sub-address 1 gives key "20-1". The key must equal the file's address text
    // exactly, so "020" in the file never matches.
    if (isSubRegister)
        key += QLatin1Char('-') + QString::number(regSubaddress);
    const int row = description->rowOf(key);
    if (row < 0)
        return;
    // The table's cellChanged during the update must not be taken as a user edit.
    OwnChange own(this);
    table->showRegisterValue(row, regValue);
    shownValues[row] = regValue;
}

// ---- writing ----

int RegisterMap::writeRow(const RegisterInfo &info, unsigned char value)
{
    const uchar reg = uchar(RegisterDescription::registerNumber(info.address));
    const uchar sub = uchar(RegisterDescription::subAddress(info.address));
    // A row with a control is written as a sub-register, with sub-address 0 when its address has
    // no "-".
    if (info.control) {
        communication->setSubRegisterControl(ushort(info.control->controlRegister), info.control->controlMask());
        return communication->writeSubRegister(reg, value, sub, true, true, MapTraceLevel);
    }
    return communication->writeRegister(reg, value, verifyWrites, true, MapTraceLevel);
}

void RegisterMap::restoreRow(int row)
{
    OwnChange own(this);
    // Shows the last value known to be on the chip, under OwnChange so that no write follows.
    table->showRegisterValue(row, uchar(shownValues.value(row)));
}

bool RegisterMap::eventFilter(QObject *watched, QEvent *event)
{
    if (table && watched == table->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Only records the button: the event continues to the table unchanged.
            pressedButton = static_cast<QMouseEvent *>(event)->button();
            break;
        case QEvent::MouseButtonRelease:
            pressedButton = Qt::NoButton;
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void RegisterMap::onItemPressed(QTableWidgetItem *item)
{
    // A right or middle click on a bit cell must not write the chip.
    if (pressedButton != Qt::NoButton && pressedButton != Qt::LeftButton)
        return;
    // Only writable bit cells are selectable.
    if (!item || !(item->flags() & Qt::ItemIsSelectable) || !(item->flags() & Qt::ItemIsEnabled))
        return;
    const int row = item->row();
    {
        OwnChange own(this);
        // The flip and the value update run under OwnChange, so that only the single write below
        // reaches the chip.
        item->setText(item->text() == QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("0"));
        table->updateValueFromBits(row);
    }
    const uchar value = uchar(table->rowValue(row));
    const RegisterInfo info = description->registerInfo(row);
    // On a failed write the bit flip is undone from shownValues.
    if (writeRow(info, value) != VTXCommunication::NoError) {
        restoreRow(row);
        return;
    }
    shownValues[row] = value;
    emit registerChanged(info.address, value, info.control.has_value(),
                         uchar(RegisterDescription::subAddress(info.address)));
}

void RegisterMap::onItemChanged(int row, int column)
{
    // Only the user's edit of a value cell writes; the map's own updates of the table never do.
    if (ownChanges > 0 || column != RegisterTable::ValueColumn) {
        lastChangedColumn = column;
        return;
    }
    QTableWidgetItem *valueItem = table->item(row, RegisterTable::ValueColumn);
    if (!valueItem)
        return;

    OwnChange own(this);
    lastChangedColumn = RegisterTable::ValueColumn;
    QString text = valueItem->text();
    bool ok = false;
    uint number;
    if (table->hexView()) {
        // A missing prefix is added, and toUShort with base 16 accepts it: "1f" becomes "0x1f",
        // which is 31.
        if (!text.contains(QLatin1String("0x"))) {
            text = QLatin1String("0x") + text;
            valueItem->setText(text);
        }
        number = text.toUShort(&ok, 16);
    } else {
        number = text.toUShort(&ok, 10);
    }
    // Text that is not a number, or that lies outside 0..65535, puts the row back as it was.
    if (!ok) {
        restoreRow(row);
        return;
    }

    // Only the low byte is kept, so 300 gives 44.
    uchar value = uchar(number & 0xFF);
    for (int c = RegisterTable::FirstBitColumn; c <= RegisterTable::LastBitColumn; ++c) {
        // Column c holds bit LastBitColumn - c, so the last bit column is bit 0.
        const int bit = RegisterTable::LastBitColumn - c;
        QTableWidgetItem *cell = table->item(row, c);
        if (cell && (cell->flags() & Qt::ItemIsSelectable))
            cell->setText((value >> bit) & 1 ? QStringLiteral("1") : QStringLiteral("0"));
        else
            value = uchar(value & ~(1u << bit));
    }
    // Rewrites the cell in the current base, so the cell shows exactly the value written.
    valueItem->setText(table->hexView() ? QLatin1String("0x") + QString::number(value, 16) : QString::number(value));

    if (writeRow(description->registerInfo(row), value) != VTXCommunication::NoError)
        restoreRow(row);
    else
        shownValues[row] = value;
}

void RegisterMap::writeRegisterValue(const RegisterInfo &info, unsigned char value)
{
    uchar mask = 0xFF;
    // The mask clears every read-only bit; bit 0 read-only gives 0xFE.
    for (int i = 0; i < info.bits.size() && i < 8; ++i)
        if (info.bits[i].readOnly)
            mask = uchar(mask & ~(1u << i));

    const uchar reg = uchar(RegisterDescription::registerNumber(info.address));
    const uchar sub = uchar(RegisterDescription::subAddress(info.address));
    if (info.control) {
        communication->setSubRegisterControl(ushort(info.control->controlRegister), info.control->controlMask());
        // A full mask writes the whole byte; any read-only bit switches to a masked modify.
        // Results are ignored, and neither the table nor shownValues is touched here.
        if (mask == 0xFF)
            communication->writeSubRegister(reg, value, sub, true, true, MapTraceLevel);
        else
            communication->modifySubRegister(reg, mask, value, sub, true, true, MapTraceLevel);
    } else if (mask == 0xFF) {
        communication->writeRegister(reg, value, verifyWrites, true, MapTraceLevel);
    } else {
        communication->modifyRegister(reg, mask, value, verifyWrites, true, MapTraceLevel);
    }
}

void RegisterMap::writeAddressValue(const QString &address, unsigned char value)
{
    const int row = description->rowOf(address);
    // Unknown addresses and rows whose eight bits are all read-only are ignored.
    if (row < 0)
        return;
    const RegisterInfo info = description->registerInfo(row);
    if (info.allReadOnly)
        return;
    writeRegisterValue(info, value);
}

bool RegisterMap::hasAddress(const QString &address) const
{
    return description->hasAddress(address);
}

QList<unsigned char> RegisterMap::registerAddresses() const
{
    QList<unsigned char> list;
    for (const ReadoutEntry &entry : readout)
        list.append(uchar(entry.address & 0xFF));
    return list;
}

void RegisterMap::onItemDoubleClick(QTableWidgetItem *item)
{
    if (!item || item->column() != RegisterTable::ValueColumn)
        return;
    const int row = item->row();
    if (description->registerInfo(row).allReadOnly)
        return;
    // Opened once the view has finished with the double click: the map may be deleted while the
    // dialog is open, and the view must not be in the middle of an event then.
    QMetaObject::invokeMethod(this, [this, row] { editRowValue(row); }, Qt::QueuedConnection);
}

void RegisterMap::editRowValue(int row)
{
    const int shown = table->rowValue(row);
    // Tracks the map across the modal dialog, which runs its own event loop.
    QPointer<RegisterMap> self(this);
    bool ok = false;
    // Limited to 0..255. It starts from the shown value, or 0 when rowValue is negative.
    const int value = QInputDialog::getInt(this, tr("Edit Register Value"), tr("Register value:"),
                                           shown < 0 ? 0 : shown, 0, 255, 1, &ok);
    // The board, and with it the map, can be gone by now.
    if (!self || !ok)
        return;
    writeRegisterValue(description->registerInfo(row), uchar(value));
}

// ---- window ----

void RegisterMap::onModeChanged(bool on)
{
    // The old dock is always removed, and a new one is built only when the mode is on.
    if (dock) {
        removeDockWidget(dock);
        delete dock;
        dock = nullptr;
    }
    if (on) {
        dock = new RegisterSettingsDock(this);
        addDockWidget(Qt::BottomDockWidgetArea, dock);
    }
}

void RegisterMap::changeValueBase()
{
    valueBaseAct->setChecked(valueBaseAct->isChecked());
    OwnChange own(this);
    // The toggle's own cell updates must not write, and shownValues is refreshed to the values as
    // now shown.
    table->toggleValueBase();
    for (int row = 0; row < shownValues.size(); ++row)
        shownValues[row] = table->rowValue(row);
}

void RegisterMap::stayOnTop(bool on)
{
    const QPoint position = pos();
    // Changing the window flags hides the window, so the position is kept, put back and the window
    // shown again.
    setWindowFlags(on ? Qt::WindowFlags(Qt::WindowStaysOnTopHint) : Qt::WindowFlags());
    move(position);
    show();
}

void RegisterMap::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    setMaximumWidth(table->requiredWidth());
    // Every show starts a read-out through the action.
    readoutAct->trigger();
}

void RegisterMap::closeEvent(QCloseEvent *event)
{
    saveWindowSettings();
    event->accept();
}

void RegisterMap::saveAndClose()
{
    saveWindowSettings();
    close();
}

void RegisterMap::saveWindowSettings()
{
    QSettings settings(SettingsOrganisation, SettingsApplication);
    settings.beginGroup(SettingsGroup);
    settings.setValue(QStringLiteral("size"), size());
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("visible"), isVisible());
    settings.endGroup();
}

void RegisterMap::restoreWindowSettings()
{
    QSettings settings(SettingsOrganisation, SettingsApplication);
    settings.beginGroup(SettingsGroup);
    // Without a stored size, the window uses the table's required size. A stored geometry then
    // overrides both.
    resize(settings.value(QStringLiteral("size"), QSize(table->requiredWidth(), table->requiredHeight())).toSize());
    restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    settings.endGroup();
}
