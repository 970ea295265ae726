/*
 * Radio-button half of the register binding: update shows the field, and onClick writes the whole
 * mask or 0.
 */
#include "vtxradiobutton.h"

VTXRadioButton::VTXRadioButton(QWidget *parent)
    : QRadioButton(parent)
{
}

void VTXRadioButton::update(unsigned char r, unsigned char s, bool sub, unsigned char value)
{
    showOnButton(this, r, s, sub, value);
}

void VTXRadioButton::onClick(bool checked)
{
    if (!comm || updating)
        return;
    // A button unchecked by its exclusive group emits toggled but not clicked, so only the clicked
    // button writes.
    writeField(checked != inverted ? VTXControl::mask : 0, VTXControl::mask, true);
}
