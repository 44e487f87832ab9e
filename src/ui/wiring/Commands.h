#pragma once

#include "ui/models/dashboard/DashboardSection.h"

#include <QAction>
#include <QObject>

#include <functional>

namespace mv {

class ActiveRunsModel;
class JobActions;
class StatusBoard;

// What the program as a whole does for its commands, given by the one who ends it and opens its windows.
// Each does nothing unless given (tests and benchmarks without a program around the views).
struct ProgramActions {
    std::function<void(DashboardSection)> openDashboard = [](DashboardSection) {};
    std::function<void()> checkForUpdates = [] {};
    std::function<void()> quit = [] {};
};

// Every command of the program as a whole, each one QAction with a stable object name that menus, buttons,
// shortcuts and tests share: open the dashboard, run all jobs, pause all, the settings, the update check and
// quit. "Run All Jobs" is enabled while some job can run, "Pause All" while a run is live; the two act
// through the job actions, the others through the program's actions. Every command is connected here.
class Commands : public QObject {
    Q_OBJECT
public:
    Commands(StatusBoard& status, ActiveRunsModel& runs, JobActions& jobs, ProgramActions program,
        QObject* parent = nullptr);

    QAction openDashboard;
    QAction runAll;
    QAction pauseAll;
    QAction openSettings;
    QAction checkForUpdates;
    QAction quit;

private:
    void updateEnablement();

    StatusBoard& m_status;
    ActiveRunsModel& m_runs;
};

} // namespace mv
