#include "engine/place/RemoteRsyncCommand.h"

#include "RemoteRsyncScript.h"
#include "engine/place/PartialFolder.h"
#include "engine/place/SSHCommand.h"
#include "engine/place/SharedDestination.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <utility>

namespace mv::RemoteRsyncCommand {

namespace {

using Kind = InTheWay::Kind;

// The word the command says what stands in the way with, and the words for what it is; the script is
// given them (its MV_* settings), and inTheWay() reads them back.
constexpr char saidWord[] = "MV_IN_THE_WAY";
struct KindWord {
    const char* setting;
    const char* word;
    Kind kind;
    // A folder the program did not make: where others may write, one that is not sticky.
    bool loose = false;
};
constexpr std::array<KindWord, 6> kindWords { {
    { "MV_LINK", "link", Kind::link },
    { "MV_FOLDER", "folder", Kind::folder },
    { "MV_LOOSE", "loose", Kind::folder, true },
    { "MV_FILE", "file", Kind::file },
    { "MV_PIPE", "pipe", Kind::pipe },
    { "MV_SPECIAL", "special", Kind::special },
} };
// Whether this user may remove it: not ("kept") only in a sticky folder of another user's.
constexpr char keptWord[] = "kept";
constexpr char freeWord[] = "free";

constexpr std::array<const char*, 3> purposeWords { "run", "look", "probe" };

// With --protect-args the remote side does not expand "~": a folder in the home folder is named relative
// to it, which is where the command starts.
QString targetInHome(const QString& path)
{
    if (path == u'~')
        return QStringLiteral(".");
    if (path.startsWith(QLatin1String("~/")))
        return path.sliced(2);
    return path;
}

} // namespace

QString program(const Settings& settings, Purpose purpose)
{
    const QString own = PartialFolder::writerFolderName(settings.writer);
    QStringList alive;
    for (const qint64 process : settings.running.value_or(QList<qint64>()))
        alive << QString::number(process);
    // Without the processes, or their namespace, no process id tells an ended writer.
    const bool knowsRunning = settings.running && !settings.writer.pidNamespace.isEmpty();
    QList<std::pair<QString, QString>> values {
        { QStringLiteral("MV_PURPOSE"), QLatin1String(purposeWords.at(std::size_t(purpose))) },
        { QStringLiteral("MV_OK_WORD"), QLatin1String(SSHCommand::successMarker) },
        { QStringLiteral("MV_PARTIAL"), QLatin1String(PartialFolder::folderName) },
        { QStringLiteral("MV_PREFIX"), QLatin1String(PartialFolder::writerFolderPrefix) },
        { QStringLiteral("MV_OWN"), own },
        // The writer folder's name tells its computer, boot, namespace and process, in that order.
        { QStringLiteral("MV_COMPUTER"), own.section(u'.', 0, 1) },
        { QStringLiteral("MV_BOOT"), own.section(u'.', 0, 2) },
        { QStringLiteral("MV_NAMESPACE"), knowsRunning ? own.section(u'.', 3, 3) : QString() },
        { QStringLiteral("MV_RUNNING"), u' ' + alive.join(u' ') + u' ' },
        { QStringLiteral("MV_SNAPSHOTS"), settings.snapshotNames.join(u' ') },
        { QStringLiteral("MV_SAID"), QLatin1String(saidWord) },
        { QStringLiteral("MV_STATUS"), QString::number(inTheWayStatus) },
        { QStringLiteral("MV_KEPT"), QLatin1String(keptWord) },
        { QStringLiteral("MV_FREE"), QLatin1String(freeWord) },
    };
    for (const KindWord& kind : kindWords)
        values.append({ QLatin1String(kind.setting), QLatin1String(kind.word) });
    QString text;
    for (const auto& [name, value] : std::as_const(values))
        text += name + u'=' + SSHCommand::quotedWord(value) + u'\n';
    return text + QString::fromUtf8(script);
}

QString commandLine(const Settings& settings, Purpose purpose)
{
    return SSHCommand::shellCommand(
        program(settings, purpose), { SSHCommand::quotedWord(targetInHome(settings.target)) });
}

namespace {

// The words for what the command found in the way, from the line it said.
std::optional<QString> inTheWay(const RunPlan& plan, const QStringList& errors)
{
    // "rsync: <said> <kind> <name in the target> <owner> <folder's owner> <kept|free> [<link's target>]"
    QStringList kinds;
    for (const KindWord& kind : kindWords)
        kinds << QLatin1String(kind.word);
    const QRegularExpression said(QStringLiteral("^rsync: %1 (%2) (\\S+) (\\S+) (\\S+) (%3|%4)(?: (.*))?$")
                                      .arg(QLatin1String(saidWord), kinds.join(u'|'), QLatin1String(keptWord),
                                          QLatin1String(freeWord)));
    for (const QString& error : errors) {
        const QRegularExpressionMatch match = said.match(error);
        if (!match.hasMatch())
            continue;
        InTheWay obstacle;
        const auto kind = std::ranges::find_if(kindWords,
            [&match](const KindWord& word) { return match.captured(1) == QLatin1String(word.word); });
        obstacle.kind = kind == kindWords.end() ? Kind::unknown : kind->kind;
        obstacle.linkTarget = match.captured(6);
        obstacle.owners = ItemOwners { match.captured(3), match.captured(4),
            match.captured(5) == QLatin1String(freeWord) };
        const QString path = plan.targetPath + u'/' + match.captured(2);
        if (kind != kindWords.end() && kind->loose)
            return QStringLiteral(
                       "Marrowvale keeps unfinished copies in “%1”, but a folder it did not make "
                       "stands there: it is not sticky, so anyone who may write in the folder could "
                       "have renamed any folder to that name. Marrowvale never uses or empties it.")
                       .arg(path)
                + obstacle.whose() + u' ' + obstacle.remedy();
        return PartialFolder::inTheWayText(path, obstacle);
    }
    return std::nullopt;
}

// The words for a server that closed the connection before rsync started there: rsync received nothing,
// and no error line came but rsync's own and ssh's on the session's end ("Connection to … closed by remote
// host.", or "client_loop: send disconnect: Broken pipe" when ssh was still sending), where the command,
// once started, says in a line of rsync's form why it stops before rsync, if it does. rsync ends with 12,
// or with ssh's 255 when ssh ended first. A server's shell that could not run the command says why in lines
// of its own (tcsh: "Unmatched '''."), which are quoted. A server that refuses a command (dropbear's
// "String too long") says nothing, and tells only its own log why.
std::optional<QString> refused(
    const RunPlan& plan, int exitCode, const QStringList& errors, const QStringList& otherLines)
{
    static const QString nothingReceived
        = QStringLiteral("connection unexpectedly closed (0 bytes received so far)");
    const auto saysNothingElse = [](const QString& line) {
        return line.contains(nothingReceived) || line.startsWith(QStringLiteral("rsync error: "))
            || line.startsWith(QStringLiteral("client_loop: send disconnect: "))
            || (line.startsWith(QStringLiteral("Connection to "))
                && line.trimmed().endsWith(QStringLiteral("closed by remote host.")));
    };
    if ((exitCode != 12 && exitCode != 255) || !std::ranges::all_of(errors, saysNothingElse)
        || std::ranges::none_of(errors, [](const QString& line) { return line.contains(nothingReceived); }))
        return std::nullopt;
    static const QString rsyncPath = QStringLiteral("--rsync-path=");
    const auto command = std::ranges::find_if(
        plan.arguments, [](const QString& argument) { return argument.startsWith(rsyncPath); });
    const qsizetype length
        = command == plan.arguments.end() ? 0 : command->toUtf8().size() - rsyncPath.size();
    QStringList said;
    for (const QString& line : otherLines) {
        if (!line.trimmed().isEmpty() && !saysNothingElse(line))
            said << line.trimmed();
    }
    if (!said.isEmpty())
        return QStringLiteral("The shell of the server %1 could not run the command Marrowvale sent it (%2 "
                              "bytes), so rsync did not start and nothing was backed up. It said: “%3”")
            .arg(plan.server.host, QString::number(length), said.join(QStringLiteral(" ")));
    return QStringLiteral(
        "The server %1 ended the connection before the command Marrowvale sent it (%2 bytes) "
        "started, without saying why: it may have refused the command. Some servers refuse a long "
        "one (dropbear, one of more than 9,000 bytes); the server's log says why. Nothing was "
        "written.")
        .arg(plan.server.host, QString::number(length));
}

} // namespace

std::optional<PathValidationError> notOwnFolder(
    const QString& target, const QString& self, const QStringList& lines)
{
    // "rsync: the folder <target> is <owner>'s (user <number>), not yours, and others may rename in it; …"
    static const QRegularExpression said(QStringLiteral(
        "^rsync: the folder .+ is (\\S+)'s \\(user (\\d+)\\), not yours, and others may rename in it; "
        "nothing was written$"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = said.match(line.trimmed());
        if (match.hasMatch())
            return SharedDestination::words(target, match.captured(1), match.captured(2).toUInt(), self);
    }
    return std::nullopt;
}

std::optional<QString> whyNotStarted(
    const RunPlan& plan, int exitCode, const QStringList& errors, const QStringList& otherLines)
{
    // rsync ends with the command's status when it saw it, and with its own protocol error (12) when it saw
    // the connection close first: the lines tell.
    if (exitCode == 0)
        return std::nullopt;
    if (const std::optional<PathValidationError> refused
        = notOwnFolder(plan.server.path, plan.server.user, errors))
        return refused->message + u' ' + refused->recovery.value_or(QString());
    if (std::optional<QString> obstacle = inTheWay(plan, errors))
        return obstacle;
    return refused(plan, exitCode, errors, otherLines);
}

} // namespace mv::RemoteRsyncCommand
