#include "engine/RsyncTransfer.h"

#include "engine/NotKeptWords.h"
#include "engine/PartialFolder.h"
#include "engine/PlanBuilder.h"
#include "engine/RsyncItemFailure.h"
#include "engine/RsyncOutputParser.h"
#include "engine/RsyncVerdict.h"
#include "engine/RunLogSink.h"
#include "engine/SSHCommand.h"
#include "model/AppPaths.h"
#include "model/Format.h"
#include "platform/DescribedError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/statvfs.h>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

// The partial folder is made and tidied on a worker, through the lane: a share that stalls must not hold
// the main thread. Whether the transfer made it.
QCoro::Task<std::expected<bool, QString>> preparePartialFolder(RunPlan plan, VolumeLane& lane)
{
    if (plan.targetIsRemote)
        co_return false;
    QFuture<VolumeAnswer<std::expected<bool, QString>>> preparing = lane.run(
        { plan.targetPath },
        [plan]() -> std::expected<bool, QString> {
            try {
                return PartialFolder::prepare(plan);
            } catch (const std::exception&) {
                return std::unexpected(describeError(std::current_exception()));
            }
        },
        VolumeLane::WhenSilent::wait);
    const VolumeAnswer<std::expected<bool, QString>> prepared = co_await preparing;
    if (!prepared)
        co_return std::unexpected(prepared.error().sentence());
    co_return *prepared;
}

QCoro::Task<std::expected<void, QString>> tidyPartialFolder(
    RunPlan plan, bool discardPartials, std::optional<QString> failedFile, VolumeLane& lane)
{
    QFuture<VolumeAnswer<std::expected<void, QString>>> tidying = lane.run(
        { plan.targetIsRemote ? QString() : plan.targetPath },
        [plan, discardPartials, failedFile] {
            return PartialFolder::tidy(plan, discardPartials, failedFile);
        },
        VolumeLane::WhenSilent::wait);
    const VolumeAnswer<std::expected<void, QString>> tidied = co_await tidying;
    if (!tidied)
        co_return std::unexpected(tidied.error().sentence());
    co_return *tidied;
}

// On a server the remote command tidies the partial folder as rsync ends, and keeps a failed transfer's
// unfinished copies for the next to resume from; those of one that ran out of space would fill the server
// for every later run, and go as on a drive. A versioned run's snapshot is named by the server: only the
// folder beside the failed file is known there.
struct ServerTidying {
    std::expected<void, QString> tidied;
    std::optional<qint64> freeBytes; // left there afterwards
};

QCoro::Task<ServerTidying> tidyServer(RunPlan plan, std::optional<QString> failedFile)
{
    QStringList folders;
    if (plan.mode != BackupMode::versioned)
        folders << plan.targetPath + u'/' + QLatin1String(PartialFolder::folderName);
    if (failedFile && !folders.contains(PartialFolder::besideFile(*failedFile)))
        folders << PartialFolder::besideFile(*failedFile);
    if (folders.isEmpty())
        co_return ServerTidying {};
    auto removing = SSHCommand::removePartialFolders(plan.server, folders, plan.usesStoredPassphrase);
    const SSHCommand::PartialRemoval removal = co_await removing;
    ServerTidying tidying { {}, removal.freeBytes };
    if (!removal.removed)
        tidying.tidied = std::unexpected(
            QStringLiteral(
                "The folder %1 on the server, which holds unfinished copies, could not be removed%2. "
                "Nothing in it is needed any more; it can be deleted.")
                .arg(folders.join(QStringLiteral(", ")),
                    removal.output.isEmpty() ? QString()
                                             : QStringLiteral(": ") + removal.output.simplified()));
    co_return tidying;
}

// The size of the file that did not fit, and the space left on a drive or share, read on a worker.
QCoro::Task<OutOfSpace> measured(RunPlan plan, std::optional<QString> file, VolumeLane& lane)
{
    QFuture<VolumeAnswer<OutOfSpace>> measuring = lane.run(
        { plan.sourcePath, plan.targetIsRemote ? QString() : plan.targetPath },
        [plan, file] {
            OutOfSpace space;
            if (file) {
                const QFileInfo source(plan.sourcePath + u'/' + *file);
                if (source.isFile())
                    space.fileSize = source.size();
            }
            struct statvfs usage { };
            if (!plan.targetIsRemote
                && ::statvfs(QFile::encodeName(plan.targetPath).constData(), &usage) == 0)
                space.freeBytes = qint64(usage.f_bavail) * qint64(usage.f_frsize);
            return space;
        },
        VolumeLane::WhenSilent::wait);
    const VolumeAnswer<OutOfSpace> space = co_await measuring;
    co_return space.value_or(OutOfSpace {});
}

