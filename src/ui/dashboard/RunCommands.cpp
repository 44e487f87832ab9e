/*
 * Defines four named actions on a run record and connects each to act on the record last passed to
 * `aimAt`. Viewing and deleting go to the handlers the owner supplies, revealing goes to the
 * prompts, and running again aims `m_job` at the record's job and destination ids before
 * triggering its run action. Enabled state follows the aimed record.
 */
#include "ui/dashboard/RunCommands.h"

#include "ui/kit/Prompts.h"
#include "ui/wiring/CommandAction.h"

namespace mv {

RunCommands::RunCommands(ViewContext& context, Prompts& prompts, Handlers handlers, QObject* parent)
    : QObject(parent)
    , m_prompts(prompts)
    , m_handlers(std::move(handlers))
    , m_job(context, {})
{
    defineCommand(showLog, "viewRunLog", QStringLiteral("View Log"));
    defineCommand(revealLog, "revealRunLog", QStringLiteral("Reveal Log"));
    defineCommand(runAgain, "runAgain", QStringLiteral("Run Again"));
    defineCommand(remove, "deleteRunEntry", QStringLiteral("Delete Entry\u2026"));
    connect(&showLog, &QAction::triggered, this, [this] {
        // Each handler checks the record itself, so triggering an action while nothing is aimed
        // does nothing.
        if (m_record)
            m_handlers.showLog(*m_record);
    });
    connect(&revealLog, &QAction::triggered, this, [this] {
        if (hasLog())
            m_prompts.reveal(*m_record->logPath);
    });
    // The job and destination as they stand now, not as the record saw them.
    connect(&runAgain, &QAction::triggered, this, [this] {
        if (!m_record)
            return;
        // Only the ids are passed, so `m_job` acts on the configuration as it stands now.
        m_job.setTarget({ m_record->jobID, m_record->destinationID });
        m_job.run.trigger();
    });
    connect(&remove, &QAction::triggered, this, [this] {
        if (m_record)
            m_handlers.remove(*m_record);
    });
    // Starts with nothing aimed, so every action begins disabled.
    aimAt(std::nullopt);
}

void RunCommands::aimAt(const std::optional<BackupRunRecord>& record)
{
    m_record = record;
    // These three need only a record; Reveal Log also needs a log path, so `hasLog` decides its
    // state.
    for (QAction* action : { &showLog, &runAgain, &remove })
        action->setEnabled(m_record.has_value());
    revealLog.setEnabled(hasLog());
}

} // namespace mv
