#include "platform/VolumeLane.h"

#include "platform/FileDescriptor.h"
#include "platform/VolumeFacts.h"
#include "platform/WorkerPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace mv {

namespace {

// File systems whose calls wait on a server or a driver process, which may stop answering without failing.
bool mayStopAnswering(const QString& type)
{
    static const QSet<QString> network { QStringLiteral("nfs"), QStringLiteral("nfs4"),
        QStringLiteral("cifs"), QStringLiteral("smb3"), QStringLiteral("smbfs"), QStringLiteral("ncpfs"),
        QStringLiteral("9p"), QStringLiteral("afs"), QStringLiteral("ceph"), QStringLiteral("glusterfs"),
        QStringLiteral("lustre"), QStringLiteral("coda") };
    return type == QLatin1String("fuse") || type == QLatin1String("fuseblk")
        || type.startsWith(QLatin1String("fuse.")) || type.startsWith(QLatin1String("fuseblk."))
        || network.contains(type);
}

// The absolute path `path` names, from its text alone: resolving links would ask the disks on the way.
QByteArray nameOf(const QString& path)
{
    QString expanded = path.trimmed();
    if (expanded.startsWith(u'~') && (expanded.size() == 1 || expanded[1] == u'/'))
        expanded = QDir::homePath() + expanded.mid(1);
    return QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(expanded)));
}

struct Mount {
    QByteArray mountPoint;
    QString type;
};

QList<Mount> readMountTable()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QList<Mount> mounts;
    for (const QByteArray& line : table.readAll().split('\n')) {
        if (const std::optional<detail::MountInfoLine> parsed = detail::parseMountInfoLine(line))
            mounts.append({ parsed->mountPoint, parsed->type });
    }
    return mounts;
}

// Every call on the lane asks which volumes its paths lie on, thousands a run: the table is read again only
// when the kernel marks the open table as changed (a mount or an unmount; poll tells a priority event, and
// clears it) or the process has moved to another mount namespace, whose table another descriptor shows.
QList<Mount> mountTable()
{
    static std::mutex guard;
    static FileDescriptor watched;
    static ino_t watchedNamespace = 0;
    static QList<Mount> mounts;
    const std::lock_guard lock(guard);
    struct stat space { };
    const bool namespaceKnown = ::stat("/proc/self/ns/mnt", &space) == 0;
    bool stale = !namespaceKnown || watched.get() < 0 || space.st_ino != watchedNamespace;
    if (stale) {
        watched.reset(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        watchedNamespace = namespaceKnown ? space.st_ino : 0;
    } else {
        pollfd change { watched.get(), POLLPRI, 0 };
        stale = ::poll(&change, 1, 0) != 0;
    }
    if (stale)
        mounts = readMountTable();
    return mounts;
}

// The mount under which `name` lies: the longest mount point that is a prefix of it, the last listed (the
// one on top) of equals.
const Mount* mountHolding(const QList<Mount>& mounts, const QByteArray& name)
{
    const Mount* best = nullptr;
    for (const Mount& mount : mounts) {
        const QByteArray& point = mount.mountPoint;
        if (point != "/" && name != point && !name.startsWith(point + '/'))
            continue;
        if (!best || point.size() >= best->mountPoint.size())
            best = &mount;
    }
    return best;
}

} // namespace

QString VolumeNotAnswering::sentence() const
{
    return QStringLiteral("The drive or share at %1 is not answering.").arg(mountPoint);
}

VolumeLane& VolumeLane::shared()
{
    // Never destroyed: a call stuck on a share may outlast the program's objects, and touches the lane when
    // it ends.
    static VolumeLane* lane = new VolumeLane(Clock::system(), WorkerPool::instance());
    return *lane;
}

VolumeLane::VolumeLane(Clock& clock, std::chrono::milliseconds bound)
    : VolumeLane(clock, WorkerPool::instance(), bound)
{
}

VolumeLane::VolumeLane(Clock& clock, QThreadPool& pool, std::chrono::milliseconds bound)
    : m_clock(clock)
    , m_pool(pool)
    , m_bound(bound)
{
}

VolumeLane::~VolumeLane()
{
    // Every caller gets an answer: a coroutine awaiting a call resumes with the refusal.
    std::list<Call> waiting = std::exchange(m_waiting, {});
    for (Call& call : waiting)
        call.refuse(call.volumes.value(0));
}

