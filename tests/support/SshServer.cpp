/*
 * Runs a private sshd for one test. The constructor makes the host and client keys in a temporary
 * folder, writes authorized_keys, an optional banner and an optional forced-command script gated
 * on a file, then writes sshd_config for a loopback port and starts sshd, trying up to five ports.
 * start() treats sshd as ready once its log file shows the listening line for that port. stop()
 * and resume() end and restart the same process with the configuration already on disk, so the
 * port stays the same. addProtectedKey() appends further keys to authorized_keys.
 */
#include "SshServer.h"

#include "LoopbackDestination.h"
#include "LoopbackPort.h"
#include "SshKey.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::test {

namespace {

// A missing or unreadable file reads as empty, so log() answers an empty array before sshd has
// written anything.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `extra` adds Append or Truncate to the write mode; a failed open or a short write ends the test
// run through qFatal.
void writeAll(const QString& path, const QByteArray& bytes, QIODevice::OpenMode extra = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | extra) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

SshServer::SshServer()
    : SshServer(Options {})
{
}

SshServer::SshServer(const Options& options, const QString& commandGate)
{
    if (!m_dir.isValid())
        qFatal("cannot create a temporary folder for sshd");
    // sshd refuses to start as root without its privilege-separation folder; as anyone else it needs none.
    if (::geteuid() == 0 && ::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST)
        qFatal("cannot create /run/sshd: %s", strerror(errno));

    // Neither key has a passphrase: sshd loads the host key at start, and the client key becomes
    // identityFile().
    generateKey(QStringLiteral("host_key"), {});
    m_identity = generateKey(QStringLiteral("client_key"), {});
    // At first authorized_keys holds only the client key's public half; addProtectedKey() appends
    // more lines to it later.
    writeAll(file(QStringLiteral("authorized_keys")), readAll(m_identity + QStringLiteral(".pub")));
    m_login = options.login.isEmpty() ? user() : options.login;
    // sshd reads the keys as the user it logs in.
    if (m_login != user()
        && (::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) != 0
            || ::chmod(QFile::encodeName(file(QStringLiteral("authorized_keys"))).constData(), 0644) != 0))
        qFatal("cannot open the server's keys to %s", qPrintable(m_login));
    if (!options.banner.isEmpty())
        writeAll(file(QStringLiteral("banner")), options.banner);
    // The script touches `<gate>.asked` if the gate exists when it starts, polls every 50 ms until
    // the gate file is removed, then runs the command the client asked for with the login's shell.
    if (!commandGate.isEmpty()) {
        const QByteArray gate = QFile::encodeName(commandGate);
        writeAll(file(QStringLiteral("gated-command")),
            "#!/bin/sh\n"
            "if [ -e '"
                + gate + "' ]; then : >'" + gate
                + ".asked'; fi\n"
                  "while [ -e '"
                + gate
                + "' ]; do sleep 0.05; done\n"
                  "exec \"${SHELL:-/bin/sh}\" -c \"$SSH_ORIGINAL_COMMAND\"\n");
        // Others may read and run it, so that a login other than the current user can execute it.
        QFile::setPermissions(file(QStringLiteral("gated-command")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                | QFileDevice::ExeOther);
    }

    // A port found free may be taken before sshd binds it, so up to five ports are tried, with the
    // configuration rewritten for each one.
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        m_port = freeLoopbackPort();
        QByteArray config = "Port " + QByteArray::number(m_port) + "\nListenAddress 127.0.0.1\n";
        config += "HostKey " + QFile::encodeName(file(QStringLiteral("host_key"))) + '\n';
        config += "AuthorizedKeysFile " + QFile::encodeName(file(QStringLiteral("authorized_keys"))) + '\n';
        config += "PidFile " + QFile::encodeName(file(QStringLiteral("sshd.pid"))) + '\n';
        // Only key logins are allowed. StrictModes no skips sshd's ownership and mode checks on
        // the key files in the temporary folder.
        config += "StrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n";
        config += "PermitRootLogin prohibit-password\nUseDNS no\n";
        // bash sources the login user's ~/.bashrc for every command sshd runs (it sees SSH_CLIENT at shell
        // level 1); a heavy one, like a version manager's init, would cost each connection most of a
        // second. One level up it reads no start-up file, as for a server account that has none.
        config += "SetEnv SHLVL=1";
        // The PATH goes into the same SetEnv line as SHLVL and puts pathFirst ahead of the usual
        // system folders.
        if (!options.pathFirst.isEmpty())
            config += " PATH=" + QFile::encodeName(options.pathFirst) + ":/usr/local/bin:/usr/bin:/bin";
        config += '\n';
        if (!options.banner.isEmpty())
            config += "Banner " + QFile::encodeName(file(QStringLiteral("banner"))) + '\n';
        if (!commandGate.isEmpty())
            config += "ForceCommand " + QFile::encodeName(file(QStringLiteral("gated-command"))) + '\n';
        // Truncate keeps a shorter configuration from a later attempt from leaving any tail of an
        // earlier one.
        writeAll(file(QStringLiteral("sshd_config")), config, QIODevice::Truncate);
        started = start();
    }
    if (!started)
        qFatal("sshd did not start:\n%s", log().constData());

