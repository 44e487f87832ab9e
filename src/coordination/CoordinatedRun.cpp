#include "coordination/CoordinatedRun.h"

#include "coordination/RunEnding.h"
#include "engine/rsync/RunLogSink.h"
#include "engine/run/LogPath.h"
#include "model/EffectiveValues.h"
#include "model/Format.h"
#include "model/HistoryRepository.h"

#include <algorithm>
#include <chrono>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

// A timer holds at most about 24 days, so longer retry delays are waited in
// steps of a day.
constexpr qint64 longestStepSeconds = 86'400;
constexpr std::chrono::seconds longestStep { longestStepSeconds };

// Where a destination's folder is on this computer, for asking whether it
// answers: none for a server or Drive.
std::optional<QString> localRoot(const BackupDestination& destination)
{
    if (destination.kind == DestinationKind::local || destination.kind == DestinationKind::network)
        return destination.path;
    return std::nullopt;
}

// What a road's steps (its checks, or what follows its transfer) came to, and
// the watch to wake once they have.
template <typename T> struct StepsBox {
    std::optional<T> result;
    QPointer<Sleep> watch;
};

// Holds the road until its steps have returned, however long after its run
// ended that is.
template <typename T>
QCoro::Task<> awaitInto([[maybe_unused]] std::shared_ptr<TransferRoad> road, QCoro::Task<T> steps,
    std::shared_ptr<StepsBox<T>> box)
{
    box->result = co_await steps;
    if (box->watch)
        box->watch->wake();
}

// Whether the mark of the run's last attempt is removed, and the wait to wake
// once it is.
struct ReleaseBox {
    bool released = false;
    bool silent = false; // the lane found the folder not answering
    QPointer<Sleep> watch;
};

// Holds the lease until its mark is removed, however long after the run's
// ending that is.
QCoro::Task<> releaseInto(std::shared_ptr<FolderLease> lease, std::shared_ptr<ReleaseBox> box)
{
    auto releasing = lease->release();
    co_await releasing;
    box->released = true;
    if (box->watch)
        box->watch->wake();
}

// Whether the last attempt's transfer had copied everything as it ended,
// whatever the run did since.
bool copiedAll(const std::optional<TransferOutcome>& outcome)
{
    return outcome && !outcome->cancelled && !outcome->failure;
}

// Whether a refresh found that another writer took over the mark the run's
// attempt holds.
bool isLost(const RunTicket& ticket)
{
    return ticket.lease && ticket.lease->isLost();
}

// Writes why a run's attempts could not start into a log of the run's own; none
// when it cannot be written.
QCoro::Task<std::optional<QString>> logOfRefusals(QStringList lines)
{
    auto naming = LogPath::prepareOnWorker(QStringLiteral("refused-"));
    const QString path = co_await naming;
    for (const QString& line : std::as_const(lines)) {
        if (!RunLogSink::writeHeading(path, line))
            co_return std::nullopt;
    }
    co_return path;
}

} // namespace

CoordinatedRun::CoordinatedRun(QueuedRun item, ActiveRun entry, Services services)
    : m_job(std::move(item.job))
    , m_destination(std::move(item.destination))
    , m_trigger(item.trigger)
    , m_key { m_job.id, m_destination.id }
    , m_services(std::move(services))
    , m_entry(std::move(entry))
    , m_ticket(std::make_shared<RunTicket>())
{
    // What a person confirmed is the ticket's from now on: a later request may
    // add to it (goOn()).
    m_ticket->confirmedMirror = item.confirmedMirror;
    m_ticket->prepared = std::move(item.prepared);
    // Every rsync run holds its folder against writers outside this program too,
    // as long as it lives.
    if (m_destination.kind != DestinationKind::googleDrive)
        m_ticket->lease
            = std::make_shared<FolderLease>(m_services.writer, m_services.sightings, m_services.clock,
                m_services.lane, localRoot(m_destination), [self = QPointer<CoordinatedRun>(this)] {
                    if (self)
                        self->stopTakenOver();
                });
    m_road = TransferRoad::make(m_job, m_destination, m_ticket, m_services.drive, m_services.inUse,
        m_services.clock, m_services.lane);
    // The watch is the run's own, so it never writes into the entry once the run
    // is gone, and writes nothing once it has ended.
    m_watch = std::make_shared<RunWatch>(
        m_services.lane, m_job.source.path, localRoot(m_destination),
        [this]() -> RunProgress* {
            if (m_ticket->abandoned || m_ticket->ended)
                return nullptr;
            // The watch reads the entry as the views see it.
            m_entry.progress.phase = phase();
            return &m_entry.progress;
        },
        [this] {
            changed();
            // A cancel that came before the checks were found waiting on a side
            // ends the run now.
            if (m_checksWait)
                m_checksWait->wake();
        });
}

