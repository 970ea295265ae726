#pragma once

#include "qm58x_config.h"

#include <QString>

// The look the forms' fixed geometries were drawn for: the Fusion style and, as the application
// font, a packaged face at the pixel size whose metrics fit those geometries. A pixel size, not
// a point size: the geometries are pixels, so the texts keep fitting whatever dpi the desktop
// reports.
//
// When the face is not installed, the nearest face the font matching finds stands in at the same
// size and one warning line goes to the debug stream. Returns whether the face was found.
bool applyApplicationAppearance(const QString &family = QStringLiteral(QM58X_FONT_FAMILY),
                                int pixelSize = QM58X_FONT_PIXEL_SIZE);
