#include "engine/RsyncTransfer.h"

#include "engine/NotKeptWords.h"
#include "engine/PartialFolder.h"
#include "engine/PlanBuilder.h"
#include "engine/RsyncItemFailure.h"
#include "engine/RsyncOutputParser.h"
#include "engine/RsyncVerdict.h"
#include "engine/RunLogSink.h"
#include "model/AppPaths.h"
#include "model/Format.h"
#include "platform/DescribedError.h"
#include "platform/WorkerPool.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

// The partial folder is made and tidied on the thread pool: a share that stalls must not hold the main
// thread. Whether the transfer made it.
QCoro::Task<std::expected<bool, QString>> preparePartialFolder(RunPlan plan)
{
    if (plan.targetIsRemote)
        co_return false;
    QFuture<std::expected<bool, QString>> preparing
        = QtConcurrent::run(&WorkerPool::instance(), [plan]() -> std::expected<bool, QString> {
              try {
                  return PartialFolder::prepare(plan);
              } catch (const std::exception&) {
                  return std::unexpected(describeError(std::current_exception()));
              }
          });
    co_return co_await preparing;
}

QCoro::Task<std::expected<void, QString>> tidyPartialFolder(RunPlan plan, bool discardPartials)
{
    if (plan.targetIsRemote)
        co_return {};
    QFuture<std::expected<void, QString>> tidying = QtConcurrent::run(&WorkerPool::instance(),
        [plan, discardPartials] { return PartialFolder::tidy(plan, discardPartials); });
    co_return co_await tidying;
}

RsyncVerdict verdictOf(const RsyncOutcome& outcome, RsyncTransfer::Copying copying)
{
    return RsyncVerdict::of(outcome,
        copying == RsyncTransfer::Copying::backup ? RsyncVerdict::Purpose::backup
                                                  : RsyncVerdict::Purpose::restore);
}

// rsync's words for ENOSPC, in the C locale it runs in.
bool ranOutOfSpace(const RsyncOutcome& outcome)
{
    return std::ranges::any_of(
        outcome.errors, [](const QString& error) { return error.contains(u"No space left on device"); });
}

// A file the full destination refused, which the failure's words name.
bool namesAFileThatDidNotFit(const RsyncOutcome& outcome)
{
    return std::ranges::any_of(outcome.errors, [](const QString& error) {
        const std::optional<RsyncItemFailure> failure = RsyncItemFailure::of(error);
        return failure && failure->destinationFull() && failure->item == RsyncItemFailure::Item::file;
    });
}

// What a failed transfer kept in the partial folder is what the next one resumes from, unless it failed
// for want of space: kept, it would fill the drive for every later run, and the copy may never fit.
bool discardsPartials(
    const std::expected<RsyncOutcome, RsyncRunError>& result, RsyncTransfer::Copying copying)
{
    return result && (verdictOf(*result, copying).succeeded || ranOutOfSpace(*result));
}

// What the destination cannot keep is said with the summary of a success.
void addDestinationNote(TransferOutcome& judged, const RunPlan& plan)
{
    if (!plan.destinationNote || judged.failure || judged.cancelled)
        return;
    if (judged.warnings.isEmpty())
        judged.warnings = { *plan.destinationNote };
    else
        judged.warnings.first() += u' ' + *plan.destinationNote;
}

// When the connection failed, rsync says only what it saw ("Broken pipe", "connection unexpectedly
// closed"); ssh's own line says why ("Timeout, server … not responding.").
QString leadingError(const QStringList& errors)
{
    const QString& first = errors.first();
    const bool connectionLost = first.contains(u"Broken pipe", Qt::CaseInsensitive)
        || first.contains(u"connection unexpectedly closed", Qt::CaseInsensitive);
    if (connectionLost) {
        for (const QString& error : errors) {
            if (RsyncOutputParser::isSSHReason(error))
                return error.trimmed();
        }
    }
    return first.trimmed();
}

// Special files are never copied: rsync runs without --specials and --devices.
std::optional<QString> notCopiedText(const RsyncOutcome& outcome)
{
    if (outcome.skippedNonRegular == 0)
        return std::nullopt;
    QString text = QStringLiteral("%1 not copied: sockets, pipes and devices cannot be backed up.")
                       .arg(outcome.skippedNonRegular == 1
                               ? QStringLiteral("1 item was")
                               : Format::grouped(outcome.skippedNonRegular) + QStringLiteral(" items were"));
    // The log keeps the lines that name them past its cap, unless even those passed its reserve.
    if (!outcome.logLostEssentials)
        text += QStringLiteral(" The log names them.");
    return text;
}

