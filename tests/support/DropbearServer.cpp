/*
 * Runs a dropbear SSH server on a loopback port for one test, logging in a local user with a
 * freshly made client key. The constructor makes a host key and appends the client key's line to
 * the user's authorized_keys under a lock shared across processes. It then starts dropbear,
 * retrying on new ports, and trusts its host key; the destructor undoes these steps in reverse.
 * Every setup failure is fatal, so a constructor that returns leaves a server that accepted a
 * connection.
 */
#include "DropbearServer.h"

#include "ExecutableScript.h"
#include "LoopbackDestination.h"
#include "LoopbackPort.h"
#include "SshKey.h"
#include "TestUsers.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::test {

namespace {

// The user's entry from the password database; a missing user ends the test run, so callers never
// receive a null entry.
const passwd& loginEntry(const QString& name = QLatin1String(TestUsers::testUser))
{
    const passwd* entry = ::getpwnam(QFile::encodeName(name).constData());
    if (entry == nullptr)
        qFatal("no test user %s", qPrintable(name));
    return *entry;
}

// The user's authorized_keys, edited under a lock: tests running side by side each add a line of their own
// and remove it again.
class AuthorizedKeys {
public:
    // Every process using this class locks the same file, and flock blocks until the exclusive
    // lock is free, so parallel tests' read-modify-write cycles never interleave. The lock lasts
    // the object's whole life.
    explicit AuthorizedKeys(const QString& login)
        : m_login(login)
        , m_lock(::open("/tmp/marrowvale-authorized-keys.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_lock < 0 || ::flock(m_lock, LOCK_EX) != 0)
            qFatal("cannot lock the test user's authorized_keys");
    }
    // Closing the descriptor releases the flock.
    ~AuthorizedKeys() { ::close(m_lock); }
    AuthorizedKeys(const AuthorizedKeys&) = delete;
    AuthorizedKeys& operator=(const AuthorizedKeys&) = delete;

    QString home() const { return QFile::decodeName(loginEntry(m_login).pw_dir); }
    QString path() const { return home() + QStringLiteral("/.ssh/authorized_keys"); }

    QByteArray read() const
    {
        QFile file(path());
        // A missing or unreadable file reads as empty, so the first key added makes a file of one
        // line.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // dropbear reads the file only when it and ~/.ssh are the user's and nobody else may write them. Another
    // test's dropbear may read it at any moment to let its own client in: the new file is written aside and
    // renamed over the old, so that no reader ever meets it half written.
    void write(const QByteArray& bytes) const
    {
        const passwd& user = loginEntry(m_login);
        const QByteArray folder = QFile::encodeName(home() + QStringLiteral("/.ssh"));
        // An existing ~/.ssh is accepted, but it is handed to the user again each time.
        if ((::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            || ::chown(folder.constData(), user.pw_uid, user.pw_gid) != 0)
            qFatal("cannot make %s", folder.constData());
        const QString aside = path() + QStringLiteral(".new");
        QFile file(aside);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(aside));
        file.close();
        const QByteArray name = QFile::encodeName(aside);
        // The file was written by root, so it gets its mode and owner before the rename makes it
        // visible.
        if (::chmod(name.constData(), 0600) != 0 || ::chown(name.constData(), user.pw_uid, user.pw_gid) != 0)
            qFatal("cannot give %s to the test user", name.constData());
        if (::rename(name.constData(), QFile::encodeName(path()).constData()) != 0)
            qFatal("cannot put %s in place", name.constData());
    }

private:
    QString m_login;
    int m_lock = -1;
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

DropbearServer::DropbearServer()
    : DropbearServer(Options {})
{
}

DropbearServer::DropbearServer(const Options& options)
{
    if (::geteuid() != 0 || !TestUsers::ensure())
        qFatal("dropbear logs in a test user: it needs root");
    // The session runs as the test user, which reaches the forced command in this folder.
    if (::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) != 0)
        qFatal("cannot open the dropbear folder to the test user");
    const QString hostKey = m_dir.filePath(QStringLiteral("host_key"));
    QProcess keys;
    keys.start(QStringLiteral("/usr/bin/dropbearkey"), { "-t", "ed25519", "-f", hostKey });
    // A fresh ed25519 host key for each server; the second run prints its public half.
    if (!keys.waitForFinished(30000) || keys.exitCode() != 0)
        qFatal("dropbearkey failed: %s", keys.readAllStandardError().constData());
    keys.start(QStringLiteral("/usr/bin/dropbearkey"), { "-y", "-f", hostKey });
    if (!keys.waitForFinished(30000) || keys.exitCode() != 0)
        qFatal("dropbearkey -y failed: %s", keys.readAllStandardError().constData());
    QByteArray publicHostKey;
    // Keeps only the type and key fields of the ssh-ed25519 line and drops the trailing comment,
    // leaving the form a known_hosts entry takes.
    for (const QByteArray& line : keys.readAllStandardOutput().split('\n')) {
        if (line.startsWith("ssh-ed25519 "))
            publicHostKey = line.split(' ').mid(0, 2).join(' ');
    }

    m_login = options.login.isEmpty() ? user() : options.login;
    m_identity = makeSshKey(m_dir.filePath(QStringLiteral("client_key")));
    // The exact line is kept so that the destructor can remove the same bytes; trimmed and given
    // one newline, it forms a line of its own in the file.
    m_authorized = readAll(m_identity + QStringLiteral(".pub")).trimmed() + '\n';
    {
        // Scoped so that the lock is released once the key is added, before dropbear starts.
        const AuthorizedKeys authorized(m_login);
        authorized.write(authorized.read() + m_authorized);
    }

    // dropbear gives every session a PATH of its own: a forced command puts the folder first, then runs
    // what was asked, as the login's shell would.
    QStringList arguments { "-F", "-E", "-s", "-m", "-r", hostKey };
    if (!options.pathFirst.isEmpty()) {
        // -c forces every session to run this script; the command the client asked for stays
        // available in SSH_ORIGINAL_COMMAND.
        arguments << "-c"
                  << executableScript(m_dir, QStringLiteral("path-first"),
                         "PATH='" + QFile::encodeName(options.pathFirst)
                             + "':$PATH\nexport PATH\nexec sh -c \"$SSH_ORIGINAL_COMMAND\"");
        // Sessions run as the login user, not root, so others must be able to read and execute the
        // script.
        QFile::setPermissions(m_dir.filePath(QStringLiteral("path-first")),
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    }
    m_dropbear.setProcessChannelMode(QProcess::MergedChannels);
    m_dropbear.setStandardOutputFile(m_dir.filePath(QStringLiteral("dropbear.log")));
    bool started = false;
    // Another process can take a port between freeLoopbackPort and dropbear binding it, so a
    // failed start is retried on a new port, five times at most.
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        m_port = freeLoopbackPort();
        m_dropbear.start(QStringLiteral("/usr/sbin/dropbear"),
            arguments << QStringLiteral("-p") << QStringLiteral("127.0.0.1:%1").arg(m_port)
                      << QStringLiteral("-P") << m_dir.filePath(QStringLiteral("dropbear.pid")));
        // Drops the four port and pid-file arguments just appended: six arguments grow to ten for
        // the start and shrink back to six, so each attempt adds only its own.
        arguments.resize(arguments.size() - 4);
        started = start();
    }
    if (!started)
        qFatal("dropbear did not start:\n%s", log().constData());
    m_trust = std::make_unique<KnownHostsEntry>(QStringLiteral("[127.0.0.1]:%1").arg(m_port), publicHostKey);
}

DropbearServer::~DropbearServer()
{
    // The known_hosts trust goes first; then terminate asks dropbear to end, and kill follows if
    // it has not ended within five seconds.
    m_trust.reset();
    m_dropbear.terminate();
    if (!m_dropbear.waitForFinished(5000)) {
        m_dropbear.kill();
        m_dropbear.waitForFinished(5000);
    }
    const AuthorizedKeys authorized(m_login);
    QByteArray lines = authorized.read();
    // Removes only the first occurrence of this server's line; when it is no longer there, the
    // file is left untouched.
    if (const qsizetype at = lines.indexOf(m_authorized); at >= 0)
        authorized.write(lines.remove(at, m_authorized.size()));
}

bool DropbearServer::start()
{
    // Polls for up to ten seconds. A dropbear that has exited means the attempt failed, for
    // example because the port was taken, and one that accepts a TCP connection is ready. The 20
    // ms wait between probes also notices an exit early. On timeout the process is killed, so the
    // next attempt starts a fresh one.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_dropbear.state() == QProcess::NotRunning)
            return false;
        QTcpSocket probe;
        probe.connectToHost(host(), quint16(m_port));
        if (probe.waitForConnected(200))
            return true;
        m_dropbear.waitForFinished(20);
    }
    m_dropbear.kill();
    m_dropbear.waitForFinished(5000);
    return false;
}

QString DropbearServer::user()
{
    return QString::fromLocal8Bit(loginEntry().pw_name);
}

QString DropbearServer::home()
{
    return QString::fromLocal8Bit(loginEntry().pw_dir);
}

BackupDestination DropbearServer::destination(const QString& path) const
{
    return loopbackDestination(m_login, m_port, m_identity, path);
}

QByteArray DropbearServer::log() const
{
    return readAll(m_dir.filePath(QStringLiteral("dropbear.log")));
}

} // namespace mv::test
