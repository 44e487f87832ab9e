/*
 * Holds the Activity list's rows for a list view: a header row per day, then that day's run rows,
 * with each run's texts and its place in the day and list given by role. rowsFor builds a row list
 * from records, even off the main thread, and setRows applies it, either by removing and inserting
 * only what differs or by a full reset when the two lists disagree in order. Selection is held
 * apart from the rows as one id.
 */
#include "ui/models/dashboard/ActivityListModel.h"

#include "model/Format.h"
#include "ui/models/dashboard/ActivityPresentation.h"
#include "ui/models/dashboard/SectionDerivations.h"
#include "ui/models/shared/ActivityRowPresentation.h"

#include <QHash>
#include <QSet>

#include <iterator>

namespace mv {

ActivityListModel::ActivityListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// Headers carry no record, which is how the other methods tell them from runs. Each day's runs are
// moved out of the temporary grouping, and a day with one run has that row both first and last in
// its day.
ActivityListModel::Rows ActivityListModel::rowsFor(
    const std::vector<BackupRunRecord>& records, const QDateTime& now)
{
    Rows rows;
    for (DayGroup& group : groupedDays(records)) {
        rows.push_back({ Format::dayHeader(group.day, now).toUpper(), std::nullopt });
        for (std::size_t i = 0; i < group.records.size(); ++i)
            rows.push_back({ {}, std::move(group.records[i]), i == 0, i + 1 == group.records.size() });
    }
    return rows;
}

namespace {

// What a row stands for across two lists: its run, or its day's title.
QString keyOf(const ActivityListModel::Row& row)
{
    // The "day " prefix keeps a header's key from equalling a run's key, which is its id in
    // QUuid's braced string form, so a header never matches a run.
    return row.record ? row.record->id.toString() : QStringLiteral("day ") + row.header;
}

bool sameRow(const ActivityListModel::Row& a, const ActivityListModel::Row& b)
{
    return a.header == b.header && a.record == b.record && a.firstInDay == b.firstInDay
        && a.lastInDay == b.lastInDay;
}

} // namespace

void ActivityListModel::setRows(Rows rows)
{
    // With nothing held or nothing new there is nothing to keep, so it resets. updateRows changes
    // nothing when it returns false, so the reset still starts from the old rows.
    if (!m_items.empty() && !rows.empty() && updateRows(rows))
        return;
    beginResetModel();
    m_items = std::move(rows);
    endResetModel();
}

bool ActivityListModel::updateRows(Rows& rows)
{
    // Example: held [H1, a, b, H2, c] and new [H1, x, a, H2, c, d] give places H1 0, a 2, H2 3, c
    // 4, rising, so they stay. b is removed, then x goes in at 1 and d at 5, and since d is now
    // last, c's and d's rows are told their last-in-list role changed. A key repeated in `rows`
    // maps to its later place.
    QHash<QString, std::size_t> wanted; // key -> place in `rows`
    for (std::size_t i = 0; i < rows.size(); ++i)
        wanted.insert(keyOf(rows[i]), i);
    // The rows that stay must keep their order.
    QSet<QString> staying;
    std::optional<std::size_t> previous;
    for (const Row& item : m_items) {
        const auto found = wanted.constFind(keyOf(item));
        if (found == wanted.cend())
            continue;
        // A held row whose new place is not after the previous one's means the order changed.
        // Returning here, before any signal, leaves the model untouched.
        if (previous && *found <= *previous)
            return false;
        previous = *found;
        staying.insert(found.key());
    }
    if (staying.isEmpty())
        return false;
    const QString lastKey = keyOf(m_items.back());

    // Removed from the end, so the rows before keep their places; neighbours go in one step.
    for (std::size_t end = m_items.size(); end > 0;) {
        if (staying.contains(keyOf(m_items[end - 1]))) {
            --end;
            continue;
        }
        // Walks back over the adjacent rows that go, so they are removed with one begin/end pair.
        // end then drops to the start of that run.
        std::size_t first = end - 1;
        while (first > 0 && !staying.contains(keyOf(m_items[first - 1])))
            --first;
        beginRemoveRows({}, int(first), int(end - 1));
        m_items.erase(m_items.begin() + std::ptrdiff_t(first), m_items.begin() + std::ptrdiff_t(end));
        endRemoveRows();
        end = first;
    }
    // Every row held is now in `rows`, in its order: the new ones go in, and those that stay take their new
    // content.
    for (std::size_t at = 0; at < rows.size();) {
        // Here m_items[0, at) matches rows[0, at) and the rest of m_items are the staying rows in
        // order, so a staying key at `at` is the held row at `at`.
        if (staying.contains(keyOf(rows[at]))) {
            Row& held = m_items[at];
            if (!sameRow(held, rows[at])) {
                // The same header and record means only the in-day flags moved, so just those two
                // roles are signalled.
                const bool placeOnly = held.header == rows[at].header && held.record == rows[at].record;
                held = std::move(rows[at]);
                const QModelIndex changed = index(int(at));
                if (placeOnly)
                    Q_EMIT dataChanged(changed, changed, { FirstInDayRole, LastInDayRole });
                else
                    Q_EMIT dataChanged(changed, changed);
            }
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < rows.size() && !staying.contains(keyOf(rows[end])))
            ++end;
        beginInsertRows({}, int(at), int(end - 1));
        m_items.insert(m_items.begin() + std::ptrdiff_t(at),
            std::make_move_iterator(rows.begin() + std::ptrdiff_t(at)),
            std::make_move_iterator(rows.begin() + std::ptrdiff_t(end)));
        endInsertRows();
        at = end;
    }
    // Which row is last changes when rows come after the last one or the last ones go.
    if (keyOf(m_items.back()) != lastKey) {
        // The row that was last may still be held. It is found by key and told it is no longer
        // last, then the new last row is told it is.
        for (std::size_t row = 0; row < m_items.size(); ++row) {
            if (keyOf(m_items[row]) == lastKey)
                Q_EMIT dataChanged(index(int(row)), index(int(row)), { LastInListRole });
        }
        const QModelIndex last = index(int(m_items.size()) - 1);
        Q_EMIT dataChanged(last, last, { LastInListRole });
    }
    return true;
}

void ActivityListModel::setSelectedID(const std::optional<QUuid>& id)
{
    if (id == m_selectedID)
        return;
    const std::optional<QUuid> previous = m_selectedID;
    m_selectedID = id;
    changeRow(previous);
    changeRow(id);
}

void ActivityListModel::changeRow(const std::optional<QUuid>& id)
{
    if (!id)
        return;
    const int row = rowOf(*id);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), { SelectedRole });
}

