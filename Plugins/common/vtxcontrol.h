#pragma once

class QAbstractButton;
class VTXCommunication;

// The part of a check box, radio button, combo box or group box that binds it to one field of a
// chip register. The control follows the communication object's dataChanged and writes its field
// with a read-modify-write when the user changes it; it ignores the echo of its own write.
// In the control classes `mask` meets QWidget::mask(): name it VTXControl::mask there.
class VTXControl
{
public:
    // Shows the field of a register value (the arguments of dataChanged); a Qt slot in every
    // control class.
    virtual void update(unsigned char reg, unsigned char subreg, bool isSubreg, unsigned char value) = 0;

    VTXCommunication *comm;  // written through; null: the control never writes
    unsigned char reg;
    unsigned char subreg;    // used only when isSubreg
    unsigned char mask;      // a combo box's field bits before shifting
    unsigned char shift;     // combo box only: position of the field's lowest bit
    unsigned char preselectReg;  // passed to setSubRegisterControl before each write; 0xff: none
    unsigned char preselectMask;
    bool active;             // follows dataChanged; false while its own write runs
    bool updating;           // set while update changes the widget, so the write slot does nothing
    bool isSubreg;
    bool doEmit;             // flags of the plain-register writes of check and combo boxes
    bool verify;
    unsigned char trcLevel;
    bool inverted;           // reads as on when the masked bits are all 0

protected:
    VTXControl();
    // Controls are owned and deleted by their Qt parent, never through this type.
    ~VTXControl() = default;
    VTXControl(const VTXControl &) = delete;
    VTXControl &operator=(const VTXControl &) = delete;

    // Whether a dataChanged is about this control's register.
    bool matches(unsigned char reg, unsigned char subreg, bool isSubreg) const;
    // Whether a check box, radio button or group box reads as on for a register value.
    bool isOn(unsigned char value) const;
    // update of a check box or radio button: shows the field and emits clicked, so other receivers
    // follow the register as if the user had clicked; the control's own write slot sees updating
    // and writes nothing.
    void showOnButton(QAbstractButton *button, unsigned char reg, unsigned char subreg, bool isSubreg,
                      unsigned char value);
    // Writes value into the bits of fieldMask. A sub-register field, and every field of a radio
    // button (alwaysVerifyAndEmit), is written with verify, emit and trace level 1.
    void writeField(unsigned char value, unsigned char fieldMask, bool alwaysVerifyAndEmit);
};
