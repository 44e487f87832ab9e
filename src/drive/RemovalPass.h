#pragma once

#include "drive/RemoteExtra.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace mv {

class GoogleDriveClient;
class GoogleDriveRunController;
class GoogleRunLog;

namespace GoogleDriveEngine {

struct RunTally;

// The removal of a mirror run: moves its extras to the Drive trash, a folder with all it holds in one
// request, and counts and logs ("TRASH <path>", a folder's ending in "/") each extra once, whichever request
// took it. Looks for a cancel before each request and throws GoogleDriveError::cancelled() when there is
// one, or what a request throws. Everything in its context must outlive its tasks, and so must the pass.
class RemovalPass {
public:
    struct Context {
        GoogleDriveClient& client;
        GoogleDriveRunController& controller;
        GoogleRunLog& log;
        RunTally& tally;
    };

    // `extras` in path order, a folder before what it holds (extraItems).
    RemovalPass(std::vector<RemoteExtra> extras, Context context);

    // Removes the extras at or below any of `paths` now, so that the source's items can take their places.
    QCoro::Task<> removeAtOrBelow(QStringList paths);
    // Removes every extra not removed yet; answers the sentence that counts them all, none when there
    // were none: a removal of nothing is no news, and a note would count among the run's warnings.
    QCoro::Task<std::optional<QString>> removeRest();

private:
    // Removes the extras not removed yet that are at or below `paths`, or all of them when `paths` is none.
    QCoro::Task<> remove(std::optional<QStringList> paths);

    std::vector<RemoteExtra> m_extras;
    std::vector<bool> m_removed; // by position in m_extras
    QSet<QString> m_goneFolders; // ids of the folders removed: what they hold went with them
    Context m_context;
};

} // namespace GoogleDriveEngine

} // namespace mv
