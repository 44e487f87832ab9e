/*
 * Creates the program-wide actions, names them and sets their shortcuts, connects each trigger
 * either to the job actions or to the program's callbacks, and keeps Run All and Pause All enabled
 * by the status summary and the live runs. Enablement is computed again on every summary change
 * and every run added, changed or removed.
 */
#include "ui/wiring/Commands.h"

#include "ui/models/shared/ActiveRunsModel.h"
#include "ui/models/shared/JobActions.h"
#include "ui/models/shared/StatusBoard.h"
#include "ui/wiring/CommandAction.h"

namespace mv {

Commands::Commands(
    StatusBoard& status, ActiveRunsModel& runs, JobActions& jobs, ProgramActions program, QObject* parent)
    : QObject(parent)
    , m_status(status)
    , m_runs(runs)
{
    defineCommand(openDashboard, "openDashboard", QStringLiteral("Open Dashboard"),
        QKeySequence(QStringLiteral("Ctrl+D")));
    defineCommand(runAll, "runAll", QStringLiteral("Run All Jobs"), QKeySequence(QStringLiteral("Ctrl+R")));
    defineCommand(pauseAll, "pauseAll", QStringLiteral("Pause All"));
    defineCommand(openSettings, "openSettings", QStringLiteral("Settings\u2026"),
        QKeySequence(QStringLiteral("Ctrl+,")));
    defineCommand(checkForUpdates, "checkForUpdates", QStringLiteral("Check for Updates\u2026"));
    defineCommand(quit, "quit", QStringLiteral("Quit Marrowvale"), QKeySequence(QStringLiteral("Ctrl+Q")));

    // The callback is copied into the lambda because program is a by-value parameter that ends
    // with this constructor.
    connect(&openDashboard, &QAction::triggered, this,
        [open = program.openDashboard] { open(DashboardSection::overview); });
    // jobs is the connection's context, so the connection is dropped if the job actions are
    // destroyed first.
    connect(&runAll, &QAction::triggered, &jobs, [&jobs] { jobs.runAll(); });
    connect(&pauseAll, &QAction::triggered, &jobs, [&jobs] { jobs.pauseAll(); });
    connect(&openSettings, &QAction::triggered, this,
        [open = program.openDashboard] { open(DashboardSection::settings); });
    connect(&checkForUpdates, &QAction::triggered, this, program.checkForUpdates);
    connect(&quit, &QAction::triggered, this, program.quit);
    connect(&m_status, &StatusBoard::summaryChanged, this, &Commands::updateEnablement);
    connect(&m_runs, &ActiveRunsModel::runAdded, this, &Commands::updateEnablement);
    connect(&m_runs, &ActiveRunsModel::runStateChanged, this, &Commands::updateEnablement);
    connect(&m_runs, &ActiveRunsModel::runRemoved, this, &Commands::updateEnablement);
    // Called once here so both actions start right before any signal arrives.
    updateEnablement();
}

// Enabled by whether anything could run: a command offered only while runs are going would never let a
// person start the first one.
void Commands::updateEnablement()
{
    // Zero enabled jobs disables Run All; one or more enables it.
    runAll.setEnabled(m_status.summary().enabledJobCount > 0);
    pauseAll.setEnabled(!m_runs.liveRuns().isEmpty());
}

} // namespace mv
