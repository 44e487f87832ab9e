#include "engine/place/SSHCommand.h"

#include "engine/place/PartialFolder.h"
#include "engine/place/RemoteRsyncCommand.h"
#include "model/KeychainService.h"
#include "model/PathValidation.h"
#include "platform/Executables.h"
#include "platform/Subprocess.h"

#include "platform/WorkerPool.h"

#include <algorithm>
#include <array>

#include <qcoro/qcorofuture.h>

namespace mv::SSHCommand {

namespace {

const QString sshExecutable = QStringLiteral("/usr/bin/ssh");

ProcessResult runBlocking(const QString& executable, const QStringList& arguments,
    std::chrono::milliseconds timeout, const QMap<QString, QString>& extraEnvironment)
{
    SubprocessSpec spec;
    spec.executable = executable;
    spec.arguments = arguments;
    spec.environment = {
        { QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin") },
        { QStringLiteral("SSH_ASKPASS"), askpassExecutablePath() },
        { QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force") },
    };
    spec.environment.insert(extraEnvironment);
    spec.output = SubprocessOutput::merged;
    const auto result = Subprocess::run(std::move(spec), timeout, outputLimit);
    if (!result)
        return { -1, result.error() };
    return { result->exitStatus, QString::fromUtf8(result->output) };
}

// A passphrase the caller did not look up is looked up on this (worker) thread: a keyring that is slow to
// answer delays only this run.
ProcessResult runSsh(const SSHEndpoint& server, const QString& remoteCommand,
    std::chrono::milliseconds timeout, std::optional<bool> usesStoredPassphrase)
{
    const bool storedPassphrase = usesStoredPassphrase
        ? *usesStoredPassphrase
        : KeychainService::passphrase(server.destinationID).has_value();
    return runBlocking(sshExecutable, baseArguments(server, storedPassphrase) << remoteCommand, timeout,
        storedPassphrase ? askpassEnvironment(server.destinationID) : QMap<QString, QString>());
}

// What a login shell may change in a quoted word, and the bytes that stand for each in the script as
// shellCommand sends it: a line end, at which the csh family ends a quoted word; "!", which it expands
// inside quotes; and "\", which fish reads inside quotes. No shell script holds these control bytes.
constexpr std::array<std::pair<char16_t, char16_t>, 3> standIns { { { u'\n', u'\x01' }, { u'!', u'\x02' },
    { u'\\', u'\x03' } } };
// BSD's csh refuses a word of more than about 8,000 bytes: the script travels in words well below that.
constexpr qsizetype wordLength = 2000;
// Takes the count of words the script came in, joins them, turns the stand-ins back and runs the script
// with the words after them. Itself one line without a stand-in's character but the backslashes of tr's
// octal escapes, which every shell keeps inside single quotes.
constexpr char decoder[]
    = "n=$1;shift;p=;while [ \"$n\" -gt 0 ];do p=$p$1;shift;n=$((n-1));done;"
      "exec sh -c \"$(printf %s \"$p\"|tr \"\\001\\002\\003\" \"\\012\\041\\134\")\" sh \"$@\"";

const QString serverDetailsInvalid = QStringLiteral("The server details are not valid.");

bool hasValidLogin(const SSHEndpoint& server)
{
    return !PathValidation::validateSSHHost(server.host) && !PathValidation::validateSSHUser(server.user);
}

// Success is a clean exit and the marker on a line of its own: a banner that merely contains the word, or a
// remote test that failed after printing it, is not.
bool succeeded(const ProcessResult& result)
{
    if (result.exitStatus != 0)
        return false;
    const QStringList lines = result.output.split(u'\n');
    return std::any_of(lines.cbegin(), lines.cend(), [](QStringView line) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        return line == QLatin1String(successMarker);
    });
}

// ssh's output as text for the user: ssh ends its own lines with CRLF, and no carriage return belongs in a
// message.
QString messageText(const ProcessResult& result)
{
    return QString(result.output).remove(u'\r').trimmed();
}

// ssh's own words for a server it could not reach, as opposed to one that refused the login or the key.
bool reachedNoServer(const ProcessResult& result, const QString& output)
{
    static constexpr std::array<QStringView, 8> reasons { u"Connection refused", u"Connection timed out",
        u"Connection reset", u"Connection closed by", u"No route to host", u"Network is unreachable",
        u"Temporary failure in name resolution", u"kex_exchange_identification" };
    // 128 + a signal: stopped at its deadline. ssh's own failures exit with 255.
    return (result.exitStatus > 128 && result.exitStatus != 255)
        || std::any_of(
            reasons.begin(), reasons.end(), [&](QStringView reason) { return output.contains(reason); });
}

// The space left, from the line "MV_FREE <available blocks> <block size>" the remote shell printed.
std::optional<qint64> freeBytesIn(const QString& output)
{
    static constexpr QStringView marker = u"MV_FREE ";
    for (QStringView line : QStringView(output).split(u'\n')) {
        line = line.trimmed();
        if (!line.startsWith(marker))
            continue;
        const QList<QStringView> figures = line.sliced(marker.size()).split(u' ', Qt::SkipEmptyParts);
        bool blocksRead = false;
        bool sizeRead = false;
        const qint64 blocks = figures.value(0).toLongLong(&blocksRead);
        const qint64 size = figures.value(1).toLongLong(&sizeRead);
        qint64 bytes = 0;
        if (figures.size() == 2 && blocksRead && sizeRead && blocks >= 0 && size > 0
            && !__builtin_mul_overflow(blocks, size, &bytes))
            return bytes;
    }
    return std::nullopt;
}

} // namespace

QStringList connectionOptions(bool usesStoredPassphrase, int connectTimeoutSeconds)
{
    QStringList options;
    if (usesStoredPassphrase)
        options << QStringLiteral("-o") << QStringLiteral("BatchMode=no") << QStringLiteral("-o")
                << QStringLiteral("NumberOfPasswordPrompts=1") << QStringLiteral("-o")
                << QStringLiteral("PreferredAuthentications=publickey");
    else
        options << QStringLiteral("-o") << QStringLiteral("BatchMode=yes");
    options << QStringLiteral("-o") << QStringLiteral("StrictHostKeyChecking=yes") << QStringLiteral("-o")
            << QStringLiteral("ConnectTimeout=%1").arg(connectTimeoutSeconds);
    return options;
}

QStringList endpointOptions(const SSHEndpoint& server)
{
    QStringList options { QStringLiteral("-p"), QString::number(server.port) };
    if (!server.identityFile.isEmpty())
        options << QStringLiteral("-i") << server.identityFile;
    return options;
}

QMap<QString, QString> askpassEnvironment(const QUuid& destinationID)
{
    QMap<QString, QString> environment { { QString::fromLatin1(KeychainService::askpassDestinationVariable),
        KeychainService::account(destinationID) } };
    for (const char* name : { "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR" }) {
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    return environment;
}

QStringList baseArguments(const SSHEndpoint& server, bool usesStoredPassphrase)
{
    constexpr int probeConnectTimeout = 10;
    return connectionOptions(usesStoredPassphrase, probeConnectTimeout)
        << endpointOptions(server) << server.user + u'@' + server.host;
}

QString quotedWord(const QString& word)
{
    return u'\'' + QString(word).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

QString shellCommand(const QString& script, const QStringList& words)
{
    QString standing = script;
    for (const auto& [character, standIn] : standIns)
        standing.replace(QChar(character), QChar(standIn));
    QStringList parts;
    for (qsizetype at = 0; at < standing.size(); at += wordLength)
        parts << quotedWord(standing.mid(at, wordLength));
    return QStringLiteral("sh -c %1 sh %2 %3")
               .arg(quotedWord(QLatin1String(decoder)), QString::number(parts.size()), parts.join(u' '))
        + (words.isEmpty() ? QString() : u' ' + words.join(u' '));
}

QString quotedRemotePath(const QString& path)
{
    if (path == u'~')
        return path;
    if (path.startsWith(QStringLiteral("~/")))
        return QStringLiteral("~/") + quotedWord(path.mid(2));
    return quotedWord(path);
}

QCoro::Task<ProcessResult> runProcess(QString executable, QStringList arguments,
    std::chrono::milliseconds timeout, QMap<QString, QString> extraEnvironment)
{
    QFuture<ProcessResult> running
        = WorkerPool::run(runBlocking, executable, arguments, timeout, extraEnvironment);
    co_return co_await running;
}

ProcessResult runScript(const SSHEndpoint& server, const QString& script, const QStringList& arguments,
    bool usesStoredPassphrase, std::chrono::milliseconds timeout)
{
    const QString path = PathValidation::normalizeRemotePath(server.path);
    if (PathValidation::validateRemotePath(path) || !hasValidLogin(server))
        return { -1, serverDetailsInvalid };
    QStringList words { quotedRemotePath(path) };
    for (const QString& argument : arguments)
        words << quotedWord(argument);
    return runSsh(server, shellCommand(script, words), timeout, usesStoredPassphrase);
}

QCoro::Task<ProbeResult> probe(
    SSHEndpoint server, std::chrono::milliseconds timeout, std::optional<bool> usesStoredPassphrase)
{
    const QString path = PathValidation::normalizeRemotePath(server.path);
    if (PathValidation::validateRemotePath(path) || !hasValidLogin(server))
        co_return ProbeResult { false, false, false, serverDetailsInvalid };

    // The command a run sends, in its probe's form: it fails where the runs would, with their words.
    RemoteRsyncCommand::Settings probing;
    probing.target = path;
    const QString command = RemoteRsyncCommand::commandLine(probing, RemoteRsyncCommand::Purpose::probe);
    QFuture<ProcessResult> running = WorkerPool::run(runSsh, server, command, timeout, usesStoredPassphrase);
    const ProcessResult result = co_await running;
    if (succeeded(result))
        co_return ProbeResult { true, true, true, QStringLiteral("Connected. The folder is writable.") };

    const QString output = messageText(result);
    if (std::optional<PathValidationError> refused
        = RemoteRsyncCommand::notOwnFolder(path, server.user, output.split(u'\n'))) {
        const QString words = refused->message + u' ' + refused->recovery.value_or(QString());
        co_return ProbeResult { true, false, false, words, false, std::move(refused) };
    }
    if (reachedNoServer(result, output))
        co_return ProbeResult { false, false, false,
            QStringLiteral("The server did not answer: the network or the server may be down.\n") + output,
            true };
    if (result.exitStatus == 255)
        co_return ProbeResult { false, false, false,
            QStringLiteral("Could not connect. Check the host, the key and that the host key "
                           "is in known_hosts.\n")
                + output };
    co_return ProbeResult { result.exitStatus == 0 || result.exitStatus == 1, false, false,
        QStringLiteral("Connected, but the folder is missing or not writable. Create it first "
                       "or choose another folder.\n")
            + output };
}

QCoro::Task<FolderCreation> createFolder(SSHEndpoint server, std::optional<bool> usesStoredPassphrase)
{
    const QString path = PathValidation::normalizeRemotePath(server.path);
    if (PathValidation::validateRemotePath(path))
        co_return FolderCreation { false, QStringLiteral("The remote folder is not valid.") };
    // The login reaches ssh as an argument of its own: unchecked, it could be read as an option.
    if (!hasValidLogin(server))
        co_return FolderCreation { false, serverDetailsInvalid };

    const QString command
        = QStringLiteral("mkdir -p %1 && echo %2").arg(quotedRemotePath(path), QLatin1String(successMarker));
    QFuture<ProcessResult> running
        = WorkerPool::run(runSsh, server, command, folderCreationTimeout, usesStoredPassphrase);
    const ProcessResult result = co_await running;
    co_return FolderCreation { succeeded(result), messageText(result) };
}

QCoro::Task<PartialRemoval> removePartialFolders(
    SSHEndpoint server, QStringList folders, std::optional<bool> usesStoredPassphrase)
{
    if (!hasValidLogin(server))
        co_return PartialRemoval { false, std::nullopt, serverDetailsInvalid };
    QStringList quoted;
    for (const QString& folder : std::as_const(folders))
        quoted << quotedRemotePath(folder);
    // Other writers' folders of temporary files stay (PartialFolder). Each partial folder is entered once,
    // from the folder that holds it, and only when it is a real folder (`cd -P`, then `pwd -P`): another user
    // who may write there can swap a name for a link at any moment, and a path looked up again could lead
    // through it. Where others may write, one that is not sticky is no folder the program made, and is left.
    // Only this user's own entries go, a folder entry by entry (busybox's `rm -r` may follow a folder swapped
    // for a link while it works). The folder that holds it keeps its time, where this user owns it. stat -f
    // is GNU's; a server without it tells no free space, and the summary then says none.
    const QString script
        = QStringLiteral(
            "k=; me=$(id -u); u() { ls -ldn -- \"$1\" | awk '{ print $3 }'; }; "
            "e() { h=$(pwd -P); cd -P -- \"$1\" 2>/dev/null && [ \"$(pwd -P)\" = \"${h%/}/$1\" ]; }; "
            "r() { [ \"$(u \"$1\")\" = \"$me\" ] || return 0; if [ -d \"$1\" ] && [ ! -L \"$1\" ]; then "
            "( { e \"$1\" && [ \"$(u .)\" = \"$me\" ]; } || exit 0; for f in * .[!.]* ..?*; do "
            "if [ -e \"$f\" ] || [ -L \"$f\" ]; then r \"$f\"; fi; done ); rmdir -- \"$1\"; "
            "else rm -f -- \"$1\"; fi; }; "
            "for p in \"$@\"; do d=$(dirname -- \"$p\"); ( cd -P -- \"$d\" 2>/dev/null && e \"${p##*/}\" || "
            "exit 0; "
            "if ls -ldn .. | awk '{ exit !(substr($1, 6, 1) == \"w\" || substr($1, 9, 1) == \"w\") }' "
            "&& [ ! -k . ]; then exit 0; fi; "
            "for f in * .[!.]* ..?*; do { [ -e \"$f\" ] || [ -L \"$f\" ]; } || continue; "
            "case $f in %3*) [ -d \"$f\" ] && [ ! -L \"$f\" ] && continue;; esac; r \"$f\"; "
            "if [ -e \"$f\" ] || [ -L \"$f\" ]; then exit 3; fi; done; cd .. || exit 3; "
            "t=; if [ -O . ]; then t=$(mktemp) && touch -r . \"$t\"; fi; rmdir -- \"${p##*/}\" 2>/dev/null; "
            "if [ -n \"$t\" ]; then touch -r \"$t\" .; rm -f -- \"$t\"; fi ); [ $? = 3 ] && k=1; "
            "done; stat -f -c 'MV_FREE %a %S' -- \"$d\" 2>/dev/null; "
            "[ -z \"$k\" ] && echo %2")
              .arg(QLatin1String(successMarker), QLatin1String(PartialFolder::writerFolderPrefix));
    const QString command = shellCommand(script, quoted);
    QFuture<ProcessResult> running
        = WorkerPool::run(runSsh, server, command, partialRemovalTimeout, usesStoredPassphrase);
    const ProcessResult result = co_await running;
    // The figures are the program's, not words for the person.
    QStringList said = messageText(result).split(u'\n');
    said.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("MV_FREE ")); });
    co_return PartialRemoval { succeeded(result), freeBytesIn(result.output), said.join(u'\n').trimmed() };
}

} // namespace mv::SSHCommand
