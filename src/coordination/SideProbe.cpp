/*
 * Asks each side whether it answers by running a stat on its folder on a worker, and reports once
 * per ask(): settle() runs when both calls have returned or when the bound alarm fires, whichever
 * comes first. Clearing the stored callback makes the later trigger do nothing. A stat that never
 * returns keeps its future unfinished, which is what marks that side silent.
 */
#include "coordination/SideProbe.h"

#include "platform/WhenFinished.h"
#include "platform/WorkerPool.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include <utility>

namespace mv {

SideProbe::SideProbe(Clock& clock, QString sourceRoot, std::optional<QString> destinationRoot)
    : m_clock(clock)
    , m_sourceRoot(std::move(sourceRoot))
    , m_destinationRoot(std::move(destinationRoot))
{
}

void SideProbe::ask(std::function<void(Answer)> told)
{
    m_told = std::move(told);
    m_source = askFolder(m_source, m_sourceRoot);
    if (m_destinationRoot)
        m_destination = askFolder(m_destination, *m_destinationRoot);
    // The alarm is this object's own, so it never fires once the object is gone.
    m_bound = m_clock.after(bound, [this] { settle(); });
    if (!waiting(m_source) && !waiting(m_destination))
        settle();
}

QFuture<void> SideProbe::askFolder(QFuture<void> last, const QString& root)
{
    // A call still stuck is reused rather than repeated, so a hung volume holds at most one worker
    // per side.
    if (waiting(last))
        return last;
    // Whether the folder exists does not matter: only that the call returns.
    QFuture<void> call = QtConcurrent::run(&WorkerPool::instance(), [path = QFile::encodeName(root)] {
        struct stat info { };
        ::stat(path.constData(), &info);
    });
    whenFinished(call, this, [this](const QFuture<void>&) {
        if (!waiting(m_source) && !waiting(m_destination))
            settle();
    });
    return call;
}

void SideProbe::settle()
{
    // Already answered: the other trigger, alarm or finished call, arrives here with nothing to
    // tell.
    if (!m_told)
        return;
    const Answer answer { waiting(m_source), m_destinationRoot && waiting(m_destination),
        m_destinationRoot.has_value() };
    std::exchange(m_told, {})(answer);
}

SideProbe::Silent SideProbe::Answer::waitedOn() const
{
    if (sourceSilent != destinationSilent)
        return sourceSilent ? Silent::source : Silent::destination;
    // Example: source answered and no destination folder was asked, so the server or Drive is
    // blamed.
    if (!sourceSilent && !destinationAsked)
        return Silent::destination;
    return Silent::sourceOrDestination;
}

std::optional<SideProbe::Silent> SideProbe::Answer::found() const
{
    if (!sourceSilent && !destinationSilent)
        return std::nullopt;
    return waitedOn();
}

} // namespace mv