std::shared_ptr<VolumeLane::Question> VolumeLane::ask(
    QStringList paths, std::function<void(QStringList)> told)
{
    auto question = std::make_shared<Question>(std::move(told));
    m_questions.push_back(question);
    for (const QString& path : std::as_const(paths)) {
        for (const QString& volume : volumesOf({ path })) {
            if (question->m_pending.contains(volume) || question->m_silent.contains(volume))
                continue;
            const auto held = m_held.constFind(volume);
            if (held != m_held.cend() && held->silent) {
                question->m_silent.append(volume);
                continue;
            }
            question->m_pending.append(volume);
            if (held != m_held.cend())
                continue;
            // Whether the path exists does not matter: only that the call returns.
            submit(Call { { volume }, [weak = std::weak_ptr<Question>(question)] { return !weak.expired(); },
                true,
                [name = QFile::encodeName(path)] {
                    struct stat info { };
                    ::stat(name.constData(), &info);
                },
                [](const QString&) {} });
        }
    }
    settleQuestions();
    return question;
}

void VolumeLane::settleQuestions()
{
    for (auto it = m_questions.begin(); it != m_questions.end();) {
        const std::shared_ptr<Question> question = it->lock();
        if (question && !question->m_pending.isEmpty()) {
            ++it;
            continue;
        }
        it = m_questions.erase(it);
        if (question && question->m_told)
            std::exchange(question->m_told, {})(question->m_silent);
    }
}

QStringList VolumeLane::volumesOf(const QStringList& paths)
{
    const QList<Mount> mounts = mountTable();
    QStringList volumes;
    for (const QString& path : paths) {
        if (path.trimmed().isEmpty())
            continue;
        const Mount* mount = mountHolding(mounts, nameOf(path));
        if (!mount || !mayStopAnswering(mount->type))
            continue;
        const QString volume = QFile::decodeName(mount->mountPoint);
        if (!volumes.contains(volume))
            volumes.append(volume);
    }
    return volumes;
}

void VolumeLane::submit(Call call)
{
    if (!call.waits) {
        for (const QString& volume : std::as_const(call.volumes)) {
            if (m_held.value(volume).silent) {
                call.refuse(volume);
                return;
            }
        }
    }
    m_waiting.push_back(std::move(call));
    startWaiting();
}

void VolumeLane::startWaiting()
{
    // A call waits for the calls before it on its volumes, so none is overtaken for ever.
    QSet<QString> claimed;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (!it->wanted()) {
            it->refuse(it->volumes.value(0));
            it = m_waiting.erase(it);
            continue;
        }
        const bool free
            = std::none_of(it->volumes.cbegin(), it->volumes.cend(), [this, &claimed](const QString& volume) {
                  return m_held.contains(volume) || claimed.contains(volume);
              });
        if (!free) {
            for (const QString& volume : std::as_const(it->volumes))
                claimed.insert(volume);
            ++it;
            continue;
        }
        Call call = std::move(*it);
        it = m_waiting.erase(it);
        start(std::move(call));
    }
}

void VolumeLane::start(Call call)
{
    // The quit has begun: what a view asked no longer starts. A run's admission still does: its coordinator
    // has stopped by then, and a process that goes on after a quit (a test's) must still admit runs.
    if (WorkerPool::isClosed() && !call.waits) {
        call.refuse(call.volumes.value(0));
        return;
    }
    for (const QString& volume : std::as_const(call.volumes))
        m_held.insert(volume, Held { m_clock.after(m_bound, [this, volume] { fellSilent(volume); }) });
    m_pool.start([this, alive = std::weak_ptr<bool>(m_alive), work = std::move(call.work),
                     volumes = call.volumes]() mutable {
        work();
        QCoreApplication* application = QCoreApplication::instance();
        if (volumes.isEmpty() || !application)
            return;
        QMetaObject::invokeMethod(
            application,
            [this, alive, volumes] {
                if (!alive.expired())
                    finished(volumes);
            },
            Qt::QueuedConnection);
    });
}

void VolumeLane::finished(const QStringList& volumes)
{
    for (const QString& volume : volumes) {
        if (const auto held = m_held.find(volume); held != m_held.end()) {
            held->silence->cancel();
            m_held.erase(held);
        }
        for (const std::weak_ptr<Question>& weak : m_questions) {
            if (const std::shared_ptr<Question> question = weak.lock())
                question->m_pending.removeAll(volume);
        }
    }
    startWaiting();
    settleQuestions();
}

void VolumeLane::fellSilent(const QString& volume)
{
    const auto held = m_held.find(volume);
    if (held == m_held.end())
        return;
    held->silent = true;
    for (const std::weak_ptr<Question>& weak : m_questions) {
        const std::shared_ptr<Question> question = weak.lock();
        if (question && question->m_pending.removeAll(volume) > 0)
            question->m_silent.append(volume);
    }
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (!it->waits && it->volumes.contains(volume)) {
            it->refuse(volume);
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    // A call refused may have kept later ones off a volume that is free.
    startWaiting();
    settleQuestions();
}

} // namespace mv
