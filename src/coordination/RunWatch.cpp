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

// How long, in words, counted down to what has surely passed: tens of seconds, then whole minutes, then
// whole hours.
QString quietText(std::chrono::milliseconds quiet)
{
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(quiet).count();
    if (seconds < 60)
        return QStringLiteral("%1 seconds").arg(std::max<qint64>(seconds / 10 * 10, 1));
    const qint64 minutes = seconds / 60;
    if (minutes == 1)
        return QStringLiteral("1 minute");
    if (minutes < 120)
        return QStringLiteral("%1 minutes").arg(minutes);
    return QStringLiteral("%1 hours").arg(minutes / 60);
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
    case Side::sourceAndDestination:
        return QStringLiteral("The source and the destination are not answering");
    }
    return QStringLiteral("The destination is not answering");
}

QString RunWatch::silentTransferText(
    bool sourceSilent, bool destinationSilent, bool destinationIsFolder, std::chrono::milliseconds quiet)
{
    if (const std::optional<Side> side = blamed(sourceSilent, destinationSilent, destinationIsFolder))
        return notAnsweringText(*side);
    return QStringLiteral("rsync has reported nothing for %1; the source and the destination both answer.")
        .arg(quietText(quiet));
}

// The lane cannot ask a server or Drive: one is named when the source answers.
std::optional<RunWatch::Side> RunWatch::blamed(
    bool sourceSilent, bool destinationSilent, bool destinationIsFolder)
{
    if (sourceSilent && destinationSilent)
        return Side::sourceAndDestination;
    if (sourceSilent)
        return Side::source;
    if (destinationSilent || !destinationIsFolder)
        return Side::destination;
    return std::nullopt;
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
    case Side::sourceAndDestination:
        return QStringLiteral("Will stop once the source and the destination answer");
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
    const bool wasPaused = std::exchange(m_paused, false);
    const bool answering = !m_silence || !m_silence->isSilent();
    // From now on the transfer is to end, and a silence tells that it cannot.
    if (m_silence && answering)
        m_silence->heard();
    // Steps that went on while the run was paused (its checks, what follows its transfer) were not asked
    // about: they are to end now, so the sides they may wait on are asked again.
    if (wasPaused && m_checking)
        askSides();
    return stoppingText(answering ? std::nullopt : m_side);
}

void RunWatch::askSides()
{
    m_nextAsk.reset();
    m_quietWhenAsked = m_silence ? m_silence->quietFor() : std::chrono::milliseconds(0);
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
    const bool aFolderSilent = sourceSilent || destinationSilent;
    const std::optional<Side> side = blamed(sourceSilent, destinationSilent, m_destinationRoot.has_value());
    // Checks may only be slow, and a transfer only quiet: until a folder is found not answering, the sides
    // are asked again after a while. A silent transfer whose source answers waits on its server or Drive.
    if (!aFolderSilent && !(transferSilent && side))
        m_nextAsk = m_lane.clock().after(m_lane.bound(), [this] { askSides(); });
    if (transferSilent || aFolderSilent)
        show(side);
}

void RunWatch::show(std::optional<Side> side)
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
    if (progress->phase == RunPhase::cancelling)
        progress->message = stoppingText(side);
    else if (side)
        progress->message = notAnsweringText(*side);
    else
        progress->message = silentTransferText(false, false, true, m_quietWhenAsked);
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
