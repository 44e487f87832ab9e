#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace mv {

// Where the panel window goes. It is the card plus a transparent margin for the shadow on every side.
namespace PanelPlacement {

inline constexpr int margin = 16;

// The card: 420 × 620, as wide again in proportion under a larger desktop font, so that its texts fit
// across it; its lists scroll, so its height stays.
QSize cardSize();
// The card with the margin on every side: 452 × 652 at the default font.
QSize windowSize();

// The window's frame on a screen (`geometry` whole, `available` without the desktop's own panels), centred
// on `anchorX` (else 60 px left of the screen's right edge) and kept 8 px inside the available width, the
// right edge winning on a screen narrower than the panel. The card's visible edge sits 6 px from the
// available area's top, or from its bottom when the panel opens upward (a tray at the bottom).
QRect frame(const QRect& geometry, const QRect& available, std::optional<int> anchorX, bool upward);

// Whether a tray icon at `anchor` sits in the lower half of the available area, so the panel opens upward.
bool opensUpward(const QRect& available, QPoint anchor);

} // namespace PanelPlacement

} // namespace mv
