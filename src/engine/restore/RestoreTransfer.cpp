#include "engine/restore/RestoreTransfer.h"

#include "engine/restore/RestoreService.h"
#include "engine/rsync/RunLogSink.h"
#include "platform/WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <expected>

#include <qcoro/qcorofuture.h>

#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {

// What an item needs before rsync starts, found on a worker: a share that stalls must not hold the main
// thread. Answers the item's copy; what it leaves out, and the folders it made hers alone, the log names one
// by one.
QCoro::Task<std::expected<RestoreService::RestoreCopy, QString>> prepare(
    RestoreItem item, bool overwriteExisting, QString logPath, VolumeLane& lane)
{
    QFuture<VolumeAnswer<std::expected<RestoreService::RestoreCopy, QString>>> preparing = lane.run(
        { item.sourcePath, item.receivingFolder() },
        [item, overwriteExisting, logPath]() -> std::expected<RestoreService::RestoreCopy, QString> {
            // The backup is checked before anything is written at the target.
            std::expected<RestoreService::RestoreCopy, QString> copy
                = RestoreService::prepareCopy(item, overwriteExisting);
            if (!copy)
                return copy;
            // The folders an item several levels deep goes into may not exist yet in a chosen folder.
            if (const auto problem = RestoreService::createTargetFolders(item)) {
                RestoreService::discard(*copy);
                return std::unexpected(problem->description());
            }
            RunLogSink::writeHeading(logPath,
                QStringLiteral("rsync reads the backup folder %1 as %2, the folder Marrowvale checked.")
                    .arg(item.backupFolder, copy->source.path()));
            const ItemEntries& entries = copy->entries;
            for (const QString& folder : entries.madeHersAlone)
                RunLogSink::writeHeading(logPath,
                    QStringLiteral(
                        "Made yours alone before it was read: the folder “%1” in the backup, which "
                        "others could write in.")
                        .arg(folder.isEmpty() ? item.backupFolder : folder));
            for (const OthersEntry& entry : entries.others)
                RunLogSink::writeHeading(logPath,
                    QStringLiteral("Not restored: “%1”, which belongs to %2.").arg(entry.name, entry.owner));
            for (const ItemEntries::LeftOut& folder : entries.leftOut)
                RunLogSink::writeHeading(
                    logPath, QStringLiteral("Not restored: “%1”: %2.").arg(folder.name, folder.reason));
            return copy;
        },
        VolumeLane::WhenSilent::wait);
    const VolumeAnswer<std::expected<RestoreService::RestoreCopy, QString>> prepared = co_await preparing;
    if (!prepared)
        co_return std::unexpected(prepared.error().sentence());
    co_return *prepared;
}

// Removes what preparing the copy made, on a worker: the names file is on this computer's disk.
QCoro::Task<> removeMade(RestoreService::RestoreCopy copy)
{
    QFuture<void> discarding = WorkerPool::run([copy] { RestoreService::discard(copy); });
    co_await discarding;
}

// Whether anything is at `path`, asked on a worker; a path not asked is taken to be there.
QCoro::Task<bool> stillThere(QString path, VolumeLane& lane)
{
    QFuture<VolumeAnswer<bool>> looking = lane.run(
        { path },
        [path] {
            struct stat status { };
            return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
        },
        VolumeLane::WhenSilent::wait);
    const VolumeAnswer<bool> there = co_await looking;
    co_return there.value_or(true);
}

// rsync names a file as it starts to send it, and the receiver writing it lags behind by what the pipes
// between them hold: the file being written is among the last ones named.
constexpr qsizetype namesKept = 64;

// What a killed rsync left of the files it was writing: the hidden temporary (".<name>.<six characters>")
// beside each of the last files it named, relative to `folder`. rsync removes its own when it stops on its
// own or on a cancel; a kill gives it no time to. Only what can be rsync's goes: a regular file of this user
// that no one else may read. Done on a worker.
QCoro::Task<> removeUnfinished(QString folder, QStringList names, VolumeLane& lane)
{
    QFuture<VolumeAnswer<void>> removing = lane.run(
        { folder },
        [folder, names] {
            static const QRegularExpression temporary(QStringLiteral(R"(\A\.(.+)\.[A-Za-z0-9]{6}\z)"));
            QHash<QString, QSet<QString>> namesByFolder;
            for (const QString& name : names) {
                const qsizetype slash = name.lastIndexOf(u'/');
                const QString place = slash < 0 ? folder : folder + u'/' + name.first(slash);
                namesByFolder[place].insert(name.mid(slash + 1));
            }
            for (auto place = namesByFolder.cbegin(); place != namesByFolder.cend(); ++place) {
                for (const QString& entry : QDir(place.key()).entryList(QDir::Files | QDir::Hidden)) {
                    const QRegularExpressionMatch match = temporary.match(entry);
                    if (!match.hasMatch() || !place->contains(match.captured(1)))
                        continue;
                    const QByteArray path = QFile::encodeName(place.key() + u'/' + entry);
                    struct stat status { };
                    if (::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode)
                        && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0)
                        ::unlink(path.constData());
                }
            }
        },
        VolumeLane::WhenSilent::wait);
    co_await removing;
}

