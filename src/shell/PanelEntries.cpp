/*
 * Factories for the panel's list entries. Each builds one widget from the shared ViewContext and
 * returns it together with the callback the list uses when a newer value with the same key
 * arrives.
 */
#include "shell/PanelEntries.h"

#include "shell/ActiveRunCard.h"
#include "shell/ActivityRow.h"
#include "shell/JobCard.h"
#include "shell/SummaryStrip.h"
#include "ui/models/shared/ViewContext.h"

namespace mv {

QWidget* makeSummaryStrip(ViewContext& context, QWidget* parent)
{
    return new SummaryStrip(context.status, context.configuration, parent);
}

EntryWidget<ActiveRun> makeActiveRunEntry(ViewContext& context, const ActiveRun& run, QWidget* parent)
{
    auto* card = new ActiveRunCard(context.jobs, context.status, run, parent);
    // A newer run is handed to the existing card through showRun instead of building a new card.
    return { card, [card](const ActiveRun& next) { card->showRun(next); } };
}

EntryWidget<JobRow> makeJobEntry(ViewContext& context, const JobRow& row, QWidget* parent)
{
    // The card follows its job, its statuses and its runs by itself: a newer row tells it nothing.
    return { new JobCard(context, row.job.id, parent), [](const JobRow&) {} };
}

EntryWidget<BackupRunRecord> makeLastRunEntry(
    ViewContext& context, const BackupRunRecord& record, QWidget* parent)
{
    // A newer record with the same id refreshes this same row.
    auto* row = new ActivityRow(context.status, record, true, parent);
    return { row, [row](const BackupRunRecord& next) { row->refresh(next); } };
}

} // namespace mv
