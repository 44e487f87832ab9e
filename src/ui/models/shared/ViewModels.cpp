/*
 * Builds the view models from the AppState hub in the order their members are declared. That is
 * why m_runs and m_history come before m_status, which takes both by reference. The constructor
 * then routes the hub's problems and the history's failures to the program's requests.
 */
#include "ui/models/shared/ViewModels.h"

#include "coordination/AppState.h"

namespace mv {

ViewModels::ViewModels(AppState& state)
    : m_configuration(state.store())
    , m_clock(state.clock())
    , m_runs(state.coordinator())
    , m_history(state.history(), state.fileManager())
    , m_status(state.store(), m_runs, state.monitor(), state.googleAuth(), state.googleCredentials(),
          m_history, state.clock())
    , m_requests(state.store(), state.notifications(), state.fileManager(), state.clock())
    , m_jobs(state.store(), state.coordinator(), state.monitor(), state.clock())
    , m_google(state.googleAuth(), state.googleCredentials())
    , m_restores(state.coordinator().restores())
{
    // Problems the hub finds while reading or writing reach the user through ProgramRequests
    // rather than through each view.
    QObject::connect(&state, &AppState::problemFound, &m_requests, &ProgramRequests::tellProblem);
    QObject::connect(&m_history, &HistoryFeed::failed, &m_requests, &ProgramRequests::setBanner);
}

} // namespace mv
