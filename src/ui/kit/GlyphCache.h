#pragma once

#include "ui/kit/IconLibrary.h"

class QColor;
class QPainter;
class QRectF;
class QString;

namespace mv::detail {

// Symbols rasterised once per name, weight, size, colour, scale and quarter-pixel position, so that a repaint
// copies pixels instead of filling an outline made of many curves again. Only painters that move and scale
// evenly can copy pixels; the others draw the outline.
class GlyphCache {
public:
    // Paints the symbol filling `square` (in the painter's coordinates) and answers true, or paints nothing
    // and answers false when the painter rotates, shears or scales unevenly.
    static bool paint(QPainter& painter, const QRectF& square, const QString& name, SymbolWeight weight,
        const QColor& colour);
};

} // namespace mv::detail
