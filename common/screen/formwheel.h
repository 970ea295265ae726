#pragma once

class QScrollArea;

// From now on a wheel turned over a combo box, spin box or slider of the area's form scrolls the
// form unless that control has the keyboard focus: a turn meant for the page never changes a
// setting nobody picked. Such a control takes the focus by a click or Tab only, and once it has
// it, the wheel changes it as anywhere else. Call it once the form holds all its controls.
void letWheelScrollForm(QScrollArea *area);
