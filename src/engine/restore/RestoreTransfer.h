#pragma once

#include "engine/restore/KeptFolder.h"
#include "engine/restore/RestorePlan.h"
#include "engine/transfer/RsyncTransfer.h"

#include <optional>

namespace mv {

class Clock;

// One item of a restore as a transfer: the folders it goes into are made, then rsync copies it, always
// locally. Its readings count the files it writes (RestoreService::filesToWrite, counted by the caller),
// not the folders and links rsync's file list holds too. Its outcome counts the files and the links that
// arrived (a link that takes a file's place is what the person sees replaced); cut short, the files that
// arrived whole, as its failure's words do, and what a killed rsync left unfinished beside them is removed.
// Replacing keeps the person's folders where the backup holds a file or a link (keptFolders()): the item
// succeeds with everything else, and the restore says so once all its items are done.
// Its work on the item's folders goes through `lane`. It and the listener must outlive run(); it is made and
// run on the main thread.
class RestoreTransfer final : public Transfer {
public:
    RestoreTransfer(const RestorePlan& plan, RestoreItem item, qint64 filesToWrite, QString logPath,
        Clock& clock, VolumeLane& lane = VolumeLane::shared());

    QCoro::Task<TransferOutcome> run(TransferListener& listener) override;

    bool pause() override { return m_rsync && m_rsync->pause(); }
    bool resume() override { return m_rsync && m_rsync->resume(); }
    bool cancel() override;

    // The folders the item kept in place of what the backup holds there, once it has succeeded.
    const QList<KeptFolder>& keptFolders() const { return m_keptFolders; }

private:
    RunPlan m_plan; // without its arguments, which are found as the item starts
    RestoreItem m_item;
    bool m_overwriteExisting = false;
    qint64 m_filesToWrite = 0;
    QString m_logPath;
    Clock& m_clock;
    VolumeLane& m_lane;
    bool m_cancelled = false; // before rsync was started
    std::optional<RsyncTransfer> m_rsync; // from the start of the copy
    QList<KeptFolder> m_keptFolders;
};

} // namespace mv
