#pragma once

#include <QFont>

namespace mv {

// The kit's one type scale: Inter (the system's sans-serif where it is missing) in pixel sizes, so a
// fixed-width panel lays out the same at any screen density. The sizes the views use are 11, 12, 13, 15
// and 16, at the default application font; a larger desktop font makes them larger in proportion.
QFont kitFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// The system's fixed-width font at a pixel size of the scale, for logs and paths shown as they are.
QFont monospacedFont(int pixelSize);

// How much larger the application font is than Qt's default of 9 pt, which the scale's sizes are drawn
// at: 1 by default, more under a desktop set to a larger font.
qreal typeScale();
// A length that holds text (a field's or a button's height, a segment's width), grown with the type scale
// so the text it holds is never cut.
int scaledLength(int length);

// Menus and tooltips are built by Qt, outside every view: this gives them the kit's font, application-wide.
void applyKitFontToMenusAndTooltips();

// Letter spacing in pixels on top of a kit font (section captions).
QFont tracked(QFont font, qreal spacing);

} // namespace mv
