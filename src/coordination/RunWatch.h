#pragma once

#include "model/RunProgress.h"
#include "platform/VolumeLane.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mv {

class TransferSilence;

// Watches one run, a backup's or a restore's, for a side that does not answer, and says so in its entry.
// The lane judges: while the run's checks go on, a side is named once the lane finds its volume not
// answering; a transfer at work reports (rsync does even over files it leaves as they are), so one that
// has told nothing for the lane's bound waits on something, and the lane is asked which side. The entry
// names the side the lane found not answering, or both; a server or Drive when the source answers (the lane
// cannot ask them). A folder of this computer that answers is never blamed: when both folders answer, the
// entry says how long rsync has told nothing, and the sides are asked again after each bound. Lives on the
// main thread; destroying it ends the watch.
class RunWatch {
public:
    enum class Side { source, destination, sourceAndDestination };

    // `progress` answers the entry the watch writes into, or none once it is gone; `changed` is called after
    // the watch changed it. `destinationRoot`: none where the destination is no folder of this computer.
    RunWatch(VolumeLane& lane, QString sourceRoot, std::optional<QString> destinationRoot,
        std::function<RunProgress*()> progress, std::function<void()> changed);
    ~RunWatch();
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    // What the entry says while a side does not answer, and while the run is stopped meanwhile.
    static QString notAnsweringText(Side side);
    static QString stoppingText(std::optional<Side> side);
    // What the entry of a transfer that has told nothing for `quiet` says, as the lane found its source's
    // and its destination's volumes; `destinationIsFolder`: the destination is a folder of this computer,
    // which the lane can ask.
    static QString silentTransferText(
        bool sourceSilent, bool destinationSilent, bool destinationIsFolder, std::chrono::milliseconds quiet);

    // The run's checks began, or the steps that follow its transfer, which are watched the same way;
    // checksEnded() once they returned, answering whether the entry had named a side (the caller then says
    // what the run does).
    void checksBegan();
    bool checksEnded();

    // A transfer whose silence means a side does not answer began (a paused one starts unwatched), or
    // returned.
    void transferBegan(bool startsPaused);
    void transferEnded();
    // News of the transfer: the watch starts again. Whether a silence ended, after which the caller says what
    // the run does.
    bool heard();
    // The transfer is paused on purpose, or goes on.
    void paused();
    void resumed();
    // The run is to stop: what its entry says meanwhile. A paused transfer, and steps that went on under a
    // pause, are watched again, as they are to end.
    QString stopping();

private:
    // The side a silence is blamed on; none when both folders answer.
    static std::optional<Side> blamed(bool sourceSilent, bool destinationSilent, bool destinationIsFolder);
    void askSides();
    void told(const QStringList& silentVolumes);
    // Names `side` in the entry, or (none) says how long the transfer has told nothing, in place of figures
    // that no longer move.
    void show(std::optional<Side> side);
    void forget();

    VolumeLane& m_lane;
    QString m_sourceRoot;
    std::optional<QString> m_destinationRoot;
    std::function<RunProgress*()> m_progress;
    std::function<void()> m_changed;
    std::unique_ptr<TransferSilence> m_silence; // while a transfer runs
    bool m_checking = false;
    bool m_paused = false; // the transfer, on purpose
    std::shared_ptr<VolumeLane::Question> m_question;
    std::shared_ptr<ClockAlarm> m_nextAsk; // while checks whose sides answered go on
    std::optional<Side> m_side; // named as not answering, until news comes
    std::chrono::milliseconds m_quietWhenAsked { 0 }; // how long the transfer had told nothing
};

} // namespace mv