CoordinatedRun::~CoordinatedRun() = default;

std::shared_ptr<CoordinatedRun> CoordinatedRun::make(QueuedRun item, ActiveRun entry, Services services)
{
    return std::shared_ptr<CoordinatedRun>(
        new CoordinatedRun(std::move(item), std::move(entry), std::move(services)));
}

void CoordinatedRun::start()
{
    // The task runs on by itself, holding the run; the ticket is how the controls
    // reach it.
    QCoro::Task<> started = execute();
}

// A run is paused at whatever step it is, its checks, its wait for a retry or
// for the folder, its transfer: the pause holds the transfer under way, or the
// next one from its start, until resume(). A run being stopped is not held.
bool CoordinatedRun::pause()
{
    if (m_paused || m_ticket->stopping())
        return false;
    if (m_transfer && !m_transfer->pause())
        return false;
    m_paused = true;
    // A paused transfer is silent on purpose.
    m_watch->paused();
    showStep();
    return true;
}

bool CoordinatedRun::resume()
{
    if (!m_paused || m_ticket->stopping())
        return false;
    if (m_transfer && !m_transfer->resume())
        return false;
    m_paused = false;
    m_watch->resumed();
    showStep();
    return true;
}

// What follows a transfer keeps no new version of a cancelled run.
void CoordinatedRun::cancel()
{
    m_ticket->cancelled = true;
    m_ticket->afterTransfer->narrowTo(AfterTransfer::Scope::tidy);
    const std::shared_ptr<RunControlling> transfer = m_transfer;
    m_entry.progress.message = m_watch->stopping();
    changed();
    if (transfer)
        transfer->cancel();
    m_ticket->wake();
}

bool CoordinatedRun::waitsToRetry() const
{
    return m_step == Step::waiting && !m_ticket->stopping();
}

void CoordinatedRun::goOn(bool confirmedMirror, std::shared_ptr<const PreparedRun> prepared)
{
    m_ticket->confirmedMirror = m_ticket->confirmedMirror || confirmedMirror;
    if (prepared)
        m_ticket->prepared = std::move(prepared);
    m_ticket->wake();
}

BackupRunRecord CoordinatedRun::abandon()
{
    // What follows the transfer touches nothing more, and the row tells what the attempt left (what its
    // copy came to, until the run counted it): worked out before anything wakes the run.
    m_ticket->afterTransfer->narrowTo(AfterTransfer::Scope::nothing);
    std::optional<TransferOutcome> left = m_lastOutcome;
    if (left && m_road->discardedLastAttempt())
        left = left->withoutFigures();
    const BackupRunRecord row = RunEnding::cancelled(
        left, m_road->endingWords(copiedAll(m_lastOutcome)), m_row, m_row.endNow(m_services.clock))
                                    .record;
    m_ticket->abandon();
    m_ticket->cancelled = true;
    m_ticket->wake();
    if (m_transfer)
        m_transfer->cancel();
    return row;
}

void CoordinatedRun::quit()
{
    m_services.history.update(abandon());
}

