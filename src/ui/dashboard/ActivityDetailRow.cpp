/*
 * Lays out and paints one finished run of the activity list without widgets. The constructor
 * derives the chip label, facts, error summary and time text once and measures every text. height
 * caches the row's height for the last width asked. paint draws a result dot, then a title line of
 * job, arrow, destination, result chip and time, a line of facts, and up to two wrapped lines of
 * error. Text widths are cached per font and text in the table that belongs to the current fonts.
 * ThreadFonts gives a thread its own fonts and table while it lives.
 */
#include "ui/dashboard/ActivityDetailRow.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/dashboard/ActivityPresentation.h"
#include "ui/models/shared/ActivityRowPresentation.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace mv {

namespace {

constexpr int sidePadding = 12;
constexpr int verticalPadding = 9;
constexpr qreal dotSize = 6;
constexpr qreal dotTop = 5;
// 12 + 6 + 10 = 28: every text line starts 10 pixels right of the status dot.
constexpr int textLeft = sidePadding + int(dotSize) + 10;
constexpr qreal titleSpacing = 6;
constexpr qreal lineSpacing = 3;
constexpr qreal factSpacing = 8;
// The error summary is clipped to the height of two lines, however far it wraps.
constexpr int errorLines = 2;
// The result chip: a capsule of the result's colour holding a dot and the label.
constexpr qreal chipDotSize = 5;
constexpr qreal chipSpacing = 5;
constexpr qreal chipSidePadding = 7;
constexpr qreal chipVerticalPadding = 3;
constexpr qreal chipOpacity = 0.12;

// The fonts of the thread's ThreadFonts while one lives, else the main thread's.
thread_local const ActivityDetailRow::Fonts* threadFonts = nullptr;

// The static set is built on first call. Because the width table travels with the fonts, a thread
// using its own ThreadFonts never touches the static table.
const ActivityDetailRow::Fonts& fonts()
{
    if (threadFonts)
        return *threadFonts;
    static const ActivityDetailRow::Fonts mainFonts;
    return mainFonts;
}
const QFont& jobFont()
{
    return fonts().job;
}
const QFont& destinationFont()
{
    return fonts().destination;
}
const QFont& smallFont()
{
    return fonts().small;
}
const QFont& chipFont()
{
    return fonts().chip;
}

// The width of `text` in `font`, one of the row fonts. Most texts of a list repeat (names, labels, the
// separators), and shaping them is what costs.
qreal advance(const QFont& font, const QString& text)
{
    // Keys hold the font object's address, so a cached width is only found through the same Fonts
    // object. At 4096 entries the whole table is cleared at once rather than evicted piecemeal,
    // and later texts are measured afresh.
    constexpr qsizetype widthsKept = 4096;
    QHash<std::pair<const QFont*, QString>, qreal>& widths = fonts().widths;
    const std::pair key(&font, text);
    if (const auto found = widths.constFind(key); found != widths.cend())
        return *found;
    if (widths.size() >= widthsKept)
        widths.clear();
    const qreal width = QFontMetricsF(font).horizontalAdvance(text);
    widths.insert(key, width);
    return width;
}

// Rounded up to whole pixels, matching the chip rectangle, which is placed on whole pixels.
qreal chipHeight()
{
    return std::ceil(QFontMetricsF(chipFont()).height() + 2 * chipVerticalPadding);
}

// The title line is as tall as the taller of the job font's line and the chip.
qreal titleHeight()
{
    return std::max(QFontMetricsF(jobFont()).height(), chipHeight());
}

// Padding, title line, gap, facts line, gap: the top of the error text.
qreal errorTop()
{
    return verticalPadding + titleHeight() + lineSpacing + QFontMetricsF(smallFont()).height() + lineSpacing;
}

qreal errorWidth(qreal width)
{
    // At least 1, so a very narrow row still gives boundingRect a positive width to wrap in.
    return std::max<qreal>(1, width - textLeft - sidePadding);
}

qreal errorHeight(const QString& error, qreal width)
{
    const QFontMetricsF metrics(smallFont());
    // 1e6 is a height no summary reaches, so boundingRect reports the full wrapped height; a
    // summary wrapping to three lines is then cut to two line spacings.
    const QRectF needed
        = metrics.boundingRect(QRectF(0, 0, errorWidth(width), 1e6), Qt::TextWordWrap | Qt::AlignLeft, error);
    return std::min(needed.height(), metrics.lineSpacing() * errorLines);
}

} // namespace

