#include "vtxradiobutton.h"

VTXRadioButton::VTXRadioButton(QWidget *parent)
    : QRadioButton(parent)
{
}

void VTXRadioButton::update(unsigned char r, unsigned char s, bool sub, unsigned char value)
{
    if (!active || !matches(r, s, sub))
        return;
    const bool checked = isOn(value);
    setChecked(checked);
    updating = true;
    emit clicked(checked);
    updating = false;
}

void VTXRadioButton::onClick(bool checked)
{
    if (!comm || updating)
        return;
    writeField(checked != inverted ? VTXControl::mask : 0, VTXControl::mask, true);
}
