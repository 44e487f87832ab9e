/*
 * Judges whether the checked one of a row of segment buttons stands out as its window paints it.
 * Each segment is grabbed from its window, and one fill pixel is sampled per face. The chosen fill
 * is compared with every other fill by contrast ratio, and the chosen title is checked against its
 * own fill. Each shortfall becomes one phrase of the semicolon-joined verdict.
 */
#include "support/ui/SegmentContrast.h"

#include "support/ui/ContrastRatio.h"

#include <QImage>
#include <QPixmap>

#include <algorithm>

namespace mv::test {

namespace {

// Grabs the window over the segment's rectangle rather than the segment alone, so the backgrounds
// its parents paint under it show as they do on screen.
QImage shown(const QAbstractButton& segment)
{
    QWidget* window = segment.window();
    return window->grab(QRect(segment.mapTo(window, QPoint(0, 0)), segment.size()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The face's colour beside the title, clear of the edge.
QColor fill(const QImage& face)
{
    return face.pixelColor(4, face.height() / 2);
}

} // namespace

QString chosenSegmentVerdict(const QList<QAbstractButton*>& segments)
{
    const auto chosen = std::find_if(
        segments.begin(), segments.end(), [](const QAbstractButton* s) { return s->isChecked(); });
    if (chosen == segments.end())
        return QStringLiteral("no segment is chosen");
    const QImage chosenFace = shown(**chosen);
    QStringList faults;
    for (const QAbstractButton* other : segments) {
        if (other == *chosen)
            continue;
        const double apart = contrastRatio(fill(chosenFace), fill(shown(*other)));
        if (apart < 2.0)
            faults.append(QStringLiteral("\"%1\" against \"%2\": %3:1")
                              .arg((*chosen)->text(), other->text())
                              .arg(apart, 0, 'f', 2));
    }
    // The title's contrast is read from the grabbed face itself against the sampled fill, so the
    // text's position is never needed.
    const double title = contrastOfStrongest(chosenFace, fill(chosenFace), 6);
    if (title < 3.0)
        faults.append(
            QStringLiteral("the title of \"%1\": %2:1").arg((*chosen)->text()).arg(title, 0, 'f', 2));
    return faults.join(QStringLiteral("; "));
}

} // namespace mv::test