QCoro::Task<> CoordinatedRun::execute()
{
    // The run lives as long as this task, whoever else holds it.
    const std::shared_ptr<CoordinatedRun> self = shared_from_this();
    // The run's one row: a retried attempt adds what it did, so the ending counts
    // the whole run.
    m_row = BackupRunRecord::of(m_job, m_destination, m_trigger, m_services.clock);
    m_services.history.begin(m_row);
    const qint64 maxRetries = effectiveRetryLimit(m_destination, m_services.tracker.settings());
    const qint64 delay = effectiveRetryDelaySeconds(m_destination, m_services.tracker.settings());

    // The last attempt whose transfer failed; its figures are in the row already.
    std::optional<TransferOutcome> lastFailed;
    // Why attempts could not start before the run had a log: the log opens with
    // them.
    QStringList untold;

    for (qint64 round = 0;; ++round) {
        if (m_ticket->cancelled) {
            endCancelled(std::nullopt);
            co_return;
        }
        const QString heading = QStringLiteral("Attempt %1 of %2").arg(round + 1).arg(maxRetries + 1);
        auto attempting = attempt(untold + QStringList { heading });
        const Attempt result = co_await attempting;
        if (m_ticket->abandoned)
            co_return;
        // The folder is let go of between attempts: a retry's wait writes nothing.
        auto lettingGo = letGoOfFolder();
        co_await lettingGo;
        if (m_ticket->abandoned)
            co_return;
        // From here on the attempt is counted by its ending or in the row.
        m_lastOutcome.reset();
        if (result.end != Attempt::End::refused)
            untold.clear();
        switch (result.end) {
        case Attempt::End::runOver:
            co_return;
        case Attempt::End::cancelled:
            endCancelled(result.outcome);
            co_return;
        case Attempt::End::succeeded:
            endSucceeded(*result.outcome);
            co_return;
        case Attempt::End::refused: {
            // Every refusal is told in the run's log, after what the earlier attempts
            // wrote there. On one line, however many ssh's answer had.
            const QString told
                = heading + QStringLiteral(" could not start: ") + result.refusal->combined().simplified();
            if (m_row.logPath)
                RunLogSink::writeHeading(*m_row.logPath, told);
            else
                untold << told;
            if (round < maxRetries && triesAgain(*result.refusal, round))
                break;
            // What an earlier attempt did and why it failed stays the run's ending: a
            // refusal of the retry says only that the retry could not start.
            if (lastFailed) {
                endFailed(lastFailed->withoutFigures());
                co_return;
            }
            // The row's summary tells only the last refusal, and one that waited for
            // another writer in its ending's words: a log keeps each attempt's reason
            // as it was told.
            if (!m_row.logPath && !result.refusal->logPath && (round > 0 || result.refusal->folderTaken)) {
                auto logging = logOfRefusals(untold);
                const std::optional<QString> log = co_await logging;
                if (m_ticket->abandoned)
                    co_return;
                m_row.logPath = log;
            }
            endRefused(*result.refusal, round + 1);
            co_return;
        }
        case Attempt::End::failed:
            if (round >= maxRetries) {
                endFailed(*result.outcome);
                co_return;
            }
            // The row keeps what the failed attempt did, for the ending and for a run
            // the program cannot end.
            RunEnding::addAttempt(m_row, *result.outcome);
            keepRow();
            lastFailed = result.outcome;
            break;
        }
        m_services.tracker.freeFolder(m_key);

        // A run waiting for another writer to leave its folder names it rather than
        // counting down.
        if (result.end == Attempt::End::refused && result.refusal->folderTaken)
            show(Step::waiting, result.refusal->message);
        else
            show(Step::waiting,
                QStringLiteral("Retrying in %1s (%2/%3)").arg(delay).arg(round + 1).arg(maxRetries));
        auto retryWait = waitBeforeRetry(delay);
        co_await retryWait;
        if (m_ticket->abandoned)
            co_return;
        if (!m_ticket->cancelled) {
            // Told the run that holds the folder, and again whenever another takes it.
            auto folderWait = m_services.tracker.waitForFolder(
                m_key, m_ticket, [this](QString text) { show(Step::waiting, std::move(text)); });
            co_await folderWait;
        }
        if (m_ticket->abandoned)
            co_return;
    }
}