RsyncVerdict verdictOf(const RsyncOutcome& outcome, RsyncTransfer::Copying copying)
{
    return RsyncVerdict::of(outcome,
        copying == RsyncTransfer::Copying::backup ? RsyncVerdict::Purpose::backup
                                                  : RsyncVerdict::Purpose::restore);
}

// No room at the destination, or in the user's quota there.
bool ranOutOfSpace(const std::expected<RsyncOutcome, RsyncRunError>& result)
{
    return result && std::ranges::any_of(result->findings.errors, [](const QString& error) {
        return isOutOfSpace(failureCauseOfLine(error));
    });
}

// A file the full destination refused, which the failure's words name.
bool namesAFileThatDidNotFit(const RsyncOutcome& outcome)
{
    return std::ranges::any_of(outcome.findings.errors, [](const QString& error) {
        const std::optional<RsyncItemFailure> failure = RsyncItemFailure::of(error);
        return failure && failure->destinationFull() && failure->item == RsyncItemFailure::Item::file;
    });
}

// What a failed transfer kept in the partial folder is what the next one resumes from, unless it failed
// for want of space: kept, it would fill the drive for every later run, and the copy may never fit.
bool discardsPartials(
    const std::expected<RsyncOutcome, RsyncRunError>& result, RsyncTransfer::Copying copying)
{
    return result && (verdictOf(*result, copying).succeeded || ranOutOfSpace(result));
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
    const qint64 skipped = outcome.findings.skippedNonRegular;
    if (skipped == 0)
        return std::nullopt;
    QString text = QStringLiteral("%1 not copied: sockets, pipes and devices cannot be backed up.")
                       .arg(skipped == 1 ? QStringLiteral("1 item was")
                                         : Format::grouped(skipped) + QStringLiteral(" items were"));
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
    const RsyncFindings& found = outcome.findings;
    const RsyncTypeConflict& first = found.typeConflicts.first();
    const QString kind = first.kind == u"regular file" ? QStringLiteral("a file")
        : first.kind == u"symlink"                     ? QStringLiteral("a link")
                                                       : QStringLiteral("a special file");
    const qint64 count = std::max<qint64>(found.typeConflictCount, found.typeConflicts.size());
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
    const RsyncFindings& found = outcome.findings;
    if (found.partialNamedFolders.isEmpty())
        return std::nullopt;
    const qint64 count = std::max<qint64>(found.partialNamedFolderCount, found.partialNamedFolders.size());
    return QStringLiteral("The folder %1 was not copied: folders named %2 hold unfinished copies and are "
                          "left out of every backup. Rename it to back it up.")
               .arg(found.partialNamedFolders.first(), QLatin1String(PartialFolder::folderName))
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
    else if (!outcome.findings.warnings.isEmpty())
        notes << outcome.findings.warnings.first();
    for (const std::optional<QString>& note :
        { NotKeptWords::collisions(collisions), NotKeptWords::refusals(outcome.findings, done),
            notCopiedText(outcome), partialNamedText(outcome) }) {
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
    outcome.findings.errors = { error };
    // The attempt's heading made the log, unless it could not be written: a row never leads to none.
    if (QFileInfo::exists(logPath))
        outcome.logPath = logPath;
    return outcome;
}

} // namespace

