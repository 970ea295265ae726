#include "vtxcombobox.h"

VTXComboBox::VTXComboBox(QWidget *parent)
    : QComboBox(parent)
{
}

void VTXComboBox::update(unsigned char r, unsigned char s, bool sub, unsigned char value)
{
    if (!active || !matches(r, s, sub))
        return;
    // A field value beyond the items selects none (index -1).
    const int index = ((int(VTXControl::mask) << shift) & value) >> shift;
    updating = true;
    setCurrentIndex(index);
    updating = false;
}

void VTXComboBox::onChange(int index)
{
    // Without a current item (cleared, or a field value beyond the items) there is no value to
    // write; shifting -1 would also be undefined.
    if (!comm || updating || index < 0)
        return;
    writeField(uchar(uchar(index) << shift), uchar(VTXControl::mask << shift), false);
}
