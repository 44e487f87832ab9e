#include "engine/RestoreTransfer.h"

#include "engine/RestoreService.h"
#include "platform/WorkerPool.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <expected>

#include <qcoro/qcorofuture.h>

#include <sys/stat.h>

namespace mv {

namespace {

// What an item needs before rsync starts, found on the thread pool: a share that stalls must not hold
// the main thread. Answers the item's rsync arguments.
QCoro::Task<std::expected<QStringList, QString>> prepare(RestoreItem item, bool overwriteExisting)
{
    QFuture<std::expected<QStringList, QString>> preparing = QtConcurrent::run(
        &WorkerPool::instance(), [item, overwriteExisting]() -> std::expected<QStringList, QString> {
            // The folders an item several levels deep goes into may not exist yet in a chosen folder.
            if (const auto problem = RestoreService::createTargetFolders(item))
                return std::unexpected(problem->description());
            return RestoreService::arguments(item, overwriteExisting);
        });
    co_return co_await preparing;
}

// Whether anything is at `path`, asked on the thread pool.
QCoro::Task<bool> stillThere(QString path)
{
    QFuture<bool> looking = QtConcurrent::run(&WorkerPool::instance(), [path] {
        struct stat status { };
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
    });
    co_return co_await looking;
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
    void transferred(const QString& name) override { m_listener.transferred(name); }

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
};

} // namespace

RestoreTransfer::RestoreTransfer(
    const RestorePlan& plan, RestoreItem item, qint64 filesToWrite, QString logPath, Clock& clock)
    : m_item(std::move(item))
    , m_overwriteExisting(plan.request.overwriteExisting)
    , m_filesToWrite(filesToWrite)
    , m_logPath(std::move(logPath))
    , m_clock(clock)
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
    auto preparing = prepare(m_item, m_overwriteExisting);
    const std::expected<QStringList, QString> prepared = co_await preparing;
    TransferOutcome unstarted;
    if (!prepared) {
        unstarted.failure = prepared.error();
        co_return unstarted;
    }
    if (m_cancelled) {
        unstarted.cancelled = true;
        co_return unstarted;
    }
    m_plan.arguments = *prepared;
    m_rsync.emplace(m_plan, m_logPath, m_clock, RsyncTransfer::Copying::restore);
    RegularFileCount counting(listener, m_filesToWrite);
    auto copying = m_rsync->run(counting);
    TransferOutcome outcome = co_await copying;
    if (!outcome.cancelled && !outcome.failure) {
        counting.finished();
        co_return outcome;
    }
    if (outcome.cancelled)
        co_return outcome;
    // rsync's words for a backup removed under it ("change_dir … failed") say nothing of a backup.
    auto looking = stillThere(m_item.sourcePath);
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
