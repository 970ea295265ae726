#pragma once

#include <QIcon>

// The program's icon at every size it is drawn at (":/qm58x_<size>.png"), the same pictures the
// desktop entry's theme icon is installed from.
QIcon applicationIcon();

// Gives every window of the program that icon and names the desktop entry that carries it
// (Wayland shows no window icons; it takes the icon from the desktop entry).
void setApplicationIcon();