const BackupRunRecord* ActivityListModel::record(int row) const
{
    if (row < 0 || std::size_t(row) >= m_items.size() || !m_items[row].record)
        return nullptr;
    return &*m_items[row].record;
}

int ActivityListModel::rowOf(const QUuid& id) const
{
    for (std::size_t row = 0; row < m_items.size(); ++row) {
        if (m_items[row].record && m_items[row].record->id == id)
            return int(row);
    }
    return -1;
}

QStringList ActivityListModel::dayHeaders() const
{
    QStringList headers;
    for (const Row& item : m_items) {
        if (!item.record)
            headers << item.header;
    }
    return headers;
}

QList<int> ActivityListModel::runRows() const
{
    QList<int> rows;
    for (std::size_t row = 0; row < m_items.size(); ++row) {
        if (m_items[row].record)
            rows << int(row);
    }
    return rows;
}

int ActivityListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ActivityListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row& item = m_items[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.record ? activityRowTexts(*item.record).join(QLatin1Char(' ')) : item.header;
    case KindRole:
        return QVariant::fromValue(item.record ? Kind::run : Kind::dayHeader);
    case TextsRole:
        return item.record ? activityRowTexts(*item.record) : QStringList { item.header };
    case FirstInDayRole:
        return item.firstInDay;
    case LastInDayRole:
        return item.lastInDay;
    case LastInListRole:
        // This is computed from the row's place, not stored, which is why updateRows signals this
        // role itself when the last row changes.
        return std::size_t(index.row()) + 1 == m_items.size();
    case SelectedRole:
        return item.record && m_selectedID == item.record->id;
    default:
        return {};
    }
}

QStringList activityRowTexts(const BackupRunRecord& record)
{
    // The five fixed pieces come first, then each fact piece as its own entry, its separator dots
    // included, so the list's length varies with the duration and the error.
    QStringList texts { record.jobName, ActivityRowPresentation::routeArrow(record), record.destinationName,
        ActivityPresentation::chipLabel(record), ActivityPresentation::startTimeText(record) };
    texts << ActivityPresentation::factLine(record);
    if (const std::optional<QString> error = ActivityPresentation::errorSummary(record))
        texts << *error;
    return texts;
}

} // namespace mv