QCoro::Task<CoordinatedRun::Attempt> CoordinatedRun::attempt(QStringList opening)
{
    const std::shared_ptr<CoordinatedRun> self = shared_from_this();
    const Attempt runOver;
    showPreparing();
    auto preparing = watchPreparation();
    const std::optional<TransferRoad::Preparation> watched = co_await preparing;
    if (m_ticket->abandoned)
        co_return runOver;
    if (!watched)
        co_return Attempt { Attempt::End::cancelled, std::nullopt, std::nullopt };
    const TransferRoad::Preparation& prepared = *watched;
    if (std::holds_alternative<TransferRoad::Stopped>(prepared))
        co_return Attempt { Attempt::End::cancelled, std::nullopt, std::nullopt };
    if (const auto* failure = std::get_if<PreflightFailure>(&prepared))
        co_return Attempt { Attempt::End::refused, std::nullopt, *failure };
    if (const auto* deletions = std::get_if<TransferRoad::Deletions>(&prepared)) {
        endWaitingForDeletions(deletions->count);
        co_return runOver;
    }
    const auto& ready = std::get<TransferRoad::Ready>(prepared);

    // Every attempt of a run writes into the run's one log, each after a line
    // that says which it is.
    bool logWritten = true;
    for (const QString& line : opening)
        logWritten = RunLogSink::writeHeading(ready.logPath, line) && logWritten;
    // The row of a run the program cannot end (a kill, a power cut) is marked
    // interrupted at the next start; it leads to the log of the attempt that was
    // under way.
    if (logWritten) {
        m_row.logPath = ready.logPath;
        keepRow();
    }
    auto transferring = runTransfer(ready);
    std::optional<TransferOutcome> outcome = co_await transferring;
    if (!outcome)
        co_return runOver;

    // The outcome is judged as the transfer returned; clearing up after it does
    // not change it. A transfer stopped because another writer took the folder
    // over fails, unless the person cancelled too.
    const bool cancelled = m_ticket->cancelled || (outcome->cancelled && !isLost(*m_ticket));
    if (!cancelled && isLost(*m_ticket)) {
        outcome->cancelled = false;
        outcome->failure = QStringLiteral("This backup stopped writing into the folder.");
        outcome->cause = FailureCause::unknown;
    }
    // The copy had finished as the transfer returned, even when a cancel came meanwhile.
    const bool copied = !outcome->cancelled && !outcome->failure;
    const bool succeeded = !cancelled && copied;
    m_lastOutcome = outcome;
    auto completing = watchCompletion(succeeded);
    const std::optional<std::expected<void, QString>> completed = co_await completing;
    if (m_ticket->abandoned)
        co_return runOver;
    // A row counts what stays at the destination: nothing of an attempt whose
    // work was thrown away.
    if (const std::optional<QString> discarded = m_road->discardedLastAttempt()) {
        *outcome = outcome->withoutFigures();
        if (outcome->failure)
            *outcome->failure += u' ' + *discarded;
    }
    m_lastOutcome = outcome;
    // A cancel that came while what follows the transfer went on ends the run
    // cancelled, with what those steps did told by the road's words.
    if (cancelled || m_ticket->cancelled || !completed)
        co_return Attempt { Attempt::End::cancelled, std::move(outcome), std::nullopt };
    if (!*completed)
        outcome->failure = completed->error();
    co_return Attempt { outcome->failure ? Attempt::End::failed : Attempt::End::succeeded, std::move(outcome),
        std::nullopt };
}

// Woken by the steps' end, by a cancel, and by the watch naming a side. A
// cancel ends the run at once while the steps wait on a side that does not
// answer; before that, the run waits for them, as the road tidies what it began.
template <typename T> QCoro::Task<std::optional<T>> CoordinatedRun::watchSteps(QCoro::Task<T> steps)
{
    const std::shared_ptr<CoordinatedRun> self = shared_from_this();
    const auto box = std::make_shared<StepsBox<T>>();
    QCoro::Task<> started = awaitInto(m_road, std::move(steps), box);
    m_watch->checksBegan();
    while (!box->result && !(m_entry.progress.notAnswering && m_ticket->cancelled) && !m_ticket->abandoned) {
        Sleep wait(m_services.clock, longestStep);
        box->watch = &wait;
        m_ticket->wait = &wait;
        m_checksWait = &wait;
        auto waiting = wait.wait();
        co_await waiting;
    }
    // Steps the run no longer waits for touch nothing more once they return.
    if (!box->result)
        m_ticket->afterTransfer->narrowTo(AfterTransfer::Scope::nothing);
    co_return std::move(box->result);
}

QCoro::Task<std::optional<TransferRoad::Preparation>> CoordinatedRun::watchPreparation()
{
    const std::shared_ptr<CoordinatedRun> self = shared_from_this();
    auto preparing = m_road->prepare(m_services.tracker.settings());
    auto watching = watchSteps(std::move(preparing));
    std::optional<TransferRoad::Preparation> prepared = co_await watching;
    if (m_ticket->abandoned)
        co_return std::nullopt;
    if (m_watch->checksEnded()) {
        // The checks returned: what follows them says what the run does.
        if (phase() == RunPhase::preparing)
            m_entry.progress.message = m_road->preparingMessage();
        changed();
    }
    co_return prepared;
}

