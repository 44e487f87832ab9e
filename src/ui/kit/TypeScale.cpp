/*
 * Derives a scale factor from the application font's size relative to Qt's default and sizes the
 * kit's fonts and lengths by it. For example, an 11 pt application font gives 11 / 9 ≈ 1.22, so
 * scaledLength(27) returns 33. The factor never drops below 1.
 */
#include "ui/kit/TypeScale.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>
#include <QToolTip>

#include <algorithm>

namespace mv {

namespace {
// Qt's application font where no desktop sets one, in points and as pixels at 96 dpi.
constexpr qreal defaultPointSize = 9;
constexpr qreal defaultPixelSize = 12;
} // namespace

qreal typeScale()
{
    const QFont font = QApplication::font();
    if (font.pointSizeF() > 0)
        return std::max(1.0, font.pointSizeF() / defaultPointSize);
    // This applies only when the font has no point size; 15 px gives 1.25.
    if (font.pixelSize() > 0)
        return std::max(1.0, font.pixelSize() / defaultPixelSize);
    // Neither size is set, so lengths stay unscaled.
    return 1;
}

int scaledLength(int length)
{
    return qRound(length * typeScale());
}

QFont kitFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setFamilies({ QStringLiteral("Inter"), QStringLiteral("sans-serif") });
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(scaledLength(pixelSize));
    font.setWeight(weight);
    return font;
}

QFont monospacedFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(scaledLength(pixelSize));
    return font;
}

void applyKitFontToMenusAndTooltips()
{
    // The class-name argument limits each font to widgets of that class.
    QApplication::setFont(kitFont(13), "QMenu");
    QApplication::setFont(kitFont(13), "QMenuBar");
    QToolTip::setFont(kitFont(12));
}

QFont tracked(QFont font, qreal spacing)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace mv