RsyncTransfer::RsyncTransfer(RunPlan plan, QString logPath, Clock& clock, Copying copying, VolumeLane& lane)
    : m_plan(std::move(plan))
    , m_logPath(std::move(logPath))
    , m_copying(copying)
    , m_lane(lane)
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
        auto preparing = preparePartialFolder(m_plan, m_lane);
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
    // On a server the remote command makes the partial folder, and stops before rsync when something else
    // stands there: the run fails as it would on a drive.
    if (const std::optional<QString> inTheWay = result && tidies && m_plan.targetIsRemote
            ? PartialFolder::inTheWayOnServer(m_plan, result->exitCode, result->findings.errors)
            : std::nullopt)
        co_return outcomeOf(unstarted(*inTheWay, m_logPath), m_copying);
    const bool outOfSpace = ranOutOfSpace(result);
    const std::optional<RsyncStoppedWrite> stopped = result ? result->findings.stoppedWrite : std::nullopt;
    const std::optional<QString> failedFile = stopped ? std::optional(stopped->path) : std::nullopt;
    std::expected<void, QString> tidied;
    std::optional<qint64> freeOnServer;
    if (tidies && !m_plan.targetIsRemote) {
        auto tidying = tidyPartialFolder(m_plan, discardsPartials(result, m_copying), failedFile, m_lane);
        tidied = co_await tidying;
    } else if (tidies && outOfSpace) {
        auto tidying = tidyServer(m_plan, failedFile);
        const ServerTidying tidiedThere = co_await tidying;
        tidied = tidiedThere.tidied;
        freeOnServer = tidiedThere.freeBytes;
    }
    // Measured once the unfinished copy is gone: the space it took is free again.
    OutOfSpace space;
    if (outOfSpace) {
        auto measuring = measured(m_plan, stopped ? stopped->name : std::nullopt, m_lane);
        space = co_await measuring;
        if (m_plan.targetIsRemote)
            space.freeBytes = freeOnServer;
    }
    space.earlierFiles = m_earlier.files;
    space.earlierBytes = m_earlier.bytes;
    if (result) {
        TransferOutcome judged = outcomeOf(*result, m_copying, m_plan.nameCollisions, space);
        m_storedByRun = { m_earlier.files + judged.filesCopied, m_earlier.bytes + judged.bytes };
        addDestinationNote(judged, m_plan);
        // A partial folder that should have gone and stayed says so, in the summary and in the log: a note,
        // not an item of the log's.
        if (!tidied) {
            judged.notes.append(tidied.error());
            if (judged.failure)
                *judged.failure += u' ' + tidied.error();
            RunLogSink::writeHeading(m_logPath, tidied.error());
        }
        co_return judged;
    }
    m_storedByRun = m_earlier;
    co_return outcomeOf(unstarted(result.error().description(), m_logPath), m_copying);
}

TransferOutcome RsyncTransfer::outcomeOf(const RsyncOutcome& outcome, Copying copying,
    const QList<NameCollision>& collisions, const OutOfSpace& space)
{
    TransferOutcome judged;
    const RsyncVerdict verdict = verdictOf(outcome, copying);
    const bool success = verdict.succeeded;
    // Only a restore fails for files that vanished: they vanished from the backup it reads.
    const bool vanishedFromBackup = !success && verdict.ending == RsyncVerdict::Ending::vanished;
    const RsyncStats& stats = outcome.findings.stats;
    judged.filesCopied = outcome.filesStored();
    judged.filesUpdated = std::min(stats.filesUpdated, judged.filesCopied);
    judged.filesDeleted = stats.filesDeleted;
    // A completed run's statistics block is whole; otherwise only the progress lines' count is known.
    judged.bytes = success ? std::max(stats.transferredBytes, stats.bytesSent) : outcome.bytesStored();
    if (const std::optional<QString> note = noteOf(outcome, verdict, copying, collisions))
        judged.warnings = { *note };
    judged.logPath = outcome.logPath;
    judged.logTruncated = outcome.logTruncated;
    judged.logLostEssentials = outcome.logLostEssentials;
    judged.cancelled = outcome.cancelled;
    if (!success && !outcome.cancelled) {
        const FailureStatement failure = vanishedFromBackup
            ? FailureStatement { QStringLiteral("Some files were removed from the backup while it was being "
                                                "restored; they were not restored.") }
            : failureOf(outcome, verdict, space);
        judged.failure = failure.text;
        judged.cause = failure.cause;
    }
    // A restore puts a file in its place only once whole (RestoreService::arguments).
    if (judged.failure && copying == Copying::restore && namesAFileThatDidNotFit(outcome))
        *judged.failure += QStringLiteral(" The file that did not fit was not put in place; the files "
                                          "already there were not changed for it.");
    // A log that could not be written is told, and no summary sends the person to it.
    if (outcome.logUnwritten) {
        judged.notes.append(*outcome.logUnwritten);
        judged.logLostEssentials = true;
        if (judged.failure)
            *judged.failure += u' ' + *outcome.logUnwritten;
    }
    judged.duration = outcome.duration;
    return judged;
}

FailureStatement RsyncTransfer::failureOf(
    const RsyncOutcome& outcome, const RsyncVerdict& verdict, const OutOfSpace& space)
{
    const RsyncFindings& found = outcome.findings;
    if (!found.typeConflicts.isEmpty())
        return { typeConflictText(outcome) };
    if (std::optional<FailureStatement> items = RsyncItemFailure::summary(outcome, space))
        return std::move(*items);
    if (!found.errors.isEmpty()) {
        QString lead = leadingError(found.errors);
        const FailureCause cause = failureCauseOfLine(lead);
        return { std::move(lead), cause };
    }
    return verdict.status;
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