QCoro::Task<std::optional<std::expected<void, QString>>> CoordinatedRun::watchCompletion(bool succeeded)
{
    const std::shared_ptr<CoordinatedRun> self = shared_from_this();
    auto completing = m_road->completeAttempt(succeeded);
    auto watching = watchSteps(std::move(completing));
    std::optional<std::expected<void, QString>> completed = co_await watching;
    if (m_watch->checksEnded() && !m_ticket->abandoned) {
        // The steps returned: the entry no longer names a side.
        if (phase() == RunPhase::running)
            m_entry.progress.message.reset();
        else if (phase() == RunPhase::cancelling)
            m_entry.progress.message = RunWatch::stoppingText(std::nullopt);
        changed();
    }
    co_return completed;
}

// The removal waits its turn on the lane behind whatever else the run asked of
// the folder. A run that is to stop waits for it only while the lane finds the
// folder answering: once it does not, the run goes on to its ending, and the
// removal is made when the folder answers. A run of the folder started
// meanwhile asks the folder behind that removal on the lane, so it never finds
// this mark standing.
QCoro::Task<> CoordinatedRun::letGoOfFolder()
{
    if (!m_ticket->lease)
        co_return;
    const std::shared_ptr<CoordinatedRun> self = shared_from_this();
    const auto box = std::make_shared<ReleaseBox>();
    QCoro::Task<> started = releaseInto(m_ticket->lease, box);
    std::shared_ptr<VolumeLane::Question> asked;
    if (const std::optional<QString> folder = localRoot(m_destination))
        asked = m_services.lane.ask({ *folder }, [box](const QStringList& silent) {
            box->silent = !silent.isEmpty();
            if (box->watch)
                box->watch->wake();
        });
    while (!box->released && !m_ticket->abandoned && !(m_ticket->cancelled && box->silent)) {
        Sleep wait(m_services.clock, longestStep);
        box->watch = &wait;
        m_ticket->wait = &wait;
        auto waiting = wait.wait();
        co_await waiting;
    }
}

// A person's Run Now is answered at once; an unattended run, or a retry of any,
// waits out what passes by itself (a server's error, a lost connection) as it
// waits out a failed transfer. A folder another writer holds is waited for
// whoever asked.
bool CoordinatedRun::triesAgain(const PreflightFailure& refusal, qint64 round) const
{
    return refusal.worthRetrying && (round > 0 || m_trigger != RunTrigger::manual || refusal.folderTaken);
}

// Another writer took the run's folder over: its transfer stops, and its
// attempt fails saying so. Checks under way go on, and the attempt stops once
// its transfer starts.
void CoordinatedRun::stopTakenOver()
{
    if (m_transfer)
        m_transfer->cancel();
}

// Every attempt starts over: a road that counts ahead shows its figures from 0
// while it prepares.
void CoordinatedRun::showPreparing()
{
    if (m_road->countsAhead()) {
        RunProgress& progress = m_entry.progress;
        progress.fraction = 0;
        progress.bytesTransferred = 0;
        progress.filesCompleted = 0;
        progress.filesTotal = 0;
        progress.currentFile.reset();
    }
    show(Step::preparing, m_road->preparingMessage());
}

QCoro::Task<> CoordinatedRun::waitBeforeRetry(qint64 delaySeconds)
{
    const std::shared_ptr<CoordinatedRun> self = shared_from_this();
    m_ticket->woken = false;
    for (qint64 left = delaySeconds; left > 0 && !m_ticket->woken && !m_ticket->cancelled;) {
        const qint64 step = std::min(left, longestStepSeconds);
        Sleep sleep(m_services.clock, std::chrono::seconds(step));
        m_ticket->wait = &sleep;
        auto sleeping = sleep.wait();
        co_await sleeping;
        left -= step;
    }
}

QCoro::Task<std::optional<TransferOutcome>> CoordinatedRun::runTransfer(TransferRoad::Ready ready)
{
    const std::shared_ptr<CoordinatedRun> self = shared_from_this();
    const auto relay = startTransfer(ready);
    auto running = ready.transfer->run(*relay);
    TransferOutcome outcome = co_await running;
    endTransfer(*relay);
    if (m_ticket->abandoned)
        co_return std::nullopt;
    co_return outcome;
}

