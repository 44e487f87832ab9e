#pragma once

#include "platform/Clock.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <exception>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <type_traits>

namespace mv {

// Why a call on a volume was not made: the call before it there has waited on it past the lane's bound.
struct VolumeNotAnswering {
    QString mountPoint;

    // What the person is told.
    QString sentence() const;
};

template <typename T> using VolumeAnswer = std::expected<T, VolumeNotAnswering>;

// The way to the worker pool for work that asks the disk of a job's source or destination. A network share
// or a FUSE file system that stops answering holds every call on it for as long as it hangs (for ever on a
// hard mount): handed to the pool directly, each click on it would hold one more worker, until no run of any
// destination could start. On such a volume the lane runs one call at a time; the calls after it wait their
// turn without a worker, and once the running call has waited on the volume past the bound, those that may
// not wait for ever are answered at once that it is not answering. The disks of this computer answer or
// fail, so their work goes straight to the pool.
//
// A path's volume is the mount whose mount point is the longest prefix of the path's name in the mount
// table, which is read without asking any file system; a path whose name goes through a link to a share
// counts on the volume of its name, and its work goes to the pool as before.
//
// The lane is the program's one judge of whether a volume answers: a volume whose running call has waited
// past the bound is not answering, whoever made the call (a view, a run's checks, a probe of its sides),
// until that call returns. A run's work on its job's paths goes through the run's lane (the one its
// coordinator was given: the program's lane, or a test's own) as a view's does, so a share that hangs
// under a run holds one worker however often the run is started and cancelled. The layering check sees
// work that reaches the pool's instance or Qt's global pool from outside platform.
//
// Calls are made, and refused, on the main thread; the work runs, and answers, on the pool (a caller takes
// the answer with co_await or whenFinished()). The clock outlives the lane; a call still waiting when the
// lane goes is refused, and one still running ends without touching it.
class VolumeLane {
public:
    // How long a call may wait on a volume before the volume counts as not answering, and how long a run's
    // transfer may tell nothing before its sides are asked: the one measure of "not answering".
    static constexpr std::chrono::milliseconds notAnsweringAfter { 10'000 };

    // What a call does when the volume's running call has waited past the bound.
    enum class WhenSilent {
        refuse, // it is answered that the volume is not answering
        wait, // it waits its turn, however long (a run's admission, which says so by itself)
    };

    // The program's lane: on the system clock and the worker pool.
    static VolumeLane& shared();

    // A lane on `clock` and the program's worker pool.
    explicit VolumeLane(Clock& clock, std::chrono::milliseconds bound = notAnsweringAfter);
    VolumeLane(Clock& clock, QThreadPool& pool, std::chrono::milliseconds bound = notAnsweringAfter);
    ~VolumeLane();
    VolumeLane(const VolumeLane&) = delete;
    VolumeLane& operator=(const VolumeLane&) = delete;

    Clock& clock() const { return m_clock; }
    std::chrono::milliseconds bound() const { return m_bound; }

    // Runs `work` on a worker once no call before it holds a volume that one of `paths` lies on and may stop
    // answering, and answers with its result. `wanted` is asked on the main thread before the work starts:
    // work no longer wanted (its caller gone, or asking about something it no longer shows) never starts and
    // is answered as refused, which nobody reads. `work` uses only what it is handed, never an object of the
    // main thread.
    template <typename Work>
    QFuture<VolumeAnswer<std::invoke_result_t<Work>>> run(QStringList paths, std::function<bool()> wanted,
        Work work, WhenSilent whenSilent = WhenSilent::refuse)
    {
        using Answer = VolumeAnswer<std::invoke_result_t<Work>>;
        auto promise = std::make_shared<QPromise<Answer>>();
        promise->start();
        Call call;
        call.volumes = volumesOf(paths);
        call.wanted = std::move(wanted);
        call.waits = whenSilent == WhenSilent::wait;
        call.work = [promise, work = std::move(work)]() mutable {
            try {
                if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
                    work();
                    promise->addResult(Answer());
                } else {
                    promise->addResult(Answer(std::in_place, work()));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        };
        call.refuse = [promise](const QString& mountPoint) {
            promise->addResult(Answer(std::unexpect, VolumeNotAnswering { mountPoint }));
            promise->finish();
        };
        QFuture<Answer> answer = promise->future();
        submit(std::move(call));
        return answer;
    }

    // The same, wanted until it starts: run work, whose caller drops what it no longer needs.
    template <typename Work>
    QFuture<VolumeAnswer<std::invoke_result_t<Work>>> run(
        QStringList paths, Work work, WhenSilent whenSilent = WhenSilent::refuse)
    {
        return run(
            std::move(paths), [] { return true; }, std::move(work), whenSilent);
    }

    // The same, wanted for as long as `caller` lives.
    template <typename Work>
    QFuture<VolumeAnswer<std::invoke_result_t<Work>>> run(
        QStringList paths, QObject* caller, Work work, WhenSilent whenSilent = WhenSilent::refuse)
    {
        return run(
            std::move(paths), [caller = QPointer<QObject>(caller)] { return !caller.isNull(); },
            std::move(work), whenSilent);
    }

    // A question of ask(): told once, never after its last holder let go of it.
    class Question;
    // Asks whether the volumes `paths` lie on answer, and tells `told` the mount points of those that do not,
    // once each is judged: a volume answers when a call on it returns, and does not once its call has waited
    // past the bound. A volume nothing is asked of is asked whether `paths` exist there (a call like any);
    // the disks of this computer answer without being asked. May tell before it returns.
    [[nodiscard]] std::shared_ptr<Question> ask(QStringList paths, std::function<void(QStringList)> told);

    // How many calls wait for their turn.
    qsizetype waitingCount() const { return qsizetype(m_waiting.size()); }

    // The mount points of the volumes that may stop answering among those `paths` lie on, by the mount
    // table alone.
    static QStringList volumesOf(const QStringList& paths);

private:
    struct Call {
        QStringList volumes;
        std::function<bool()> wanted;
        bool waits = false;
        std::function<void()> work; // runs on a worker and answers
        std::function<void(const QString& mountPoint)> refuse;
    };
    // A volume with a call running on it.
    struct Held {
        std::shared_ptr<ClockAlarm> silence;
        bool silent = false; // the running call has waited past the bound
    };

    void submit(Call call);
    // Tells the questions that have no volume left to judge.
    void settleQuestions();
    // Starts, in order, the waiting calls whose volumes are free.
    void startWaiting();
    void start(Call call);
    void finished(const QStringList& volumes);
    void fellSilent(const QString& volume);

    Clock& m_clock;
    QThreadPool& m_pool;
    std::chrono::milliseconds m_bound;
    QHash<QString, Held> m_held;
    std::list<Call> m_waiting;
    std::list<std::weak_ptr<Question>> m_questions;
    // Checked by what a worker hands back, on the main thread: the lane may have gone meanwhile.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class VolumeLane::Question {
public:
    explicit Question(std::function<void(QStringList)> told)
        : m_told(std::move(told))
    {
    }

private:
    friend class VolumeLane;
    std::function<void(QStringList)> m_told;
    QStringList m_pending; // the volumes not judged yet
    QStringList m_silent;
};

} // namespace mv