// Passes rsync's news on with the files the item writes as the count: rsync's own count holds folders and
// links too, and the files it checks and keeps as they are. Once the item has ended, all are done.
class RegularFileCount final : public TransferListener {
public:
    RegularFileCount(TransferListener& listener, qint64 files)
        : m_listener(listener)
    {
        m_last.filesTotal = files;
        m_last.filesDone = 0;
    }

    void started() override { m_listener.started(); }
    void sampled(const TransferProgress& progress) override
    {
        const qint64 files = *m_last.filesTotal;
        m_last = progress;
        m_last.filesTotal = files;
        m_last.filesDone = std::clamp<qint64>(progress.filesCopied.value_or(0), 0, files);
        m_listener.sampled(m_last);
    }
    void transferred(const QString& name) override
    {
        if (!name.endsWith(u'/')) {
            ++m_named;
            m_lastNamed.append(name);
            if (m_lastNamed.size() > namesKept)
                m_lastNamed.removeFirst();
        }
        m_listener.transferred(name);
    }

    // The last files rsync named, read once it has returned.
    const QStringList& lastNamed() const { return m_lastNamed; }
    // How many files and links rsync named, read once it has returned: each arrived when it succeeded.
    qint64 named() const { return m_named; }

    // Called once rsync has returned, when it succeeded.
    void finished()
    {
        m_last.fraction = 1.0;
        m_last.filesDone = m_last.filesTotal;
        m_listener.sampled(m_last);
    }

private:
    TransferListener& m_listener;
    TransferProgress m_last; // rsync's reader threads only, until rsync has returned
    QStringList m_lastNamed; // the same
    qint64 m_named = 0; // the same
};

} // namespace

RestoreTransfer::RestoreTransfer(const RestorePlan& plan, RestoreItem item, qint64 filesToWrite,
    QString logPath, Clock& clock, VolumeLane& lane)
    : m_item(std::move(item))
    , m_overwriteExisting(plan.request.overwriteExisting)
    , m_filesToWrite(filesToWrite)
    , m_logPath(std::move(logPath))
    , m_clock(clock)
    , m_lane(lane)
{
    m_plan.jobID = plan.request.jobID;
    m_plan.jobName = plan.request.jobName + QStringLiteral(" restore");
    m_plan.destinationID = plan.request.destinationID;
    m_plan.destinationName = plan.request.destinationName;
    m_plan.sourcePath = m_item.sourcePath;
    m_plan.targetPath = m_item.receivingFolder();
    m_plan.mode = BackupMode::incremental;
    m_plan.destinationKind = DestinationKind::local;
    m_plan.executable = plan.executable;
    m_plan.environment = plan.environment;
}

QCoro::Task<TransferOutcome> RestoreTransfer::run(TransferListener& listener)
{
    auto preparing = prepare(m_item, m_overwriteExisting, m_logPath, m_lane);
    const std::expected<RestoreService::RestoreCopy, QString> prepared = co_await preparing;
    TransferOutcome unstarted;
    if (!prepared) {
        unstarted.failure = prepared.error();
        co_return unstarted;
    }
    if (m_cancelled) {
        auto discarding = removeMade(*prepared);
        co_await discarding;
        unstarted.cancelled = true;
        co_return unstarted;
    }
    m_plan.arguments = prepared->arguments;
    m_plan.inheritedDescriptors = { prepared->source.descriptor() };
    m_rsync.emplace(m_plan, m_logPath, m_clock, RsyncTransfer::Copying::restore, m_lane);
    RegularFileCount counting(listener, m_filesToWrite);
    auto copying = m_rsync->run(counting);
    TransferOutcome outcome = co_await copying;
    // rsync names what it read by the path it was given.
    if (outcome.failure)
        outcome.failure = prepared->source.told(*outcome.failure, m_item.backupFolder);
    for (QString& warning : outcome.warnings)
        warning = prepared->source.told(warning, m_item.backupFolder);
    auto discarding = removeMade(*prepared);
    co_await discarding;
    if (!outcome.cancelled && !outcome.failure) {
        counting.finished();
        // rsync counts the regular files it wrote; a link put in the place of a file arrived too.
        outcome.filesCopied = std::max(outcome.filesCopied, counting.named());
        m_keptFolders = prepared->keptFolders;
        const ItemEntries& entries = prepared->entries;
        if (!entries.leftOut.isEmpty())
            outcome.warnings.prepend(ItemEntries::told(entries.leftOut, OthersEntry::Tense::was));
        if (!entries.others.isEmpty())
            outcome.warnings.prepend(OthersEntry::told(entries.others, OthersEntry::Tense::was));
        outcome.notes += entries.notes();
        co_return outcome;
    }
    auto tidying = removeUnfinished(m_item.receivingFolder(), counting.lastNamed(), m_lane);
    co_await tidying;
    if (outcome.cancelled)
        co_return outcome;
    // rsync's words for a backup removed under it ("change_dir … failed") say nothing of a backup.
    auto looking = stillThere(m_item.sourcePath, m_lane);
    const bool there = co_await looking;
    if (!there)
        outcome.failure
            = QStringLiteral("The backup was removed while it was being restored: %1 is no longer "
                             "there. Files already restored were kept.")
                  .arg(m_item.sourcePath);
    co_return outcome;
}

bool RestoreTransfer::cancel()
{
    m_cancelled = true;
    return m_rsync && m_rsync->cancel();
}

} // namespace mv