std::shared_ptr<TransferRelay> CoordinatedRun::startTransfer(const TransferRoad::Ready& ready)
{
    // A pause that came before the transfer, while preparing or waiting for the
    // retry, holds it from its start; a folder another writer took over meanwhile
    // stops it there.
    if (m_paused)
        ready.transfer->pause();
    if (isLost(*m_ticket))
        ready.transfer->cancel();
    m_transfer = ready.transfer;
    m_startedMessage = ready.startedMessage;
    m_pendingFile.reset();
    RunProgress& progress = m_entry.progress;
    progress.startedAt = m_services.clock.now();
    progress.fraction.reset();
    // A count known before the first reading starts the entry from a fraction of
    // 0.
    if (ready.filesTotal) {
        progress.fraction = 0;
        progress.filesTotal = *ready.filesTotal;
    }
    progress.currentFile.reset();
    m_watch->transferEnded();
    if (ready.silenceMeansNotAnswering)
        m_watch->transferBegan(m_paused);
    changed();
    // The relay is kept by the caller until the transfer has returned.
    return TransferRelay::create(this, [this](const TransferRelay::News& news) { handle(news); });
}

void CoordinatedRun::endTransfer(TransferRelay& relay)
{
    relay.close();
    m_transfer.reset();
    m_step = Step::completing;
    m_watch->transferEnded();
}

// The start turns a preparing run `running`. A progress sample updates the
// figures of a transfer in progress and never changes the phase: a paused or
// cancelling run stays so until resume() or its ending, whatever samples were
// still on their way. The relay hands over at most one batch every
// TransferRelay::updateInterval, which keeps the views' updates calm on both
// roads.
void CoordinatedRun::handle(const TransferRelay::News& news)
{
    if (!m_transfer)
        return;
    // What arrived is the attempt's from now on, whatever its transfer's own
    // tidy waits on.
    if (news.copyEnded)
        m_lastOutcome = news.copyEnded;
    RunProgress& progress = m_entry.progress;
    const bool spoke = heard(progress);
    // On its own, so the start shows even when the first figures came with it.
    if (news.started)
        show(Step::running, m_startedMessage);
    if (news.name)
        m_pendingFile = news.name;
    if (!news.sample) {
        if (spoke)
            changed();
        return;
    }
    if (phase() != RunPhase::preparing) {
        TransferRelay::showSample(*news.sample, progress);
        if (m_pendingFile) {
            progress.currentFile = m_pendingFile;
            if (phase() == RunPhase::running)
                progress.message.reset();
        }
    }
    changed();
}

bool CoordinatedRun::heard(RunProgress& progress)
{
    if (!m_watch->heard())
        return false;
    if (phase() == RunPhase::cancelling) {
        progress.currentFile = m_pendingFile;
        progress.message = RunWatch::stoppingText(std::nullopt);
    } else if (phase() == RunPhase::running) {
        progress.currentFile = m_pendingFile;
        progress.message = m_pendingFile ? std::nullopt : m_startedMessage;
    }
    return true;
}

ActiveRun CoordinatedRun::entry() const
{
    ActiveRun shown = m_entry;
    shown.progress.phase = phase();
    return shown;
}

// The steps after a transfer go on with the copy: the run shows as running
// until its ending.
RunPhase CoordinatedRun::phase() const
{
    if (m_step == Step::ended)
        return m_endedPhase;
    if (m_ticket->cancelled)
        return RunPhase::cancelling;
    if (m_paused)
        return RunPhase::paused;
    switch (m_step) {
    case Step::preparing:
    case Step::ended:
        break;
    case Step::running:
    case Step::completing:
        return RunPhase::running;
    case Step::waiting:
        return RunPhase::waiting;
    }
    return RunPhase::preparing;
}

void CoordinatedRun::show(Step step, std::optional<QString> message)
{
    m_step = step;
    if (step == Step::waiting)
        m_waitText = message;
    // A run being stopped says so until its ending, whatever step it reaches.
    if (!m_ticket->cancelled)
        m_entry.progress.message = m_paused && step != Step::waiting ? std::optional(QStringLiteral("Paused"))
                                                                     : std::move(message);
    changed();
}

