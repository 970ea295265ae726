#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;
class VTXCommunication;

// One row of a form's binding table: which control shows and writes which register field.
// The fields after `items` keep the controls' defaults unless a row names them.
class VTXBinding
{
public:
    const char *objectName = nullptr; // the control's object name in the form
    unsigned char reg = 0;
    unsigned char mask = 0;           // a combo box's field bits before shifting
    unsigned char shift = 0;          // combo box only
    bool inverted = false;            // check box, radio button, group box
    QStringList items = {};           // combo box: its items, added before any connection
    bool verify = true;               // write flags of check and combo boxes
    bool doEmit = true;
    unsigned char trcLevel = 1;
    bool isSubreg = false;
    unsigned char subreg = 0;
    unsigned char preselectReg = 0xff;
    unsigned char preselectMask = 0xff;
    QString onStyle = {};             // group box only
    QString offStyle = {};

    // Rows of a binding table: a check box, a radio button (inverted: on while the bits are 0),
    // a combo box showing the field (value >> shift) & mask as its index.
    static VTXBinding check(const char *objectName, unsigned char reg, unsigned char mask);
    static VTXBinding radio(const char *objectName, unsigned char reg, unsigned char mask, bool inverted);
    static VTXBinding combo(const char *objectName, unsigned char reg, unsigned char mask, unsigned char shift,
                            const QStringList &items);

    // Binds the control of each row, found by object name below form, in table order. False when
    // a row names no register-bound control (a warning names it); the other rows are still bound.
    static bool bindTable(QWidget *form, VTXCommunication *comm, const QList<VTXBinding> &table);
    // Binds one control as row says (the row's object name is not looked at): a combo box gets its
    // items first, then the fields and comm are set, the control's write slot and comm's
    // dataChanged are connected, and the control becomes active. False when control is not a
    // register-bound control.
    static bool bindControl(QWidget *control, VTXCommunication *comm, const VTXBinding &row);
};