// " The log names 3 more.", where the log does.
QString moreText(const RsyncOutcome& outcome, qint64 more)
{
    if (more <= 0)
        return {};
    return outcome.logLostEssentials ? QStringLiteral(" There are %1 more.").arg(Format::grouped(more))
                                     : QStringLiteral(" The log names %1 more.").arg(Format::grouped(more));
}

// rsync's own words for these are generic ("some files/attrs were not transferred") and come back at every
// run, so the first item is named with what to do.
QString typeConflictText(const RsyncOutcome& outcome)
{
    const RsyncTypeConflict& first = outcome.typeConflicts.first();
    const QString kind = first.kind == u"regular file" ? QStringLiteral("a file")
        : first.kind == u"symlink"                     ? QStringLiteral("a link")
                                                       : QStringLiteral("a special file");
    const qint64 count = std::max<qint64>(outcome.typeConflictCount, outcome.typeConflicts.size());
    return QStringLiteral("The backup holds a folder at %1 where the source now has %2. Incremental "
                          "backups never delete, so it is copied once that folder is removed from "
                          "the backup, or by a mirror run.")
               .arg(first.path, kind)
        + moreText(outcome, count - 1);
}

// rsync keeps its partial files in a folder of this name, which it leaves out wherever it is, and so
// leaves out the source's own folders of that name too.
std::optional<QString> partialNamedText(const RsyncOutcome& outcome)
{
    if (outcome.partialNamedFolders.isEmpty())
        return std::nullopt;
    const qint64 count
        = std::max<qint64>(outcome.partialNamedFolderCount, outcome.partialNamedFolders.size());
    return QStringLiteral("The folder %1 was not copied: folders named %2 hold unfinished copies and are "
                          "left out of every backup. Rename it to back it up.")
               .arg(outcome.partialNamedFolders.first(), QLatin1String(PlanBuilder::partialFolderName))
        + moreText(outcome, count - 1);
}

// rsync's own warning lines come back at every run and the log holds them: its notes make one sentence.
std::optional<QString> noteOf(const RsyncOutcome& outcome, const RsyncVerdict& verdict,
    RsyncTransfer::Copying copying, const QList<NameCollision>& collisions)
{
    const QString done
        = copying == RsyncTransfer::Copying::backup ? QStringLiteral("copied") : QStringLiteral("restored");
    QStringList notes;
    if (verdict.succeeded && verdict.ending == RsyncVerdict::Ending::vanished)
        notes << QStringLiteral("Some source files changed while copying. They will be picked up next time.");
    else if (!outcome.warnings.isEmpty())
        notes << outcome.warnings.first();
    for (const std::optional<QString>& note : { NotKeptWords::collisions(collisions),
             NotKeptWords::refusals(outcome, done), notCopiedText(outcome), partialNamedText(outcome) }) {
        if (note)
            notes << *note;
    }
    if (notes.isEmpty())
        return std::nullopt;
    return notes.join(u' ');
}

RsyncOutcome unstarted(const QString& error, const QString& logPath)
{
    RsyncOutcome outcome;
    outcome.exitCode = -1;
    outcome.errors = { error };
    // The attempt's heading made the log, unless it could not be written: a row never leads to none.
    if (QFileInfo::exists(logPath))
        outcome.logPath = logPath;
    return outcome;
}

} // namespace

RsyncTransfer::RsyncTransfer(RunPlan plan, QString logPath, Clock& clock, Copying copying)
    : m_plan(std::move(plan))
    , m_logPath(std::move(logPath))
    , m_copying(copying)
    , m_controller(clock)
{
    m_controller.recordChildrenIn(AppPaths::supportDirectory());
}

QCoro::Task<TransferOutcome> RsyncTransfer::run(TransferListener& listener)
{
    // The listener outlives the run: the caller keeps it until this task has returned.
    auto onEvent = [&listener](const RsyncEvent& event) {
        if (event.sample)
            listener.sampled(progressOf(*event.sample));
        else if (event.transferredName)
            listener.transferred(*event.transferredName);
    };
    // A partial folder in a destination is the program's, left by an earlier run. A restore writes each file
    // beside its place (RestoreService::arguments) and makes none: one its target holds is the person's, and
    // stays as it is.
    const bool tidies = m_copying == Copying::backup;
    if (tidies) {
        auto preparing = preparePartialFolder(m_plan);
        const std::expected<bool, QString> prepared = co_await preparing;
        if (!prepared)
            co_return outcomeOf(unstarted(prepared.error(), m_logPath), m_copying);
    }
    if (!m_plan.nameCollisions.isEmpty()) {
        RunLogSink log(m_logPath, RunLogSink::runLogLimit);
        for (const NameCollision& collision : std::as_const(m_plan.nameCollisions))
            log.appendEssential(NotKeptWords::collision(collision));
    }
    auto running = m_controller.tryRun(m_plan, m_logPath, onEvent, [&listener] { listener.started(); });
    auto result = co_await running;
    std::expected<void, QString> tidied;
    if (tidies) {
        auto tidying = tidyPartialFolder(m_plan, discardsPartials(result, m_copying));
        tidied = co_await tidying;
    }
    if (result) {
        TransferOutcome judged = outcomeOf(*result, m_copying, m_plan.nameCollisions);
        addDestinationNote(judged, m_plan);
        // A partial folder that should have gone and stayed says so, in the summary and in the log.
        if (!tidied) {
            judged.warnings.append(tidied.error());
            RunLogSink::writeHeading(m_logPath, tidied.error());
        }
        co_return judged;
    }
    co_return outcomeOf(unstarted(result.error().description(), m_logPath), m_copying);
}

