#pragma once

#include <QMetaType>
#include <QUuid>

#include <optional>

namespace mv {

// Where a view asks the dashboard to go: one job, a new job's editor, or the activity list (of one job or
// all). The program's commands (the dashboard itself, the settings, quitting) are Commands' actions.
struct NavigationRequest {
    enum class Target { job, newJob, activity };
    Target target = Target::job;
    std::optional<QUuid> jobID; // job; activity of one job

    bool operator==(const NavigationRequest&) const = default;
};

} // namespace mv

Q_DECLARE_METATYPE(mv::NavigationRequest)
