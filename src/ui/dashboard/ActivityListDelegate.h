#pragma once

#include "ui/dashboard/ActivityDetailRow.h"
#include "ui/models/dashboard/ActivityListModel.h"

#include <QHash>
#include <QList>
#include <QSize>
#include <QStyledItemDelegate>
#include <QUuid>

#include <memory>
#include <vector>

class QListView;

namespace mv {

// Paints the Activity list's rows: a day's header in small capitals above the day's card, and each run as
// an ActivityDetailRow on that card, a hairline between runs. Row heights come from the fonts and the
// errors alone, so the list places its rows without laying any out; only the rows in sight are painted.
class ActivityListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // A run's row made ahead of painting, with its height at each width it was measured for: a list that
    // overflows lays its rows out at its whole width first, and again beside the scroll bar that appears.
    struct MeasuredRow {
        std::shared_ptr<const ActivityDetailRow> row;
        QList<std::pair<int, int>> heights; // width, height
    };
    // Rows made ahead of painting, by run.
    using Rows = QHash<QUuid, MeasuredRow>;
    // The place a list's rows are measured for, read on the main thread: the list's size without a scroll
    // bar, the width its scroll bar takes when the rows overflow it, and the height of a day's title.
    struct Frame {
        QSize size;
        int scrollBarWidth = 0;
        int headerTextHeight = 0;
    };

    explicit ActivityListDelegate(ActivityListModel& model, QObject* parent = nullptr);

    // Where the rows of `view` go when it fills `area` (it need not be shown yet).
    static Frame frameFor(const QListView& view, const QSize& area);
    // The runs of `list`, measured for `frame`, and beside its scroll bar as well when all of `list` is
    // taller than the frame: made off the main thread, they leave the list's layout and painting only the
    // drawing. On a worker the rows are measured with fonts the call makes for itself and drops before it
    // returns (ActivityDetailRow::ThreadFonts), never with the main thread's; the caller keeps the
    // application, and with it the font database, alive until it returns.
    static Rows rowsFor(const ActivityListModel::Rows& list, const Frame& frame);
    // Takes `rows` for the list the model holds now; runs missing from them, or changed since, are made when
    // first painted.
    void setRows(Rows rows);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Drops what was made of the runs on the model's rows `first` to `last`.
    void forget(int first, int last);
    const MeasuredRow& row(const BackupRunRecord& record) const;
    int rowHeight(const BackupRunRecord& record, int width) const;
    void paintHeader(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintRun(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    ActivityListModel& m_model;
    // The rows made so far, until the list is replaced.
    mutable Rows m_rows;
};

} // namespace mv
