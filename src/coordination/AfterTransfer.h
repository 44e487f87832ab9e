#pragma once

#include <atomic>

namespace mv {

// What the steps that follow an attempt's transfer may still do: confirm the destination, make the new
// snapshot a version, prune the old ones, remove what the attempt left unfinished. The run decides it where
// it decides the rest of its life (CoordinatedRun: its cancel, its quit, its ending without waiting for
// them); the road and its steps on the lane's workers ask it before each thing they would do. It only
// narrows, as a run never takes back a cancel: a run that let go of its steps never lets them touch anything
// again. Narrowed on the main thread; asked on any.
class AfterTransfer {
public:
    enum class Scope {
        complete, // the run keeps what its attempt copied: a new version, and the old ones pruned
        tidy, // the run was cancelled: nothing new is made a version, and what is unfinished is removed
        nothing, // the run no longer waits for its steps: they touch nothing more, the next run tidies
    };

    // Whether the attempt's work may still become a version, and the old ones be pruned for it.
    bool mayComplete() const { return m_scope.load() == Scope::complete; }
    // Whether the steps may still write or remove anything at the destination.
    bool mayTouch() const { return m_scope.load() != Scope::nothing; }

    // The run's decision: the scope becomes `scope` unless it is narrower already.
    void narrowTo(Scope scope)
    {
        Scope now = m_scope.load();
        while (now < scope && !m_scope.compare_exchange_weak(now, scope)) { }
    }

private:
    std::atomic<Scope> m_scope { Scope::complete };
};

} // namespace mv