// Nests on one thread: each ThreadFonts remembers the pointer it replaced and puts it back when
// destroyed, so they have to end in reverse order of creation.
ActivityDetailRow::ThreadFonts::ThreadFonts()
    : m_previous(threadFonts)
{
    threadFonts = &m_fonts;
}

ActivityDetailRow::ThreadFonts::~ThreadFonts()
{
    threadFonts = m_previous;
}

ActivityDetailRow::ActivityDetailRow(const BackupRunRecord& record)
    : m_record(record)
    , m_result(ActivityPresentation::chipLabel(record))
    , m_facts(ActivityPresentation::factLine(record))
    , m_error(ActivityPresentation::errorSummary(record))
    , m_time(ActivityPresentation::startTimeText(record))
{
    m_measures.job = advance(jobFont(), record.jobName);
    m_measures.destination = advance(destinationFont(), record.destinationName);
    m_measures.time = advance(smallFont(), m_time);
    m_measures.arrow = advance(smallFont(), ActivityRowPresentation::routeArrow(record));
    // Chip width is 7 + 5 + 5 + label + 7, rounded up: a 40.3-pixel label gives ceil(64.3) = 65.
    m_measures.chip = QSizeF(std::ceil(chipSidePadding + chipDotSize + chipSpacing
                                 + advance(chipFont(), m_result) + chipSidePadding),
        chipHeight());
    for (const QString& fact : std::as_const(m_facts))
        m_measures.facts << advance(smallFont(), fact);
}

// Only the error's wrapping depends on the width, so the result is kept for the last width asked.
// A list asking again at the same width pays nothing.
int ActivityDetailRow::height(int width) const
{
    if (width != m_heightWidth) {
        // Without an error: 9 + title line + 3 + facts line + 9. An error adds a 3-pixel gap and
        // its clipped height, and the sum is rounded up.
        qreal height = errorTop() - lineSpacing + verticalPadding;
        if (m_error)
            height += lineSpacing + errorHeight(*m_error, width);
        m_heightWidth = width;
        m_height = int(std::ceil(height));
    }
    return m_height;
}

ActivityDetailRow::TitleLayout ActivityDetailRow::titleLayout(qreal width) const
{
    const qreal middle = verticalPadding + titleHeight() / 2;
    const qreal right = width - sidePadding;
    // What is left for the two names once the arrow, the chip, the time and the gaps have their room; the job
    // name gives way first, down to half of it.
    const qreal forNames = std::max<qreal>(0,
        right - textLeft - m_measures.arrow - m_measures.chip.width() - m_measures.time - 4 * titleSpacing);
    qreal jobWidth = m_measures.job;
    qreal destinationWidth = m_measures.destination;
    // When the names overflow, the destination gets at most half the room and the job the rest.
    // With 200 pixels, a 150 job and a 120 destination become 100 and 100. A 150 job and a 60
    // destination become 140 and 60.
    if (jobWidth + destinationWidth > forNames) {
        destinationWidth = std::min(m_measures.destination, forNames / 2);
        jobWidth = std::max<qreal>(0, forNames - destinationWidth);
    }
    // Each piece is centred on the title line's middle and set left to right with 6-pixel gaps.
    // The time alone is placed from the right edge inward.
    const qreal jobHeight = QFontMetricsF(jobFont()).height();
    const qreal destinationHeight = QFontMetricsF(destinationFont()).height();
    const qreal smallHeight = QFontMetricsF(smallFont()).height();
    TitleLayout layout;
    qreal x = textLeft;
    layout.job = QRectF(x, middle - jobHeight / 2, jobWidth, jobHeight);
    x += jobWidth + titleSpacing;
    layout.arrow = QRectF(x, middle - smallHeight / 2, m_measures.arrow, smallHeight);
    x += m_measures.arrow + titleSpacing;
    layout.destination = QRectF(x, middle - destinationHeight / 2, destinationWidth, destinationHeight);
    x += destinationWidth + titleSpacing;
    // Whole pixels, as a chip widget would sit.
    layout.chip
        = QRectF(QPointF(QPointF(x, middle - m_measures.chip.height() / 2).toPoint()), m_measures.chip);
    layout.time = QRectF(right - m_measures.time, middle - smallHeight / 2, m_measures.time, smallHeight);
    return layout;
}