TransferOutcome RsyncTransfer::outcomeOf(
    const RsyncOutcome& outcome, Copying copying, const QList<NameCollision>& collisions)
{
    TransferOutcome judged;
    const RsyncVerdict verdict = verdictOf(outcome, copying);
    const bool success = verdict.succeeded;
    // Only a restore fails for files that vanished: they vanished from the backup it reads.
    const bool vanishedFromBackup = !success && verdict.ending == RsyncVerdict::Ending::vanished;
    judged.filesCopied = outcome.filesStored();
    judged.filesUpdated = std::min(outcome.stats.filesUpdated, judged.filesCopied);
    judged.filesDeleted = outcome.stats.filesDeleted;
    // A completed run's statistics block is whole; otherwise only the progress lines' count is known.
    judged.bytes = success ? std::max(outcome.stats.transferredBytes, outcome.stats.bytesSent)
                           : outcome.stats.transferredBytes;
    if (const std::optional<QString> note = noteOf(outcome, verdict, copying, collisions))
        judged.warnings = { *note };
    judged.logPath = outcome.logPath;
    judged.logTruncated = outcome.logTruncated;
    judged.logLostEssentials = outcome.logLostEssentials;
    judged.cancelled = outcome.cancelled;
    if (!success && !outcome.cancelled)
        judged.failure = vanishedFromBackup
            ? QStringLiteral("Some files were removed from the backup while it was being restored; they were "
                             "not restored.")
            : failureText(outcome);
    // A restore puts a file in its place only once whole (RestoreService::arguments).
    if (judged.failure && copying == Copying::restore && namesAFileThatDidNotFit(outcome))
        *judged.failure += QStringLiteral(" The file that did not fit was not put in place; the files "
                                          "already there were not changed for it.");
    // A log that could not be written is told, and no summary sends the person to it.
    if (outcome.logUnwritten) {
        judged.warnings.append(*outcome.logUnwritten);
        judged.logLostEssentials = true;
        if (judged.failure)
            *judged.failure += u' ' + *outcome.logUnwritten;
    }
    judged.duration = outcome.duration;
    return judged;
}

QString RsyncTransfer::failureText(const RsyncOutcome& outcome)
{
    if (!outcome.typeConflicts.isEmpty())
        return typeConflictText(outcome);
    if (std::optional<QString> items = RsyncItemFailure::summary(outcome))
        return std::move(*items);
    if (!outcome.errors.isEmpty())
        return leadingError(outcome.errors);
    switch (outcome.exitCode) {
    case 5:
        return QStringLiteral("rsync could not start the remote program (rsync code 5).");
    case 10:
        return QStringLiteral("The connection to the server was lost (rsync code 10).");
    case 11:
        return QStringLiteral("The destination ran out of space (rsync code 11).");
    case 12:
        return QStringLiteral("A protocol error stopped the transfer (rsync code 12).");
    case 20:
        return QStringLiteral("The transfer was interrupted (rsync code 20).");
    case 23:
        return QStringLiteral("Some files could not be transferred (rsync code 23).");
    case 24:
        return QStringLiteral("Some source files changed while copying.");
    default:
        return outcome.exitCodeText();
    }
}

TransferProgress RsyncTransfer::progressOf(const RsyncSample& sample)
{
    TransferProgress progress { sample.bytesTransferred, sample.percent, sample.bytesPerSecond,
        sample.etaSeconds, std::nullopt, std::nullopt, sample.transferIndex };
    // "to-chk" may count below zero while rsync is still finding files.
    if (sample.total && sample.remaining && *sample.remaining >= 0) {
        progress.filesTotal = *sample.total;
        progress.filesDone = std::max<qint64>(*sample.total - *sample.remaining, 0);
    }
    return progress;
}

} // namespace mv
