#include "engine/transfer/RsyncTransfer.h"

#include "engine/lease/OthersTemporaries.h"
#include "engine/place/CheckedFolders.h"
#include "engine/place/ChosenFolder.h"
#include "engine/place/FolderWalk.h"
#include "engine/place/InTheWay.h"
#include "engine/place/PartialFolder.h"
#include "engine/place/RemoteRsyncCommand.h"
#include "engine/place/SSHCommand.h"
#include "engine/plan/PlanBuilder.h"
#include "engine/plan/PreflightService.h"
#include "engine/rsync/NotKeptWords.h"
#include "engine/rsync/RsyncItemFailure.h"
#include "engine/rsync/RsyncOutputParser.h"
#include "engine/rsync/RsyncVerdict.h"
#include "engine/rsync/RunLogSink.h"
#include "model/AppPaths.h"
#include "model/Format.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>

#include <algorithm>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

// The folders rsync works in are opened and checked, and the partial folder made in them, on a worker,
// through the lane: a share that stalls must not hold the main thread. rsync is handed what was checked.
QFuture<VolumeAnswer<CheckedFolders::Held>> openFolders(
    RunPlan plan, VolumeLane& lane, std::function<bool()> wanted)
{
    return lane.run(
        { plan.targetPath }, std::move(wanted),
        [plan]() { return CheckedFolders::held(CheckedFolders::open(plan)); }, VolumeLane::WhenSilent::wait);
}

