#include "ui/wiring/ViewObjects.h"

#include "coordination/AppState.h"

namespace mv {

ViewObjects::ViewObjects(AppState& state)
    : m_runs(state.coordinator())
    , m_status(state.store(), m_runs, state.monitor(), state.googleAuth(), state.googleCredentials(),
          state.historyFeed(), state.clock())
    , m_google(state.googleAuth(), state.googleCredentials())
    , m_restores(state.coordinator().restores())
    , m_commands(m_status, m_runs, state.jobActions())
    , m_context { state.store(), state.clock(), m_status, m_runs, state.historyFeed(), state.jobActions(),
        state.requests(), m_google, m_restores, m_commands }
{
}

} // namespace mv
