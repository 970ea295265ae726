#include "vtxcheckbox.h"

VTXCheckBox::VTXCheckBox(QWidget *parent)
    : QCheckBox(parent)
{
}

void VTXCheckBox::update(unsigned char r, unsigned char s, bool sub, unsigned char value)
{
    if (!active || !matches(r, s, sub))
        return;
    const bool checked = isOn(value);
    setChecked(checked);
    // Other receivers of clicked follow the register as if the user had clicked; this control's
    // own write slot sees updating and writes nothing.
    updating = true;
    emit clicked(checked);
    updating = false;
}

void VTXCheckBox::onClick(bool checked)
{
    if (!comm || updating)
        return;
    writeField(checked != inverted ? VTXControl::mask : 0, VTXControl::mask, false);
}
