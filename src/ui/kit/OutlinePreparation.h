#pragma once

#include <QThread>

#include <memory>

namespace mv {

// Builds every symbol's outline ahead of its first paint, on a thread of its own at idle priority: the
// union of a symbol's strokes takes up to a millisecond, and a window painting a dozen new symbols at once
// would hold its first frame for them. Ending waits for the thread.
class OutlinePreparation {
public:
    OutlinePreparation();
    ~OutlinePreparation();
    OutlinePreparation(const OutlinePreparation&) = delete;
    OutlinePreparation& operator=(const OutlinePreparation&) = delete;

private:
    std::unique_ptr<QThread> m_thread;
};

} // namespace mv
