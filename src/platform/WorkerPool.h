#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <utility>

namespace mv {

// The one pool for blocking work that must not run on the main thread: child processes waited on (ssh
// probes, version checks), keyring calls, hashing, scanning and listing folders, pruning. Qt's global pool
// has as many threads as cores (two on a small machine), so one hung SSH probe there would hold up every
// view's background work; this pool is wide enough that slow waits do not queue behind each other.
//
// Unlike Qt's global pool, nothing waits for this one by itself: the program holds a Lifetime from its
// application object on, so that no work runs on a worker once the objects it uses are gone.
//
// Its instance stays inside platform (scripts/check-layering refuses it elsewhere). Work that asks a job's
// source or destination goes to it through VolumeLane, which keeps a share that hangs to one worker; run()
// and start() are the way for work that asks neither (a child process, the keyring, the program's own
// folders, a file a person chose to save).
class WorkerPool {
public:
    // A worker still busy this long after the end cannot be waited for: see Lifetime.
    static constexpr std::chrono::milliseconds endingBound { 10'000 };

    static QThreadPool& instance();
    // Runs `work(arguments...)` on a worker; its future answers the result.
    template <typename Work, typename... Arguments> static auto run(Work work, Arguments... arguments)
    {
        return QtConcurrent::run(&instance(), std::move(work), std::move(arguments)...);
    }
    // Runs `work` on a worker, answering nothing.
    template <typename Work> static void start(Work work) { instance().start(std::move(work)); }
    // For the quit path: what has not started yet is dropped. run() and start() still take work after
    // that, and it runs: a worker still busy may hand on the rest of its task, which the Lifetime waits
    // for. What asks isClosed() before it starts is refused from then on: thenOnWorker()'s work, and the
    // volume lane's calls that may not wait.
    static void close();
    static bool isClosed();

    // Made right after the application object, ended right before it: closes the pool and waits for what
    // runs. A worker that outlasts endingBound (one stuck in a call that cannot be stopped) would use what
    // the application's end tears down, so the process then ends at once: every file the program writes is
    // written whole or not at all, as after a crash.
    class Lifetime {
    public:
        Lifetime() = default;
        ~Lifetime();
        Lifetime(const Lifetime&) = delete;
        Lifetime& operator=(const Lifetime&) = delete;
    };

    WorkerPool() = delete;
};

} // namespace mv
