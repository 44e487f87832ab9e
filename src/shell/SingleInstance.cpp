#include "shell/SingleInstance.h"

#include "model/AppPaths.h"
#include "platform/OwnFile.h"
#include "platform/OwnFolder.h"

#include <QDir>
#include <QLocalSocket>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace mv {

namespace {

const QByteArray reopenRequest = QByteArrayLiteral("reopen\n");

QString lockPathIn(const QString& supportFolder)
{
    return AppPaths::instanceLockPath(supportFolder);
}

QString lockProblem(const QString& supportFolder, const QString& reason)
{
    return QStringLiteral("The lock “%1” could not be made: %2.")
        .arg(QDir::toNativeSeparators(lockPathIn(supportFolder)), reason);
}

} // namespace

SingleInstance::Lock SingleInstance::tryLock(const QString& supportFolder)
{
    const QString path = lockPathIn(supportFolder);
    // The lock file reads what is in its place, following a link and waiting on a pipe.
    if (const std::optional<QString> problem
        = OwnFolder::problemNamingIt(supportFolder, OwnFolder::Links::followOwn))
        return { nullptr, false, 0, *problem };
    if (const std::optional<QString> problem = OwnFile::problemReplacing(path))
        return { nullptr, false, 0, *problem };
    Lock lock { std::make_unique<QLockFile>(path), false, 0, {} };
    // The lock lives as long as the program: never taken over as stale while its holder runs. One whose
    // holder died is found stale by its process id and taken over.
    lock.file->setStaleLockTime(0);
    lock.taken = lock.file->tryLock();
    lock.failure = lock.taken ? 0 : errno;
    return lock;
}

SingleInstance::SingleInstance(const QString& supportFolder, std::optional<Lock> lock, QObject* parent)
    : QObject(parent)
    , m_supportFolder(supportFolder)
    , m_socketPath(AppPaths::instanceSocketPath(supportFolder))
    , m_lock(std::move(lock))
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::acquire()
{
    if (!m_lock)
        m_lock = tryLock(m_supportFolder);
    if (m_lock->taken) {
        listen();
        return Claim::acquired;
    }
    if (!m_lock->file) {
        m_problem = lockProblem(m_supportFolder, m_lock->refusal);
        return Claim::unavailable;
    }
    const QLockFile& file = *m_lock->file;
    // The lock file is there, but it only means another instance while its holder lives: on a read-only
    // folder a dead holder's lock cannot be taken over, and is no reason not to start.
    if (file.error() == QLockFile::LockFailedError && holderIsAlive())
        return Claim::heldElsewhere;
    const QString reason = file.error() == QLockFile::LockFailedError
        ? QStringLiteral("the lock of an earlier process could not be taken over")
        : QString::fromLocal8Bit(std::strerror(m_lock->failure));
    m_problem = lockProblem(m_supportFolder, reason);
    return Claim::unavailable;
}

bool SingleInstance::holderIsAlive() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    // A lock being written right now, or one held on another machine, cannot be judged: taken as held.
    if (!m_lock->file->getLockInfo(&pid, &host, &application) || pid <= 0)
        return true;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

void SingleInstance::listen()
{
    // The socket of a program that ended without cleaning up would stop the new one from listening.
    QLocalServer::removeServer(m_socketPath);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().startsWith(reopenRequest.trimmed())) {
                    socket->write("ok\n");
                    socket->flush();
                    Q_EMIT reopenRequested();
                }
            });
        }
    });
    // Still the one instance without it; a later start then cannot reach this one and says so.
    if (!m_server->listen(m_socketPath))
        m_problem = QStringLiteral("The socket “%1” could not be made: %2.")
                        .arg(QDir::toNativeSeparators(m_socketPath), m_server->errorString());
}

bool SingleInstance::askToReopen(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(reopenRequest);
    if (!socket.waitForBytesWritten(timeoutMs) || !socket.waitForReadyRead(timeoutMs))
        return false;
    return socket.readAll().startsWith("ok");
}

} // namespace mv
