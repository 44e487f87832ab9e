/*
 * Shows the live runs on the overview as a card: a "Running now" header with its count and a Pause
 * All button, then one ActiveRunRow per shown run, with hairlines between rows. The card is
 * rebuilt only when a run is added, changes state or is removed. Rows are kept in m_byRun by run
 * id and reused across refreshes, so each row keeps following its own figures. The card hides
 * itself while no run is live.
 */
#include "ui/dashboard/ActiveRunsOverviewCard.h"

#include "ui/dashboard/ActiveRunRow.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/SectionHeader.h"
#include "ui/models/shared/ActiveRunsModel.h"
#include "ui/wiring/Commands.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mv {

ActiveRunsOverviewCard::ActiveRunsOverviewCard(
    ActiveRunsModel& runs, JobActions& jobs, Commands& commands, QWidget* parent)
    : CardSurface(10, false, std::nullopt, parent)
    , m_runs(runs)
    , m_jobs(jobs)
    , m_header(new SectionHeader(QStringLiteral("Running now"), 0, std::nullopt, std::nullopt, {}, this))
    , m_rows(new QVBoxLayout)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 0);
    header->addWidget(m_header, 1);
    // Pause All triggers the shared command action, the same one the tray menu's Pause All item
    // holds.
    header->addWidget(new MVButton(
        QStringLiteral("Pause All"), QStringLiteral("pause.fill"), MVButtonKind::secondary, true, false,
        [&commands] { commands.pauseAll.trigger(); }, this));

    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addLayout(m_rows);

    // A run's figures reach its row only; the card changes when a run comes, goes or ends.
    connect(&runs, &ActiveRunsModel::runAdded, this, &ActiveRunsOverviewCard::refresh);
    connect(&runs, &ActiveRunsModel::runStateChanged, this, &ActiveRunsOverviewCard::refresh);
    connect(&runs, &ActiveRunsModel::runRemoved, this, &ActiveRunsOverviewCard::refresh);
    refresh();
}

void ActiveRunsOverviewCard::refresh()
{
    const QList<ActiveRun> runs = m_runs.liveRuns();
    m_header->setCount(runs.size());
    // Hidden rather than removed: the signals still reach the card, and the next run added shows
    // it again.
    setVisible(!runs.isEmpty());

    // Rows of runs no longer shown go; the dividers are laid out afresh around the rows that stay.
    QHash<QString, ActiveRunRow*> kept;
    // Only the first shownRuns runs get rows, while the header's count above is every live run.
    const QList<ActiveRun> shown = runs.mid(0, shownRuns);
    for (const ActiveRun& run : shown) {
        const QString id = run.id();
        // take removes each reused row from m_byRun, so whatever is left there after the loop is
        // exactly the rows of runs no longer shown.
        ActiveRunRow* row = m_byRun.take(id);
        if (!row)
            row = new ActiveRunRow(m_runs, m_jobs, run, this);
        kept.insert(id, row);
    }
    for (ActiveRunRow* gone : std::as_const(m_byRun))
        delete gone;
    m_byRun = kept;

    // Empties the layout. Dividers are deleted with their items, while rows are only detached,
    // since they live on in m_byRun. Spacer items go with delete item.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (auto* divider = qobject_cast<Hairline*>(item->widget()))
            delete divider;
        delete item;
    }
    // For two runs the column becomes: 10, row, 4, 10, hairline, 4, 10, row, 4; no hairline
    // follows the last row.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        m_rows->addSpacing(10);
        m_rows->addWidget(m_byRun.value(shown[i].id()));
        m_rows->addSpacing(4);
        if (i + 1 < shown.size()) {
            m_rows->addSpacing(10);
            m_rows->addWidget(new Hairline(Qt::Horizontal, HairlineWeight::full, 14, this));
            m_rows->addSpacing(4);
        }
    }
}

// Rows in display order, read from the layout because m_byRun is a hash whose order has nothing to
// do with the run list.
QList<ActiveRunRow*> ActiveRunsOverviewCard::rows() const
{
    QList<ActiveRunRow*> ordered;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (auto* row = qobject_cast<ActiveRunRow*>(m_rows->itemAt(i)->widget()))
            ordered.append(row);
    }
    return ordered;
}

} // namespace mv
