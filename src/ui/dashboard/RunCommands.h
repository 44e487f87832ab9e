#pragma once

#include "model/BackupRunRecord.h"
#include "ui/wiring/JobCommands.h"

#include <QAction>
#include <QObject>

#include <functional>
#include <optional>

namespace mv {

class Prompts;
struct ViewContext;

// What can be done to one run of the history, as named actions made here for the Activity list's menu and
// the inspector beside it: its log shown ("View Log") or revealed in the file manager ("Reveal Log", offered
// only for a run that kept one), its job and destination run again as they stand now ("Run Again"), and its
// entry deleted after asking ("Delete Entry…"). Each acts on the run the commands were last aimed at.
class RunCommands : public QObject {
    Q_OBJECT
public:
    // What the place that shows the history does for the run: opens its log viewer, asks before deleting.
    struct Handlers {
        std::function<void(const BackupRunRecord&)> showLog;
        std::function<void(const BackupRunRecord&)> remove;
    };
    RunCommands(ViewContext& context, Prompts& prompts, Handlers handlers, QObject* parent = nullptr);

    void aimAt(const std::optional<BackupRunRecord>& record);
    bool hasLog() const { return m_record && m_record->logPath; }

    QAction showLog; // "View Log"
    QAction revealLog; // "Reveal Log"
    QAction runAgain; // "Run Again"
    QAction remove; // "Delete Entry…"

private:
    Prompts& m_prompts;
    Handlers m_handlers;
    std::optional<BackupRunRecord> m_record;
    JobCommands m_job; // aimed at the run's job and destination when asked to run it again
};

} // namespace mv
