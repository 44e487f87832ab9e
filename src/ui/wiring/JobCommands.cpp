/*
 * Builds one target's job actions and routes each trigger to the job actions, the editor callback
 * or a navigation request. Actions that act on the job look it up afresh in the configuration when
 * triggered, through stored, which raises an issue and gives none when the job or destination is
 * gone. setTarget names Run and Edit by whether a destination is targeted, and follow keeps the
 * toggle's text current on every configuration change.
 */
#include "ui/wiring/JobCommands.h"

#include "model/ConfigurationStore.h"
#include "ui/models/panel/JobCardPresentation.h"
#include "ui/models/shared/JobActions.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/ViewContext.h"
#include "ui/wiring/CommandAction.h"

namespace mv {

JobCommands::JobCommands(
    ViewContext& context, Target target, std::function<void(const BackupJob&)> openEditor, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_openEditor(std::move(openEditor))
{
    // Run and Edit are not named here because their names and text depend on the target; setTarget
    // names them.
    defineCommand(openInDashboard, "openJobInDashboard", QStringLiteral("Open in Dashboard"));
    defineCommand(duplicate, "duplicateJob", QStringLiteral("Duplicate"));
    defineCommand(toggle, "toggleJob", QStringLiteral("Disable"));
    defineCommand(showHistory, "showJobHistory", QStringLiteral("Show History"));
    defineCommand(remove, "deleteJob", QStringLiteral("Delete\u2026"));
    connect(&run, &QAction::triggered, this, &JobCommands::runNow);
    connect(&edit, &QAction::triggered, this, [this] {
        // Edit opens the place's editor with the job as stored now.
        if (const std::optional<Stored> target = stored())
            m_openEditor(target->job);
    });
    connect(&openInDashboard, &QAction::triggered, this, [this] {
        // Navigation goes by ID with no lookup, so these two actions never raise the missing-job
        // issue.
        m_context.requests.requestNavigation({ NavigationRequest::Target::job, m_target.jobID });
    });
    connect(&duplicate, &QAction::triggered, this, [this] {
        if (const std::optional<Stored> target = stored())
            m_context.jobs.duplicateJob(target->job);
    });
    connect(&toggle, &QAction::triggered, this, [this] {
        if (const std::optional<Stored> target = stored())
            m_context.jobs.toggleJob(target->job);
    });
    connect(&showHistory, &QAction::triggered, this, [this] {
        m_context.requests.requestNavigation({ NavigationRequest::Target::activity, m_target.jobID });
    });
    connect(&remove, &QAction::triggered, this, [this] {
        if (const std::optional<Stored> target = stored())
            m_context.jobs.askToDelete(target->job);
    });
    // Each configuration change may enable or disable the job, so the toggle's text is refreshed
    // every time.
    connect(&m_context.configuration, &ConfigurationStore::changed, this, &JobCommands::follow);
    setTarget(std::move(target));
}

void JobCommands::setTarget(Target target)
{
    m_target = std::move(target);
    // With a destination the actions are "runDestination" and "editDestinationJob" with text "Edit
    // Job…"; without one, "runJob" and "editJob" with "Edit…".
    defineCommand(run, m_target.destinationID ? "runDestination" : "runJob", QStringLiteral("Run Now"));
    defineCommand(edit, m_target.destinationID ? "editDestinationJob" : "editJob",
        m_target.destinationID ? QStringLiteral("Edit Job\u2026") : QStringLiteral("Edit\u2026"));
    // Called here so a new target's toggle text is right at once.
    follow();
}

void JobCommands::follow()
{
    // When the job is missing the toggle keeps its previous text.
    if (const std::optional<BackupJob> job = m_context.configuration.job(m_target.jobID))
        toggle.setText(JobCardPresentation::toggleTitle(*job));
}

std::optional<JobCommands::Stored> JobCommands::stored()
{
    if (std::optional<BackupJob> job = m_context.configuration.job(m_target.jobID)) {
        // A job-only target hands over the job itself; a destination target copies the job and
        // that destination out of it.
        if (!m_target.destinationID)
            return Stored { std::move(*job), std::nullopt };
        if (const BackupDestination* destination = job->destination(*m_target.destinationID))
            return Stored { *job, *destination };
    }
    // Reached both when the job is gone and when the job exists but lacks the target's
    // destination.
    m_context.jobs.setIssue(CoordinatorIssue::make(QStringLiteral("This job no longer exists"),
        QStringLiteral("The job or destination for this run was deleted."),
        QStringLiteral("Create a new backup for this folder."), QStringLiteral("questionmark.folder")));
    return std::nullopt;
}

// The run goes on by itself; its progress reaches the views through the run list. A mirror destination may
// ask for confirmation first, and refusals come back as the coordinator's issue.
void JobCommands::runNow()
{
    const std::optional<Stored> target = stored();
    if (!target)
        return;
    // With no destination the whole job runs through runJob; otherwise requestRun runs only that
    // destination.
    if (!target->destination) {
        QCoro::Task<> started = m_context.jobs.runJob(target->job);
        return;
    }
    QCoro::Task<> started = m_context.jobs.requestRun(target->job, *target->destination);
}

} // namespace mv
