#pragma once

#include "ui/models/restore/RestoreProgressModel.h"
#include "ui/models/shared/ActiveRunsModel.h"
#include "ui/models/shared/GoogleAccount.h"
#include "ui/models/shared/StatusBoard.h"
#include "ui/models/shared/ViewContext.h"
#include "ui/wiring/Commands.h"

namespace mv {

class AppState;

// The small objects every view follows, made once from the state hub: the run list, the status board, the
// Google account, the restore and the commands, with the hub's history feed, job actions and requests
// beside them in one ViewContext. The hub must outlive this object.
class ViewObjects {
public:
    explicit ViewObjects(AppState& state);

    ViewContext& context() { return m_context; }

private:
    ActiveRunsModel m_runs;
    StatusBoard m_status;
    GoogleAccount m_google;
    RestoreProgressModel m_restores;
    Commands m_commands;
    ViewContext m_context;
};

} // namespace mv
