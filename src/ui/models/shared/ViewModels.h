#pragma once

#include "ui/models/restore/RestoreProgressModel.h"
#include "ui/models/shared/ActiveRunsModel.h"
#include "ui/models/shared/GoogleAccount.h"
#include "ui/models/shared/HistoryFeed.h"
#include "ui/models/shared/JobActions.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/StatusBoard.h"

namespace mv {

class AppState;

// The view models every view follows, made once from the state hub: the run list, the status board, the
// history feed, the job actions, the program's requests, the Google account and the restore. Whatever the
// hub could not read or write reaches the banner from here. The hub must outlive this object.
class ViewModels {
public:
    explicit ViewModels(AppState& state);

    ConfigurationStore& configuration() { return m_configuration; }
    Clock& clock() { return m_clock; }
    ActiveRunsModel& runs() { return m_runs; }
    StatusBoard& status() { return m_status; }
    HistoryFeed& history() { return m_history; }
    JobActions& jobs() { return m_jobs; }
    ProgramRequests& requests() { return m_requests; }
    GoogleAccount& google() { return m_google; }
    RestoreProgressModel& restores() { return m_restores; }

private:
    ConfigurationStore& m_configuration;
    Clock& m_clock;
    ActiveRunsModel m_runs;
    HistoryFeed m_history;
    StatusBoard m_status;
    ProgramRequests m_requests;
    JobActions m_jobs;
    GoogleAccount m_google;
    RestoreProgressModel m_restores;
};

} // namespace mv
