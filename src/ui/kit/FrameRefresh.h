#pragma once

#include <functional>

namespace mv {

// A view's refresh on the kit's next frame (FrameClock): every request until then is answered by one call,
// painted in the same pass as everything else that moved in that frame. For what changes more often than a
// frame, such as a running backup's figures; a change a person waits for is shown at once. Without an
// application the refresh runs when asked.
class FrameRefresh {
public:
    explicit FrameRefresh(std::function<void()> refresh);
    ~FrameRefresh();
    FrameRefresh(const FrameRefresh&) = delete;
    FrameRefresh& operator=(const FrameRefresh&) = delete;

    void request();
    bool isPending() const { return m_pending; }

private:
    friend class FrameClock;
    void run();

    std::function<void()> m_refresh;
    bool m_pending = false;
};

} // namespace mv
