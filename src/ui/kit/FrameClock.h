#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QWidget;

namespace mv {

class FrameRefresh;

// The kit's frame: one timer, at the rate a slow pulse needs, for everything on screen that moves on its own
// or follows figures that change faster than anybody reads them. On each frame the views that asked for a
// refresh take what changed, then the pulses repaint: whatever moved in a frame is painted in one pass, and a
// see-through section under it once. The timer runs only while a pulse runs or a refresh waits.
class FrameClock final : public QObject {
    Q_OBJECT
public:
    // A slow pulse moves less than a pixel a frame.
    static constexpr std::chrono::milliseconds interval { 100 };

    // The application's clock; none before the application is made or once it is gone.
    static FrameClock* instance();

    // Calls `repaint` (by default the widget's update()) on every frame until the connection is handed to
    // stopRepainting(); `widget` is the repaint's context.
    QMetaObject::Connection repaintEachFrame(QWidget* widget, std::function<void()> repaint = {});
    void stopRepainting(const QMetaObject::Connection& connection);

    // Runs `refresh` on the next frame; asking again before then changes nothing.
    void schedule(FrameRefresh& refresh);
    void unschedule(FrameRefresh& refresh);

Q_SIGNALS:
    void frame();

private:
    explicit FrameClock(QObject* parent);
    void tick();
    void runOrStop();

    QTimer m_timer;
    int m_repainted = 0;
    QList<FrameRefresh*> m_waiting;
    QList<FrameRefresh*> m_running; // taken from m_waiting by the frame being run
};

} // namespace mv
