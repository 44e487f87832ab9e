/*
 * Forwards the views' calls about the one restore to the RestoreCoordinator and re-emits its
 * restoreChanged signal as changed(). The model keeps no state of its own beyond the coordinator
 * reference, so restore() always reads the coordinator's current value.
 */
#include "ui/models/restore/RestoreProgressModel.h"

#include "coordination/RestoreCoordinator.h"

namespace mv {

RestoreProgressModel::RestoreProgressModel(RestoreCoordinator& restores, QObject* parent)
    : QObject(parent)
    , m_restores(restores)
{
    connect(&m_restores, &RestoreCoordinator::restoreChanged, this, &RestoreProgressModel::changed);
}

const std::optional<RestoreProgressState>& RestoreProgressModel::restore() const
{
    return m_restores.restore();
}

QCoro::Task<RestoreCheck> RestoreProgressModel::requiredConfirmation(RestoreRequest request)
{
    return m_restores.restoreRequiredConfirmation(std::move(request));
}

void RestoreProgressModel::perform(const RestoreRequest& request)
{
    m_restores.performRestore(request);
}

void RestoreProgressModel::cancel()
{
    m_restores.cancelRestore();
}

void RestoreProgressModel::clear()
{
    m_restores.clearRestore();
}

} // namespace mv