// Tidied in the folder rsync worked in, whatever stands at its name now.
QFuture<VolumeAnswer<std::expected<void, QString>>> tidyPartialFolder(RunPlan plan,
    std::shared_ptr<const CheckedFolders> folders, bool discardPartials, std::optional<QString> failedFile,
    VolumeLane& lane)
{
    return lane.run(
        { plan.targetPath },
        [plan, folders, discardPartials, failedFile] {
            return PartialFolder::tidyIn(
                folders->workingFolder(), folders->partialFolder(), plan, discardPartials, failedFile);
        },
        VolumeLane::WhenSilent::wait);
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

// The size of the file that did not fit; on a drive or share, the space there was for it, read as the
// transfer ended, before anything is removed: the free space with the space of its own unfinished copy
// (moved to the partial folder beside it, or left in the writer's own folder), which goes with it; and what
// other computers' writers hold in the partial folder. Read on a worker. A versioned run's records are in
// the folder that holds its snapshot. A restore (no `backup`) keeps no copy of a file that failed, and its
// target's partial folder is the person's.
QFuture<VolumeAnswer<OutOfSpace>> measured(RunPlan plan, std::optional<QString> file,
    std::optional<QString> failedFile, bool backup, VolumeLane& lane)
{
    return lane.run(
        { plan.sourcePath, plan.targetIsRemote ? QString() : plan.targetPath },
        [plan, file, failedFile, backup] {
            OutOfSpace space;
            if (file) {
                const QFileInfo source(plan.sourcePath + u'/' + *file);
                if (source.isFile())
                    space.fileSize = source.size();
            }
            if (plan.targetIsRemote)
                return space;
            if (const std::optional<ChosenFolder::Space> target = ChosenFolder::space(plan.targetPath))
                space.freeBytes = target->freeBytes;
            if (!backup)
                return space;
            const QString target = plan.targetPath + u'/';
            qint64 ownCopy
                = OthersTemporaries::spaceTaken(plan.targetPath, PartialFolder::ownFolder(plan)).value_or(0);
            if (failedFile && failedFile->startsWith(target)) {
                const QString copy
                    = PartialFolder::besideFile(*failedFile) + u'/' + failedFile->section(u'/', -1);
                ownCopy
                    += OthersTemporaries::spaceTaken(plan.targetPath, copy.sliced(target.size())).value_or(0);
            }
            if (space.freeBytes)
                *space.freeBytes += ownCopy;
            space.partialFolder = target + QLatin1String(PartialFolder::folderName);
            const QString records
                = plan.snapshotPath ? plan.targetPath.section(u'/', 0, -2) : plan.targetPath;
            space.othersTemporaries
                = OthersTemporaries::measureLocally(plan.targetPath, records, plan.writer);
            return space;
        },
        VolumeLane::WhenSilent::wait);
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
    return result && result->findings.outOfSpace;
}

// A file the full destination refused, which the failure's words name.
bool namesAFileThatDidNotFit(const RsyncOutcome& outcome)
{
    const std::optional<RsyncItemFailure>& failure = outcome.findings.outOfSpace;
    return failure && failure->destinationFull() && failure->item == RsyncItemFailure::Item::file;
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

// What stands in an item's way: what the run saw there, else what rsync's lines tell.
QString standingWords(const RsyncTypeConflict& conflict)
{
    if (conflict.seen) {
        switch (conflict.seen->kind) {
        case StandingItem::Kind::folder:
            return QStringLiteral("a folder");
        case StandingItem::Kind::file:
            return QStringLiteral("a file");
        case StandingItem::Kind::link:
            return QStringLiteral("a link");
        case StandingItem::Kind::other:
            return QStringLiteral("a special file");
        }
    }
    return conflict.folderStands ? QStringLiteral("a folder") : QStringLiteral("a file or a link");
}

// Why rsync could not remove what stands in the way, said of it or of the item inside it it named.
QString removalWords(const RsyncTypeConflict& conflict, const QString& refusal)
{
    QString reason = conflict.removalReason;
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    if (conflict.removalFailedAt != conflict.path)
        return QStringLiteral("“%1” inside it %2 (%3).").arg(conflict.removalFailedAt, refusal, reason);
    if (conflict.seen && conflict.seen->keptForItsOwner)
        return QStringLiteral(
            "it belongs to %1, and in this folder only its owner, the folder's owner (%2) or "
            "an administrator may remove it.")
            .arg(conflict.seen->owner, conflict.seen->folderOwner);
    return QStringLiteral("it %1 (%2).").arg(refusal, reason);
}

// rsync's own words for these are generic ("some files/attrs were not transferred") and come back at every
// run, so the first item is named with what stands there and what to do: a folder a run that does not delete
// left whole goes with a mirror run; what rsync was not let remove, no run of this user's removes.
FailureStatement typeConflictStatement(const RsyncOutcome& outcome)
{
    const RsyncFindings& found = outcome.findings;
    const RsyncTypeConflict& first = found.typeConflicts.first();
    const QString kind = first.kind == u"regular file" ? QStringLiteral("a file")
        : first.kind == u"symlink"                     ? QStringLiteral("a link")
        : first.kind == u"directory"                   ? QStringLiteral("a folder")
                                                       : QStringLiteral("a special file");
    const qint64 count = std::max<qint64>(found.typeConflictCount, found.typeConflicts.size());
    const QString more = moreText(outcome, count - 1);
    if (first.removalError == 0)
        return { QStringLiteral("The backup holds a folder at %1 where the source now has %2. Incremental "
                                "backups never delete, so it is copied once that folder is removed from "
                                "the backup, or by a mirror run.")
                     .arg(first.path, kind)
            + more };
    const FailureCause cause = failureCauseOfCode(first.removalError);
    const QString lead = QStringLiteral("The backup holds %1 at %2 where the source now has %3")
                             .arg(standingWords(first), first.path, kind);
    if (cause == FailureCause::permissionDenied)
        return { lead + QStringLiteral(", and no run of Marrowvale can replace it: ")
                + removalWords(first, QStringLiteral("may not be deleted")) + more,
            cause };
    return { lead + QStringLiteral(", and ") + removalWords(first, QStringLiteral("could not be deleted"))
            + more,
        cause };
}

// rsync's own words for these give only the system's ("Too many levels of symbolic links") and name the item,
// not what barred its way: the first is told by what stands on its way, whose it is and what to do, as the
// program's own checks tell what stands in theirs (InTheWay).
FailureStatement linkOnTheWayStatement(const RsyncOutcome& outcome, RsyncTransfer::Copying copying)
{
    const bool restoring = copying == RsyncTransfer::Copying::restore;
    const QString again
        = restoring ? QStringLiteral("restore again") : QStringLiteral("run the backup again");
    const RsyncFindings& found = outcome.findings;
    const RsyncLinkOnTheWay& first = *found.linkOnTheWay;
    const QString more = moreText(outcome, std::max<qint64>(found.linkOnTheWayCount, 1) - 1);
    const QString never = restoring
        ? QStringLiteral("Marrowvale never restores through a link, and nothing was written through it.")
        : QStringLiteral(
            "Marrowvale never writes through a link in a destination, and nothing was written through it.");
    if (first.seen) {
        const StandingItem& seen = *first.seen;
        InTheWay standing;
        standing.kind = seen.kind == StandingItem::Kind::link ? InTheWay::Kind::link
            : seen.kind == StandingItem::Kind::file           ? InTheWay::Kind::file
                                                              : InTheWay::Kind::special;
        standing.linkTarget = seen.linkTarget;
        standing.owners = ItemOwners { seen.owner, seen.folderOwner, !seen.keptForItsOwner };
        QString what = standing.what();
        what[0] = what[0].toUpper();
        return { QStringLiteral("%1 now stands at “%2”, where a folder was: %3%4 %5")
                     .arg(what, first.standsAt, never, standing.whose(), standing.nextStep(again))
                + more,
            FailureCause::itemsNotCopied };
    }
    // Where the run could not look (a server), or the link was gone when it looked, rsync's line tells.
    const QString told = first.looked
        ? QStringLiteral(
            "A folder on the way to “%1” was a link as rsync wrote there: %2 No link stands on its "
            "way now: %3.")
        : QStringLiteral(
            "A folder on the way to “%1” at the destination is now a link: %2 Remove the link or "
            "move it aside, then %3.");
    return { told.arg(first.path, never, again) + more, FailureCause::itemsNotCopied };
}

// rsync's words for a folder for unfinished copies gone as it started are a usage error's; the folder handed
// by its descriptor (/proc/self/fd/N) is not named, as its name says nothing to the person.
FailureStatement temporaryFolderGoneStatement(const QString& folder)
{
    const bool byDescriptor = folder.startsWith(u"/proc/self/fd/") || folder.startsWith(u"/dev/fd/");
    return { QStringLiteral(
        "The folder for unfinished copies%1 was removed or replaced as rsync started, and "
        "rsync wrote nothing. Run the backup again: it is made anew.")
                 .arg(byDescriptor ? QString() : QStringLiteral(" “%1”").arg(folder)) };
}

// rsync names only the items it could not write once the folder for unfinished copies had gone, and the
// system's words for it ("No such file or directory") blame the items.
FailureStatement temporaryFolderRemovedStatement()
{
    return { QStringLiteral("The folder for unfinished copies was removed as rsync wrote, and what rsync was "
                            "still to write was not written. Run the backup again: it is made anew."),
        FailureCause::itemsNotCopied };
}

// rsync keeps its partial files in a folder of this name, which is left out wherever it is, and so are the
// source's own items of that name, folders or not.
std::optional<QString> partialNamedText(const RsyncOutcome& outcome)
{
    const RsyncFindings& found = outcome.findings;
    if (found.partialNamedItems.isEmpty())
        return std::nullopt;
    const qint64 count = std::max<qint64>(found.partialNamedItemCount, found.partialNamedItems.size());
    const RsyncPartialNamed& first = found.partialNamedItems.first();
    const QString text = first.folder
        ? QStringLiteral("The folder %1 was not copied: folders named %2 hold unfinished copies and are "
                         "left out of every backup. Rename it to back it up.")
        : QStringLiteral("The item %1 was not copied: anything named %2 is left out of every backup, as "
                         "folders of that name hold unfinished copies. Rename it to back it up.");
    return text.arg(first.path, QLatin1String(PartialFolder::folderName)) + moreText(outcome, count - 1);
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

// What stands where rsync could not put the first item it names, seen on a worker.
QFuture<VolumeAnswer<std::optional<StandingItem>>> seenInTheWay(RunPlan plan, QString path, VolumeLane& lane)
{
    return lane.run(
        { plan.targetPath }, [plan, path] { return StandingItem::at(plan.targetPath, path); },
        VolumeLane::WhenSilent::wait);
}

// What stands on the way to the first item rsync would not write through a link, seen on a worker from the
// folder rsync wrote in (by its descriptor, never by a name looked up again): each folder on the way is
// opened only as a real folder, and the first part that is none is looked at without following it. A
// restore's target, which no step opened before rsync, is reached as the person named it.
QFuture<VolumeAnswer<RsyncLinkOnTheWay>> seenOnTheWay(
    RunPlan plan, std::shared_ptr<const CheckedFolders> folders, RsyncLinkOnTheWay link, VolumeLane& lane)
{
    return lane.run(
        { plan.targetPath },
        [plan, folders, link]() mutable {
            const QString top = plan.targetPath + u'/';
            FileDescriptor folder = folders ? FolderWalk::below(folders->workingFolder(), {})
                                            : FolderWalk::start(plan.targetPath);
            if (folder.get() < 0 || !link.path.startsWith(top))
                return link;
            link.looked = true;
            const QStringList way = link.path.sliced(top.size()).split(u'/', Qt::SkipEmptyParts);
            QString walked = plan.targetPath;
            for (qsizetype part = 0; part + 1 < way.size() && way[part] != u".."; ++part) {
                walked += u'/' + way[part];
                FileDescriptor next = FolderWalk::into(folder.get(), QFile::encodeName(way[part]));
                if (next.get() >= 0) {
                    folder = std::move(next);
                    continue;
                }
                // Looked at in the folder open here, which its number names.
                const std::optional<StandingItem> seen
                    = StandingItem::at(QStringLiteral("/proc/self/fd/%1").arg(folder.get()), way[part]);
                if (seen && seen->kind != StandingItem::Kind::folder) {
                    link.standsAt = walked;
                    link.seen = seen;
                }
                break;
            }
            return link;
        },
        VolumeLane::WhenSilent::wait);
}

// What only the owner of the destination folder may set on the folder itself (its time, mode, owner and
// group) rsync is refused at every run into a folder of another user's: the person can neither change that
// nor needs to, and it is no note of hers. On a share that lets her set no mode or time at all
// (`everywhere`), rsync is refused them for every item it makes, which the run's note already says once.
// rsync's log keeps its lines. A run refused nothing else completed.
RsyncOutcome withoutAnothersRefusals(RsyncOutcome outcome, bool everywhere)
{
    RsyncFindings& found = outcome.findings;
    const qsizetype before = found.refusals.size();
    found.refusals.removeIf([everywhere](const RsyncRefusal& refusal) {
        return refusal.isAttribute() && (everywhere || refusal.path == u'.');
    });
    // Past the refusals the findings keep, only counts are: every attribute refusal counted goes.
    const qint64 dropped = everywhere ? found.refusedAttributeCount : before - found.refusals.size();
    found.refusalCount -= dropped;
    found.refusedAttributeCount -= dropped;
    if (dropped > 0 && outcome.exitCode == 23 && found.refusalCount == 0 && found.otherErrorCount == 0
        && found.typeConflictCount == 0 && found.typeConflicts.isEmpty())
        outcome.exitCode = 0;
    return outcome;
}

// A transfer cancelled before rsync started: nothing was written.
RsyncOutcome stoppedBeforeRsync(const QString& logPath)
{
    RsyncOutcome outcome;
    outcome.exitCode = -1;
    outcome.cancelled = true;
    if (QFileInfo::exists(logPath))
        outcome.logPath = logPath;
    return outcome;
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
    : m_clock(clock)
    , m_plan(std::move(plan))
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
    RunPlan handed = m_plan;
    std::shared_ptr<const CheckedFolders> checked;
    if (tidies && !m_plan.targetIsRemote) {
        QFuture<VolumeAnswer<CheckedFolders::Held>> preparing = openFolders(m_plan, m_lane, wanted());
        auto waiting = answered(QFuture<void>(preparing), { m_plan.targetPath });
        const bool answer = co_await waiting;
        // Not begun, or left to its worker, as the transfer was cancelled.
        if (!answer || (*m_cancelled && !preparing.result()))
            co_return outcomeOf(stoppedBeforeRsync(m_logPath), m_copying);
        const VolumeAnswer<CheckedFolders::Held> prepared = preparing.result();
        if (!prepared)
            co_return outcomeOf(unstarted(prepared.error().sentence(), m_logPath), m_copying);
        if (!*prepared)
            co_return outcomeOf(unstarted(prepared->error(), m_logPath), m_copying);
        checked = **prepared;
        std::expected<RunPlan, QString> checkedPlan = CheckedFolders::handedOn(m_plan, checked);
        if (!checkedPlan)
            co_return outcomeOf(unstarted(checkedPlan.error(), m_logPath), m_copying);
        handed = std::move(*checkedPlan);
    }
    if (!m_plan.nameCollisions.isEmpty() || (checked && checked->baseLeftOut())) {
        RunLogSink log(m_logPath, RunLogSink::runLogLimit);
        for (const NameCollision& collision : std::as_const(m_plan.nameCollisions))
            log.appendEssential(NotKeptWords::collision(collision));
        if (checked && checked->baseLeftOut())
            log.appendEssential(*checked->baseLeftOut());
    }
    const QString targetFolder = m_plan.targetIsRemote ? QString() : m_plan.targetPath;
    auto running = m_controller.tryRun(handed, m_logPath, onEvent, [&listener] { listener.started(); });
    auto result = co_await running;
    // On a server the remote command makes the partial folder, and stops before rsync when something else
    // stands there: the run fails as it would on a drive. A server may refuse the command itself.
    if (const std::optional<QString> inTheWay = result && tidies && m_plan.targetIsRemote
            ? RemoteRsyncCommand::whyNotStarted(
                m_plan, result->exitCode, result->findings.errors, result->findings.otherLines)
            : std::nullopt)
        co_return outcomeOf(unstarted(*inTheWay, m_logPath), m_copying);
    // What arrived is told before the steps below, each of which may wait on a destination that stopped
    // answering; their notes and what is known of the space only add to the summary.
    if (result)
        listener.copyEnded(outcomeOf(*result, m_copying, m_plan.nameCollisions));
    const bool outOfSpace = ranOutOfSpace(result);
    const std::optional<RsyncStoppedWrite> stopped = result ? result->findings.stoppedWrite : std::nullopt;
    const std::optional<QString> failedFile = stopped ? std::optional(stopped->path) : std::nullopt;
    // Measured before the tidy, which may free more than the file's own unfinished copy. A step left to its
    // worker by a cancel tells nothing: the tidy is made once the folder answers, as the next run's would.
    OutOfSpace space;
    if (outOfSpace) {
        QFuture<VolumeAnswer<OutOfSpace>> measuring
            = measured(m_plan, stopped ? stopped->name : std::nullopt, failedFile, tidies, m_lane);
        auto waiting = answered(QFuture<void>(measuring), { m_plan.sourcePath, targetFolder });
        const bool measuredThere = co_await waiting;
        if (measuredThere)
            space = measuring.result().value_or(OutOfSpace {});
    }
    std::expected<void, QString> tidied;
    if (tidies && !m_plan.targetIsRemote) {
        QFuture<VolumeAnswer<std::expected<void, QString>>> tidying
            = tidyPartialFolder(m_plan, checked, discardsPartials(result, m_copying), failedFile, m_lane);
        auto waiting = answered(QFuture<void>(tidying), { m_plan.targetPath });
        const bool tidiedThere = co_await waiting;
        if (tidiedThere) {
            const VolumeAnswer<std::expected<void, QString>> done = tidying.result();
            tidied = done ? *done : std::unexpected(done.error().sentence());
        }
    } else if (tidies && outOfSpace) {
        auto tidying = tidyServer(m_plan, failedFile);
        const ServerTidying tidiedThere = co_await tidying;
        tidied = tidiedThere.tidied;
        // The server's figure is read once the unfinished copies are gone.
        space.freeBytes = tidiedThere.freeBytes;
        if (m_plan.mode != BackupMode::versioned) {
            space.partialFolder = m_plan.targetPath + u'/' + QLatin1String(PartialFolder::folderName);
            auto holding = OthersTemporaries::measureOnServer(
                m_plan.server, m_plan.writer, m_plan.usesStoredPassphrase);
            space.othersTemporaries = co_await holding;
        }
    }
    space.earlierFiles = m_earlier.files;
    space.earlierBytes = m_earlier.bytes;
    if (result && !m_plan.targetIsRemote && !result->findings.typeConflicts.isEmpty()) {
        RsyncTypeConflict& first = result->findings.typeConflicts.first();
        QFuture<VolumeAnswer<std::optional<StandingItem>>> looking = seenInTheWay(m_plan, first.path, m_lane);
        auto waiting = answered(QFuture<void>(looking), { m_plan.targetPath });
        const bool seen = co_await waiting;
        if (seen)
            first.seen = looking.result().value_or(std::nullopt);
    }
    if (result && !m_plan.targetIsRemote && result->findings.linkOnTheWay) {
        std::optional<RsyncLinkOnTheWay>& first = result->findings.linkOnTheWay;
        QFuture<VolumeAnswer<RsyncLinkOnTheWay>> looking = seenOnTheWay(m_plan, checked, *first, m_lane);
        auto waiting = answered(QFuture<void>(looking), { m_plan.targetPath });
        const bool seen = co_await waiting;
        if (seen) {
            const VolumeAnswer<RsyncLinkOnTheWay> looked = looking.result();
            if (looked)
                first = *looked;
        }
    }
    if (result) {
        TransferOutcome judged = outcomeOf(m_plan.targetIsAnothers || m_plan.attributesRefused
                ? withoutAnothersRefusals(*result, m_plan.attributesRefused)
                : *result,
            m_copying, m_plan.nameCollisions, space);
        m_storedByRun = { m_earlier.files + judged.filesCopied, m_earlier.bytes + judged.bytes };
        addDestinationNote(judged, m_plan);
        // rsync works in the folder it was handed, which stays open when its volume is unmounted under it:
        // what it could not write there then is told after why.
        if (judged.failure && tidies && !m_plan.targetIsRemote) {
            auto confirming = PreflightService::confirmDestination(m_plan, m_lane);
            const std::expected<void, QString> there = co_await confirming;
            if (!there)
                judged.failure = there.error() + u' ' + *judged.failure;
        }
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

bool RsyncTransfer::cancel()
{
    *m_cancelled = true;
    // A step waited for hears of it on the transfer's own thread.
    QMetaObject::invokeMethod(&m_home, [this] {
        if (m_stepWait)
            m_stepWait->wake();
    });
    return m_controller.cancel();
}

// The lane answers a question once each folder's running call has returned or has waited past its bound: a
// step still waiting its turn behind another call is asked about again once that call returned.
QCoro::Task<bool> RsyncTransfer::answered(QFuture<void> step, QStringList paths)
{
    struct Heard {
        bool told = false;
        bool silent = false;
        QPointer<Sleep> wait;
    };
    const auto heard = std::make_shared<Heard>();
    const auto wake = [heard] {
        if (heard->wait)
            heard->wait->wake();
    };
    QFutureWatcher<void> finishing;
    QObject::connect(&finishing, &QFutureWatcherBase::finished, &m_home, wake);
    finishing.setFuture(step);
    // The disks of this computer answer or fail: only a step on a volume that may stop answering is asked
    // about.
    const bool mayStopAnswering = !VolumeLane::volumesOf(paths).isEmpty();
    std::shared_ptr<VolumeLane::Question> asked;
    const auto waitedFor = [&] { return !step.isFinished() && !(*m_cancelled && heard->silent); };
    while (waitedFor()) {
        if (mayStopAnswering && (!asked || (heard->told && !heard->silent))) {
            heard->told = false;
            asked = m_lane.ask(paths, [heard, wake](const QStringList& silent) {
                heard->told = true;
                heard->silent = !silent.isEmpty();
                wake();
            });
            if (!waitedFor())
                break;
        }
        Sleep wait(m_clock, std::chrono::hours(24));
        heard->wait = &wait;
        m_stepWait = &wait;
        auto waiting = wait.wait();
        co_await waiting;
    }
    co_return step.isFinished();
}

std::function<bool()> RsyncTransfer::wanted() const
{
    return [cancelled = m_cancelled] { return !*cancelled; };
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
            : failureOf(outcome, verdict, space, copying);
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
    const RsyncOutcome& outcome, const RsyncVerdict& verdict, const OutOfSpace& space, Copying copying)
{
    const RsyncFindings& found = outcome.findings;
    if (!found.typeConflicts.isEmpty())
        return typeConflictStatement(outcome);
    if (found.linkOnTheWay)
        return linkOnTheWayStatement(outcome, copying);
    if (found.temporaryFolderRemoved)
        return temporaryFolderRemovedStatement();
    if (std::optional<FailureStatement> items = RsyncItemFailure::summary(outcome, space))
        return std::move(*items);
    if (found.temporaryFolderGone)
        return temporaryFolderGoneStatement(*found.temporaryFolderGone);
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
