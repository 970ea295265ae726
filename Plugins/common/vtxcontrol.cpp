#include "vtxcontrol.h"

#include "vtxcommunication.h"

#include <QAbstractButton>

VTXControl::VTXControl()
    : comm(nullptr),
      reg(0),
      subreg(0),
      mask(0),
      shift(0),
      preselectReg(0xff),
      preselectMask(0xff),
      active(false),
      updating(false),
      isSubreg(false),
      doEmit(true),
      verify(true),
      trcLevel(1),
      inverted(false)
{
}

bool VTXControl::matches(unsigned char r, unsigned char s, bool sub) const
{
    if (!isSubreg)
        return r == reg; // a plain field follows its register whichever sub-register changed
    return sub && r == reg && s == subreg;
}

bool VTXControl::isOn(unsigned char value) const
{
    return ((value & mask) != 0) != inverted;
}

void VTXControl::writeField(unsigned char value, unsigned char fieldMask, bool alwaysVerifyAndEmit)
{
    active = false; // ignore the echo of this write
    if (preselectReg != 0xff)
        comm->setSubRegisterControl(preselectReg, preselectMask);
    // The result is not looked at: a failed write leaves the widget as the user set it, and
    // dataChanged (only sent after a successful access) corrects it at the next read.
    if (isSubreg)
        comm->modifySubRegister(reg, fieldMask, value, subreg, true, true, 1);
    else if (alwaysVerifyAndEmit)
        comm->modifyRegister(reg, fieldMask, value, true, true, 1);
    else
        comm->modifyRegister(reg, fieldMask, value, verify, doEmit, trcLevel);
    active = true;
}

void VTXControl::showOnButton(QAbstractButton *button, unsigned char r, unsigned char s, bool sub, unsigned char value)
{
    if (!active || !matches(r, s, sub))
        return;
    const bool checked = isOn(value);
    button->setChecked(checked);
    updating = true;
    emit button->clicked(checked);
    updating = false;
}