// A resumed transfer, and the steps after it, say nothing until news, or the
// watch, has something to tell.
void CoordinatedRun::showStep()
{
    switch (m_step) {
    case Step::preparing:
        show(m_step, m_road->preparingMessage());
        return;
    case Step::running:
    case Step::completing:
        show(m_step, std::nullopt);
        return;
    case Step::waiting:
        show(m_step, m_waitText);
        return;
    case Step::ended:
        return;
    }
}

void CoordinatedRun::changed()
{
    if (!m_ticket->abandoned && !m_ticket->ended)
        m_services.tracker.entryChanged(m_key);
}

void CoordinatedRun::keepRow()
{
    m_services.history.update(m_row);
}

void CoordinatedRun::endSucceeded(const TransferOutcome& outcome)
{
    TransferOutcome told = outcome;
    told.notes += m_road->notesAfterSuccess();
    RunEnding ending
        = RunEnding::success(told, m_road->endingWords(true), m_row, m_row.endNow(m_services.clock));
    ending.issue = m_road->issueAfterSuccess();
    endLease(ending);
    EndingNotice notice;
    if (RunEnding::deservesSuccessNotice(outcome.duration, outcome.bytes))
        notice = { EndingNotice::Kind::success,
            Format::bytes(outcome.bytes) + QStringLiteral(" copied to ") + m_destination.name
                + QStringLiteral(" in ") + Format::duration(outcome.duration) + QStringLiteral(".") };
    end(ending, notice, m_road.get());
}

void CoordinatedRun::endFailed(const TransferOutcome& outcome)
{
    RunEnding ending = RunEnding::failure(
        outcome, m_road->endingWords(copiedAll(outcome)), m_job.name, m_row, m_row.endNow(m_services.clock));
    endLease(ending);
    end(ending, { EndingNotice::Kind::failure, ending.message }, m_road.get());
}

void CoordinatedRun::endCancelled(const std::optional<TransferOutcome>& outcome)
{
    RunEnding ending = RunEnding::cancelled(
        outcome, m_road->endingWords(copiedAll(outcome)), m_row, m_row.endNow(m_services.clock));
    endLease(ending);
    end(ending, {}, nullptr);
}

// A destination that is away is told as such, a notice the tracker posts once
// per absence; any other refusal as a failure.
void CoordinatedRun::endRefused(const PreflightFailure& refusal, qint64 attempts)
{
    const PreflightFailure failure = RunEnding::endedRefusal(refusal);
    RunEnding ending = RunEnding::preflightFailure(failure, m_row, m_row.endNow(m_services.clock), attempts);
    endLease(ending);
    end(ending,
        failure.isTemporary ? EndingNotice { EndingNotice::Kind::offline, failure.combined() }
                            : EndingNotice { EndingNotice::Kind::failure, ending.message },
        nullptr);
}

void CoordinatedRun::endWaitingForDeletions(qint64 count)
{
    RunEnding ending
        = RunEnding::waitingForDeletions(count, m_destination.name, m_row, m_row.endNow(m_services.clock));
    endLease(ending);
    end(ending, { EndingNotice::Kind::failure, ending.record.errorSummary.value_or(QString()) }, nullptr);
}

void CoordinatedRun::endLease(RunEnding& ending)
{
    m_ticket->ended = true;
    if (const std::shared_ptr<FolderLease>& lease = m_ticket->lease) {
        lease->end();
        if (const std::optional<QString> takenOver = lease->takenOverText())
            ending.tell(*takenOver);
    }
}

// The entry shows the ending as the tracker tells the views, after the
// destination's status is written.
void CoordinatedRun::end(const RunEnding& ending, const EndingNotice& notice, const TransferRoad* learnt)
{
    m_row = ending.record;
    m_services.history.update(m_row);
    m_step = Step::ended;
    m_endedPhase = ending.phase;
    RunProgress& progress = m_entry.progress;
    progress.message = ending.message;
    if (ending.succeeded()) {
        progress.fraction = 1.0;
        progress.bytesTransferred = ending.record.bytesTransferred;
        progress.filesCompleted = ending.filesCompleted;
    }
    m_services.tracker.ended(m_key, ending, notice, learnt);
}

} // namespace mv
