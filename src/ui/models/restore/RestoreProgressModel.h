#pragma once

#include "coordination/RestoreProgressState.h"
#include "engine/restore/RestoreCheck.h"
#include "engine/restore/RestoreRequest.h"

#include <QObject>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

class RestoreCoordinator;

// The one restore as the views follow and control it: its state, its start after the question about what
// it would write over, its cancelling and its removal from view. changed() with every change of the
// restore; the coordinator outlives this object.
class RestoreProgressModel : public QObject {
    Q_OBJECT
public:
    explicit RestoreProgressModel(RestoreCoordinator& restores, QObject* parent = nullptr);

    // The restore in progress or just finished; none before the first and after clear().
    const std::optional<RestoreProgressState>& restore() const;
    // What the restore would write over and keep; it asks nothing when the restore can start at once.
    QCoro::Task<RestoreCheck> requiredConfirmation(RestoreRequest request);
    void perform(const RestoreRequest& request);
    void cancel();
    void clear();

Q_SIGNALS:
    void changed();

private:
    RestoreCoordinator& m_restores;
};

} // namespace mv
