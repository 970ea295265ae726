/*
 * Check-box half of the register binding: update shows the field, and onClick writes either the
 * whole mask or 0 with the row's write flags.
 */
#include "vtxcheckbox.h"

VTXCheckBox::VTXCheckBox(QWidget *parent)
    : QCheckBox(parent)
{
}

void VTXCheckBox::update(unsigned char r, unsigned char s, bool sub, unsigned char value)
{
    showOnButton(this, r, s, sub, value);
}

void VTXCheckBox::onClick(bool checked)
{
    if (!comm || updating)
        return;
    writeField(checked != inverted ? VTXControl::mask : 0, VTXControl::mask, false);
}
