#pragma once

class QWidget;

// From now on the top-level window, its frame included, is kept inside its screen's available
// area: each time it shows, and as the window manager frames and places it, a window that runs
// off the area is made smaller (its minimum and a fixed size with it) and moved back inside.
// Where the window fits, nothing of it changes; once placed inside, where the user moves or
// sizes it is left alone until it shows again.
void keepInsideScreen(QWidget *window);
