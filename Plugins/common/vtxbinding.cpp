/*
 * Builds binding-table rows and applies them to a form's controls. bindTable finds each row's
 * control by object name and passes it to bindControl. bindControl tries the four register-bound
 * control types and copies the row into the control's VTXControl part. It then connects the
 * user-change signal to the write slot and the communication object's dataChanged to update, and
 * marks the control active. Rows made by the factories leave every field they do not name at its
 * member default.
 */
#include "vtxbinding.h"

#include "vtxcheckbox.h"
#include "vtxcombobox.h"
#include "vtxcommunication.h"
#include "vtxgroupbox.h"
#include "vtxradiobutton.h"

#include <QtDebug>

namespace {

// Takes the dataChanged overload with the same four arguments as the controls' update, so that the
// connections below can name it by pointer.
constexpr auto dataChangedSignal =
    qOverload<unsigned char, unsigned char, bool, unsigned char>(&VTXCommunication::dataChanged);

// Copies the fields that all four control types share; shift, inverted and the styles are set by
// bindControl afterwards, per type.
void setFields(VTXControl *c, VTXCommunication *comm, const VTXBinding &row)
{
    c->reg = row.reg;
    c->mask = row.mask;
    c->comm = comm;
    c->isSubreg = row.isSubreg;
    c->subreg = row.subreg;
    c->preselectReg = row.preselectReg;
    c->preselectMask = row.preselectMask;
    c->verify = row.verify;
    c->doEmit = row.doEmit;
    c->trcLevel = row.trcLevel;
}

} // namespace

// Only name, register and mask are set, so verify and doEmit stay true, trcLevel stays 1 and
// preselectReg stays 0xff (no preselect).
VTXBinding VTXBinding::check(const char *objectName, unsigned char reg, unsigned char mask)
{
    VTXBinding row;
    row.objectName = objectName;
    row.reg = reg;
    row.mask = mask;
    return row;
}

// Same as a check row except for inverted.
VTXBinding VTXBinding::radio(const char *objectName, unsigned char reg, unsigned char mask, bool inverted)
{
    VTXBinding row = check(objectName, reg, mask);
    row.inverted = inverted;
    return row;
}

// Example: mask 0x3 and shift 4 make the field bits 0x30, so a register value 0x20 gives ((0x3 <<
// 4) & 0x20) >> 4 = 2 and shows item 2.
VTXBinding VTXBinding::combo(const char *objectName, unsigned char reg, unsigned char mask, unsigned char shift,
                             const QStringList &items)
{
    VTXBinding row = check(objectName, reg, mask);
    row.shift = shift;
    row.items = items;
    return row;
}

bool VTXBinding::bindControl(QWidget *control, VTXCommunication *comm, const VTXBinding &row)
{
    // Each control class brings the widget's own update overloads in with a using declaration, so
    // the register update has to be picked out by its signature.
    constexpr auto updateArgs = qOverload<unsigned char, unsigned char, bool, unsigned char>;

    if (auto *box = qobject_cast<VTXComboBox *>(control)) {
        // Items first: filling an unconnected box writes nothing.
        box->addItems(row.items);
        setFields(box, comm, row);
        box->shift = row.shift;
        // Every index change reaches onChange, which writes nothing while updating is set or when
        // comm is null.
        QObject::connect(box, qOverload<int>(&QComboBox::currentIndexChanged), box, &VTXComboBox::onChange);
        // Without comm the control keeps its own state and is never told about register values.
        if (comm)
            QObject::connect(comm, dataChangedSignal, box, updateArgs(&VTXComboBox::update));
        // Set only after the fields and connections are in place; update ignores dataChanged while
        // active is false.
        box->active = true;
        return true;
    }
    if (auto *box = qobject_cast<VTXCheckBox *>(control)) {
        setFields(box, comm, row);
        box->inverted = row.inverted;
        // clicked is not sent by setChecked, so only a user click, or the clicked that
        // showOnButton emits while updating is set, reaches onClick.
        QObject::connect(box, &QAbstractButton::clicked, box, &VTXCheckBox::onClick);
        if (comm)
            QObject::connect(comm, dataChangedSignal, box, updateArgs(&VTXCheckBox::update));
        box->active = true;
        return true;
    }
    if (auto *button = qobject_cast<VTXRadioButton *>(control)) {
        setFields(button, comm, row);
        button->inverted = row.inverted;
        QObject::connect(button, &QAbstractButton::clicked, button, &VTXRadioButton::onClick);
        if (comm)
            QObject::connect(comm, dataChangedSignal, button, updateArgs(&VTXRadioButton::update));
        button->active = true;
        return true;
    }
    // A group box gets no write connection, only the display update.
    if (auto *group = qobject_cast<VTXGroupBox *>(control)) {
        setFields(group, comm, row);
        group->inverted = row.inverted;
        group->onStyle = row.onStyle;
        group->offStyle = row.offStyle;
        if (comm)
            QObject::connect(comm, dataChangedSignal, group, updateArgs(&VTXGroupBox::update));
        group->active = true;
        return true;
    }
    // Any other widget, such as a plain QCheckBox with the row's name, is left unbound.
    return false;
}

bool VTXBinding::bindTable(QWidget *form, VTXCommunication *comm, const QList<VTXBinding> &table)
{
    // Stays true only when every row binds; an empty table returns true.
    bool all = true;
    for (const VTXBinding &row : table) {
        // A null form makes every row fail and be warned about.
        QWidget *control = form ? form->findChild<QWidget *>(QLatin1String(row.objectName)) : nullptr;
        if (!control || !bindControl(control, comm, row)) {
            qWarning("VTXBinding: no register-bound control \"%s\" in the form", row.objectName ? row.objectName : "");
            all = false;
        }
    }
    return all;
}
