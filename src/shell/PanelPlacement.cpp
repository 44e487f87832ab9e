/*
 * Computes the panel window's size and its frame on a screen from the tray anchor: centred on the
 * anchor, clamped into the available width, and pinned near the top or the bottom.
 */
#include "shell/PanelPlacement.h"

#include "ui/kit/TypeScale.h"

#include <algorithm>

namespace mv::PanelPlacement {

namespace {

constexpr int edgeInset = 8;
constexpr int gap = 6;
constexpr int fallbackFromRight = 60;

} // namespace

QSize cardSize()
{
    // Only the width scales with the font; the height stays at 620.
    return { scaledLength(420), 620 };
}

QSize windowSize()
{
    return cardSize() + QSize(2 * margin, 2 * margin);
}

QRect frame(const QRect& geometry, const QRect& available, std::optional<int> anchorX, bool upward)
{
    const int anchor = anchorX.value_or(geometry.x() + geometry.width() - fallbackFromRight);
    const int spanLeft = available.x() + edgeInset;
    const int spanRight = available.x() + available.width() - edgeInset;
    const QSize size = windowSize();
    // Clamped to the left, then to the right, so the right edge wins. For available x 0 and width
    // 1920, a window 452 wide and an anchor at 1900: 1900 − 226 = 1674, then max with 8 gives
    // 1674, then min with 1912 − 452 = 1460 gives 1460.
    const int x = std::min(std::max(anchor - size.width() / 2, spanLeft), spanRight - size.width());
    // The margin shifts the window so that the card, not its transparent margin, sits 6 px from
    // the edge. Opening downward, y = top + 6 − 16, which puts the card's top at top + 6.
    const int y = upward ? available.y() + available.height() - gap + margin - size.height()
                         : available.y() + gap - margin;
    return { QPoint(x, y), size };
}

bool opensUpward(const QRect& available, QPoint anchor)
{
    // Strictly greater, so an anchor exactly at the middle opens downward.
    return anchor.y() > available.y() + available.height() / 2;
}

} // namespace mv::PanelPlacement
