#include "ui/dashboard/ActivityListDelegate.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TypeScale.h"

#include <QListView>
#include <QPainter>
#include <QScrollBar>

namespace mv {

namespace {

constexpr int dayGap = 16;
constexpr int headerGap = 7;
constexpr int listBottom = 10;
constexpr qreal cardRadius = 10;
constexpr int dividerIndent = 30;

const QFont& headerFont()
{
    static const QFont font = tracked(kitFont(12, QFont::DemiBold), 0.6);
    return font;
}

int headerTextHeight()
{
    return QFontMetrics(headerFont()).height();
}

// A day's header: the gap above it (none at the top of the list), its title and the gap below.
int headerHeight(int textHeight, bool firstRow)
{
    return (firstRow ? 0 : dayGap) + textHeight + headerGap;
}

// A run: its row, the hairline to the next run of its day, and below the list's last run its margin.
int runHeight(int rowHeight, bool lastInDay, bool lastInList)
{
    return rowHeight + (lastInDay ? 0 : 1) + (lastInList ? listBottom : 0);
}

// The rows are as wide as the list's viewport.
int rowWidth(const QStyleOptionViewItem& option)
{
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

bool flag(const QModelIndex& index, ActivityListModel::Role role)
{
    return index.data(role).toBool();
}

} // namespace

ActivityListDelegate::ActivityListDelegate(ActivityListModel& model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { m_rows.clear(); });
    // A run that left the list, or whose record changed, is made again should it be painted.
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex&, int first, int last) { forget(first, last); });
    connect(&model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
            if (roles.isEmpty() || roles.contains(ActivityListModel::TextsRole))
                forget(from.row(), to.row());
        });
}

void ActivityListDelegate::forget(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        if (const BackupRunRecord* record = m_model.record(row))
            m_rows.remove(record->id);
    }
}

ActivityListDelegate::Frame ActivityListDelegate::frameFor(const QListView& view, const QSize& area)
{
    return { area, view.verticalScrollBar()->sizeHint().width(), headerTextHeight() };
}

// A list that overflows its frame shows its scroll bar, and its rows are then as much narrower: measured
// only at other widths, every row would be measured again on the main thread as the list lays them out.
ActivityListDelegate::Rows ActivityListDelegate::rowsFor(
    const ActivityListModel::Rows& list, const Frame& frame)
{
    const ActivityDetailRow::ThreadFonts fonts;
    const int width = frame.size.width();
    Rows rows;
    int listHeight = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ActivityListModel::Row& item = list[i];
        if (!item.record) {
            listHeight += headerHeight(frame.headerTextHeight, i == 0);
            continue;
        }
        MeasuredRow measured { std::make_shared<const ActivityDetailRow>(*item.record), {} };
        const int height = measured.row->height(width);
        measured.heights.append({ width, height });
        listHeight += runHeight(height, item.lastInDay, i + 1 == list.size());
        rows.insert(item.record->id, std::move(measured));
    }
    if (listHeight > frame.size.height()) {
        const int besideScrollBar = width - frame.scrollBarWidth;
        for (MeasuredRow& measured : rows)
            measured.heights.append({ besideScrollBar, measured.row->height(besideScrollBar) });
    }
    return rows;
}

void ActivityListDelegate::setRows(Rows rows)
{
    m_rows = std::move(rows);
}

const ActivityListDelegate::MeasuredRow& ActivityListDelegate::row(const BackupRunRecord& record) const
{
    auto found = m_rows.constFind(record.id);
    if (found == m_rows.cend())
        found = m_rows.insert(record.id, { std::make_shared<const ActivityDetailRow>(record), {} });
    return *found;
}

int ActivityListDelegate::rowHeight(const BackupRunRecord& record, int width) const
{
    const MeasuredRow& measured = row(record);
    for (const auto& [measuredWidth, height] : measured.heights) {
        if (measuredWidth == width)
            return height;
    }
    return measured.row->height(width);
}

QSize ActivityListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = rowWidth(option);
    const BackupRunRecord* record = m_model.record(index.row());
    if (!record)
        return { width, headerHeight(headerTextHeight(), index.row() == 0) };
    return { width,
        runHeight(rowHeight(*record, width), flag(index, ActivityListModel::LastInDayRole),
            flag(index, ActivityListModel::LastInListRole)) };
}

void ActivityListDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    if (m_model.record(index.row()))
        paintRun(*painter, option, index);
    else
        paintHeader(*painter, option, index);
    painter->restore();
}

void ActivityListDelegate::paintHeader(
    QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int top = option.rect.top() + (index.row() == 0 ? 0 : dayGap);
    painter.setFont(headerFont());
    painter.setPen(Palette::labelTertiary.resolve(option.widget));
    painter.drawText(QRect(option.rect.left(), top, option.rect.width(), headerTextHeight()),
        Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
}

void ActivityListDelegate::paintRun(
    QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const BackupRunRecord& record = *m_model.record(index.row());
    const bool firstInDay = flag(index, ActivityListModel::FirstInDayRole);
    const bool lastInDay = flag(index, ActivityListModel::LastInDayRole);
    QRectF frame = option.rect;
    if (flag(index, ActivityListModel::LastInListRole))
        frame.setBottom(frame.bottom() - listBottom);
    const QRectF content = frame.adjusted(0, 0, 0, lastInDay ? 0 : -1);

    // The day's card, drawn row by row: each row draws the whole card's shape reaching past its own edges
    // and keeps only its own part, so the rounded corners fall on the day's first and last runs.
    const qreal reach = 2 * cardRadius;
    const QRectF card = frame.adjusted(0, firstInDay ? 0 : -reach, 0, lastInDay ? 0 : reach);
    const QPainterPath shape = continuousRoundedRect(card, cardRadius);
    painter.setClipRect(frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::card.resolve(option.widget));
    painter.drawPath(shape);
    strokeInside(painter, card, cardRadius, Palette::hairline.resolve(option.widget));
    // Only a row with a rounded corner needs the card's shape as its clip; inside the card the frame is
    // the clip already, and clipping to a curved path is costly.
    if (firstInDay || lastInDay)
        painter.setClipPath(shape, Qt::IntersectClip);

    row(record).row->paint(painter, content, option.widget, flag(index, ActivityListModel::SelectedRole));
    if (!lastInDay) {
        painter.fillRect(
            QRectF(content.left() + dividerIndent, content.bottom(), content.width() - dividerIndent, 1),
            Palette::hairline.resolve(option.widget));
    }
}

} // namespace mv