// The capsule is the result colour at 12% opacity, with a corner radius of half its height. The
// dot and label use the full colour, and the label starts after the side padding, the dot and the
// gap.
void ActivityDetailRow::paintChip(QPainter& painter, const QRectF& frame, const QWidget* widget) const
{
    const PaletteColor color(ActivityRowPresentation::resultColor(m_record.result));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color.opacity(chipOpacity).resolve(widget));
    painter.drawPath(continuousRoundedRect(frame, frame.height() / 2));
    const QColor ink = color.resolve(widget);
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(frame.left() + chipSidePadding + chipDotSize / 2, frame.center().y()),
        chipDotSize / 2, chipDotSize / 2);
    const qreal x = chipSidePadding + chipDotSize + chipSpacing;
    painter.setFont(chipFont());
    painter.setPen(ink);
    painter.drawText(frame.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_result);
}

// The painter is saved and moved to the row's corner, so everything below draws in row coordinates
// from (0, 0). restore at the end undoes the move and every pen, brush, font and hint set here.
void ActivityDetailRow::paint(
    QPainter& painter, const QRectF& frame, const QWidget* widget, bool selected) const
{
    painter.save();
    painter.translate(frame.topLeft());
    const qreal width = frame.width();
    if (selected)
        painter.fillRect(QRectF(0, 0, width, frame.height()), Palette::accent.opacity(0.09).resolve(widget));
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(Qt::NoPen);
    painter.setBrush(PaletteColor(ActivityRowPresentation::resultColor(m_record.result)).resolve(widget));
    painter.drawEllipse(QRectF(sidePadding, verticalPadding + dotTop, dotSize, dotSize));

    const TitleLayout title = titleLayout(width);
    // A text that fits as measured is drawn as it stands: shaping it again to elide it is most of a row's
    // cost.
    const auto text = [&](const QRectF& box, const QFont& font, const PaletteColor& color,
                          const QString& value, qreal measured) {
        painter.setFont(font);
        painter.setPen(color.resolve(widget));
        // Half a pixel of slack, so a text measured a fraction wider than its box is not elided
        // for nothing.
        const qreal room = box.width() + 0.5;
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
            measured <= room ? value : QFontMetricsF(font).elidedText(value, Qt::ElideRight, room));
    };
    text(title.job, jobFont(), Palette::label, m_record.jobName, m_measures.job);
    text(title.arrow, smallFont(), Palette::labelTertiary, ActivityRowPresentation::routeArrow(m_record),
        m_measures.arrow);
    text(title.destination, destinationFont(), Palette::labelSecondary, m_record.destinationName,
        m_measures.destination);
    paintChip(painter, title.chip, widget);
    text(title.time, smallFont(), Palette::labelTertiary, m_time, m_measures.time);

    const qreal factsTop = verticalPadding + titleHeight() + lineSpacing;
    const qreal smallHeight = QFontMetricsF(smallFont()).height();
    const qreal right = width - sidePadding;
    qreal x = textLeft;
    // Facts run left to right, each 8 pixels after the one before. One reaching the right padding
    // is cut to the room left, down to zero width, so facts after it get no room.
    for (qsizetype i = 0; i < m_facts.size(); ++i) {
        const qreal factWidth = std::min(m_measures.facts[i], std::max<qreal>(0, right - x));
        text(QRectF(x, factsTop, factWidth, smallHeight), smallFont(), Palette::labelTertiary, m_facts[i],
            m_measures.facts[i]);
        x += factWidth + factSpacing;
    }

    if (m_error) {
        painter.setFont(smallFont());
        painter.setPen(PaletteColor(ActivityPresentation::rowErrorColor(m_record.result)).resolve(widget));
        // The box height is the same clipped height height() uses, so the text stops at two lines
        // and fits the row as measured.
        painter.drawText(QRectF(textLeft, errorTop(), errorWidth(width), errorHeight(*m_error, width)),
            Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, *m_error);
    }
    painter.restore();
}

} // namespace mv