    // The .pub line reads "type base64 comment"; its first two words form the key, under the
    // bracketed host:port form that known_hosts uses for a port other than 22.
    if (options.trustHostKey) {
        const QList<QByteArray> words = readAll(file(QStringLiteral("host_key.pub"))).split(' ');
        m_trust = std::make_unique<KnownHostsEntry>(
            QStringLiteral("[127.0.0.1]:%1").arg(m_port), words.value(0) + ' ' + words.value(1));
    }
}

// The trusted host key entry is dropped first, then sshd is stopped.
SshServer::~SshServer()
{
    m_trust.reset();
    stop();
}

// Sends SIGTERM first, and SIGKILL only if sshd is still running after five seconds.
void SshServer::stop()
{
    m_sshd.terminate();
    if (!m_sshd.waitForFinished(5000)) {
        m_sshd.kill();
        m_sshd.waitForFinished(5000);
    }
}

// Reuses sshd_config, so the port is unchanged. There is no retry here: if the port was taken in
// the meantime, the test ends.
void SshServer::resume()
{
    if (!start())
        qFatal("sshd did not start again:\n%s", log().constData());
}

// The name comes from the password database entry of the real uid; it is empty when there is no
// entry.
QString SshServer::user()
{
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

BackupDestination SshServer::destination(const QString& path) const
{
    return loopbackDestination(m_login, m_port, m_identity, path);
}

// Uses the password database's home folder, which is what sshd uses, not $HOME.
QString SshServer::home()
{
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_dir) : QString();
}

QString SshServer::addProtectedKey(const QString& passphrase)
{
    // The counter gives each key its own file: protected_key_1, protected_key_2, and so on.
    const QString key = generateKey(QStringLiteral("protected_key_%1").arg(++m_protectedKeys), passphrase);
    writeAll(
        file(QStringLiteral("authorized_keys")), readAll(key + QStringLiteral(".pub")), QIODevice::Append);
    return key;
}

QByteArray SshServer::log() const
{
    return readAll(file(QStringLiteral("sshd.log")));
}

bool SshServer::start()
{
    // The log goes to a file, so sshd never blocks on a pipe nobody reads.
    m_sshd.setProcessChannelMode(QProcess::MergedChannels);
    // setStandardOutputFile truncates by default, so each start, including resume(), begins a
    // fresh log and the ready line found belongs to this run.
    m_sshd.setStandardOutputFile(file(QStringLiteral("sshd.log")));
    // -D keeps sshd in the foreground as the QProcess child, and -e sends its log to stderr, which
    // is merged into the log file.
    m_sshd.start(QStringLiteral("/usr/sbin/sshd"),
        { QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
            file(QStringLiteral("sshd_config")) });
    const QByteArray ready = "Server listening on 127.0.0.1 port " + QByteArray::number(m_port) + '.';
    const QDeadlineTimer deadline(10000);
    // Polls every 20 ms. If sshd exits first, for example because the port is taken, false lets
    // the constructor try another port.
    while (!deadline.hasExpired()) {
        if (log().contains(ready))
            return true;
        if (m_sshd.waitForFinished(20))
            return false;
    }
    // After ten seconds without the ready line, sshd is killed and reaped before false is
    // answered.
    m_sshd.kill();
    m_sshd.waitForFinished(5000);
    return false;
}

QString SshServer::generateKey(const QString& name, const QString& passphrase)
{
    return makeSshKey(file(name), passphrase);
}

} // namespace mv::test
