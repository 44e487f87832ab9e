#pragma once

#include "platform/Clock.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mv {

// Tells which side of a run keeps it waiting: asks the source's folder and the destination's, each on a
// worker of its own, whether they answer. A side still asked when the bound passes does not answer. A call
// left waiting on a side is never repeated: while it waits, that side does not answer. Lives on the main
// thread.
class SideProbe : public QObject {
    Q_OBJECT
public:
    enum class Silent { source, destination, sourceOrDestination };

    struct Answer {
        bool sourceSilent = false;
        bool destinationSilent = false;
        bool destinationAsked = false; // false where the destination is no folder of this computer

        // The side a transfer that has gone silent waits on. A folder of this computer that answers is
        // never blamed: a server or Drive is, when the source answers; when both answer or neither does,
        // the probe cannot tell.
        Silent waitedOn() const;
        // The side found not answering, if either was: what keeps checks that are merely slow is not told.
        std::optional<Silent> found() const;
    };

    // How long a folder may take to answer: one that answers does so at once.
    static constexpr std::chrono::milliseconds bound { 2'000 };

    // `destinationRoot`: none where the destination is no folder of this computer (a server, Drive).
    SideProbe(Clock& clock, QString sourceRoot, std::optional<QString> destinationRoot);

    // Asks both sides, and calls `told` once with what they answered, as soon as both have answered or the
    // bound has passed. A second ask() replaces the first, whose `told` is never called.
    void ask(std::function<void(Answer)> told);

private:
    // Whether a folder's last call has not returned yet; a call that was never made has returned.
    static bool waiting(const QFuture<void>& call) { return call.isStarted() && !call.isFinished(); }
    QFuture<void> askFolder(QFuture<void> last, const QString& root);
    void settle();

    Clock& m_clock;
    QString m_sourceRoot;
    std::optional<QString> m_destinationRoot;
    QFuture<void> m_source;
    QFuture<void> m_destination;
    std::function<void(Answer)> m_told;
    std::shared_ptr<ClockAlarm> m_bound;
};

} // namespace mv
