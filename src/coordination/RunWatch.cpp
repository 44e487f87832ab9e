#include "coordination/RunWatch.h"

#include "coordination/TransferSilence.h"

#include <algorithm>
#include <utility>

namespace mv {

namespace {

bool anyOf(const QStringList& volumes, const QStringList& silent)
{
    return std::any_of(volumes.cbegin(), volumes.cend(),
        [&silent](const QString& volume) { return silent.contains(volume); });
}

} // namespace

RunWatch::RunWatch(VolumeLane& lane, QString sourceRoot, std::optional<QString> destinationRoot,
    std::function<RunProgress*()> progress, std::function<void()> changed)
    : m_lane(lane)
    , m_sourceRoot(std::move(sourceRoot))
    , m_destinationRoot(std::move(destinationRoot))
    , m_progress(std::move(progress))
    , m_changed(std::move(changed))
{
}

RunWatch::~RunWatch() = default;

QString RunWatch::notAnsweringText(Side side)
{
    switch (side) {
    case Side::source:
        return QStringLiteral("The source folder is not answering");
    case Side::destination:
        break;
    case Side::sourceOrDestination:
        return QStringLiteral("The source or the destination is not answering");
    }
    return QStringLiteral("The destination is not answering");
}

// A transfer waiting on a side that does not answer cannot stop before it answers.
QString RunWatch::stoppingText(std::optional<Side> side)
{
    if (!side)
        return QStringLiteral("Stopping safely");
    switch (*side) {
    case Side::source:
        return QStringLiteral("Will stop once the source folder answers");
    case Side::destination:
        break;
    case Side::sourceOrDestination:
        return QStringLiteral("Will stop once the source or the destination answers");
    }
    return QStringLiteral("Will stop once the destination answers");
}

void RunWatch::checksBegan()
{
    m_checking = true;
    askSides();
}

bool RunWatch::checksEnded()
{
    m_checking = false;
    m_nextAsk.reset();
    const bool named = m_side.has_value();
    m_side.reset();
    forget();
    return named;
}

void RunWatch::transferBegan(bool startsPaused)
{
    // The watch is this object's own, so it never calls back once this object is gone.
    m_silence = std::make_unique<TransferSilence>(m_lane.clock(), m_lane.bound(), [this] { askSides(); });
    m_paused = false;
    if (startsPaused)
        paused();
}

void RunWatch::transferEnded()
{
    m_silence.reset();
    m_side.reset();
    forget();
}

bool RunWatch::heard()
{
    // What a paused transfer still had on its way does not start the watch: resumed() does.
    if (!m_silence || m_paused || !m_silence->heard())
        return false;
    m_side.reset();
    forget();
    return true;
}

void RunWatch::paused()
{
    m_paused = true;
    if (m_silence)
        m_silence->stop();
    m_side.reset();
    forget();
}

void RunWatch::resumed()
{
    m_paused = false;
    if (m_silence)
        m_silence->heard();
    m_side.reset();
    forget();
    if (m_checking)
        askSides();
}

QString RunWatch::stopping()
{
    m_paused = false;
    const bool answering = !m_silence || !m_silence->isSilent();
    // From now on the transfer is to end, and a silence tells that it cannot.
    if (m_silence && answering)
        m_silence->heard();
    return stoppingText(answering ? std::nullopt : m_side);
}

void RunWatch::askSides()
{
    m_nextAsk.reset();
    QStringList paths { m_sourceRoot };
    if (m_destinationRoot)
        paths.append(*m_destinationRoot);
    // The question is this object's own, so it is never told once this object is gone.
    m_question = m_lane.ask(paths, [this](const QStringList& silent) { told(silent); });
}

void RunWatch::told(const QStringList& silentVolumes)
{
    // News may have come, or the checks returned, while the sides were asked.
    const bool transferSilent = m_silence && m_silence->isSilent();
    if (!transferSilent && !m_checking)
        return;
    const bool sourceSilent = anyOf(VolumeLane::volumesOf({ m_sourceRoot }), silentVolumes);
    const bool destinationSilent
        = m_destinationRoot && anyOf(VolumeLane::volumesOf({ *m_destinationRoot }), silentVolumes);
    // Checks may only be slow: they name a side found not answering, and ask again after a while. A silent
    // transfer waits on a side.
    if (!transferSilent && !sourceSilent && !destinationSilent) {
        m_nextAsk = m_lane.clock().after(m_lane.bound(), [this] { askSides(); });
        return;
    }
    if (sourceSilent != destinationSilent)
        show(sourceSilent ? Side::source : Side::destination);
    else if (!sourceSilent && !m_destinationRoot)
        show(Side::destination);
    else
        show(Side::sourceOrDestination);
}

void RunWatch::show(Side side)
{
    RunProgress* progress = m_progress();
    if (!progress
        || (progress->phase != RunPhase::preparing && progress->phase != RunPhase::running
            && progress->phase != RunPhase::cancelling))
        return;
    // Nothing moves: the last file, speed and time left are no longer true.
    progress->currentFile.reset();
    progress->bytesPerSecond = 0;
    progress->etaSeconds.reset();
    progress->notAnswering = true;
    m_side = side;
    progress->message = progress->phase == RunPhase::cancelling ? stoppingText(side) : notAnsweringText(side);
    m_changed();
}

// What the entry said of a side is no longer true.
void RunWatch::forget()
{
    m_question.reset();
    if (RunProgress* progress = m_progress())
        progress->notAnswering = false;
}

} // namespace mv
