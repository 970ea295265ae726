/*
 * Group box that shows register bits through its style sheet and has no write path.
 */
#include "vtxgroupbox.h"

VTXGroupBox::VTXGroupBox(QWidget *parent)
    : QGroupBox(parent)
{
}

void VTXGroupBox::update(unsigned char r, unsigned char s, bool sub, unsigned char value)
{
    if (!active || !matches(r, s, sub))
        return;
    // Every matching dataChanged sets one of the two style sheets again.
    setStyleSheet(isOn(value) ? onStyle : offStyle);
}
