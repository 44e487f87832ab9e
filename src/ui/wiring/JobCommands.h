#pragma once

#include "model/BackupJob.h"

#include <QAction>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace mv {

struct ViewContext;

// What can be done to one job, as named actions made here for every place that offers them: the panel's
// job card, the Jobs rows, the destination rows and the Activity inspector. Each acts on the job (and, for
// a destination's commands, that destination) as stored when it is triggered: one deleted meanwhile raises
// "This job no longer exists" and starts nothing. The toggle's text follows the job. A place puts the
// actions it offers in its menus, in its own order.
class JobCommands : public QObject {
    Q_OBJECT
public:
    struct Target {
        QUuid jobID;
        std::optional<QUuid> destinationID; // the commands of one destination: Run Now runs only it
    };
    // `openEditor` is the place's editor for "Edit…"; a place without one leaves it empty and offers
    // "Open in Dashboard".
    JobCommands(ViewContext& context, Target target, std::function<void(const BackupJob&)> openEditor = {},
        QObject* parent = nullptr);

    void setTarget(Target target);
    const Target& target() const { return m_target; }

    QAction run; // "Run Now"
    QAction edit; // "Edit…", "Edit Job…" for a destination
    QAction openInDashboard; // "Open in Dashboard": the job's page
    QAction duplicate; // "Duplicate"
    QAction toggle; // "Disable" or "Enable"
    QAction showHistory; // "Show History": the job's runs, every destination's
    QAction remove; // "Delete…", after asking

private:
    void runNow();
    // The job as stored, and the target's destination of it when the commands are a destination's; none
    // after raising that the job or destination no longer exists.
    struct Stored {
        BackupJob job;
        std::optional<BackupDestination> destination;
    };
    std::optional<Stored> stored();
    void follow();

    ViewContext& m_context;
    Target m_target;
    std::function<void(const BackupJob&)> m_openEditor;
};

} // namespace mv
