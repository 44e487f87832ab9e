#include "engine/lease/ServerLeasePlace.h"

#include "model/PathValidation.h"

#include <QUuid>

#include <algorithm>

namespace mv {

namespace {

// The shell function `seen`, which prints what can be seen of a file without reading it: its inode, size and
// time of last change (to the nanosecond where stat is GNU's), which its writer changes with each beat and a
// move does not.
const QString seenFunction = QStringLiteral("seen() { stat -c '%i %s %.9Y' -- \"$1\" 2>/dev/null || ls -lni "
                                            "-- \"$1\" | awk '{ print $1, $6, $7, $8, $9 }'; }; ");

// Enters the folder once, as `cd -P` resolves its name, and says which folder that is ($1 the folder, $2 the
// one an earlier step entered, if any). A name that means another folder now (renamed aside, another put in
// its place) is not worked in: the mark made is in the folder first entered. The step's own arguments follow
// as $2 on.
const QString enterFolder = QStringLiteral(
    "cd -P -- \"$1\" || exit 12; h=$(stat -c %d:%i . 2>/dev/null || ls -di . | awk '{ print $1 }'); "
    "if [ -n \"$2\" ] && [ \"$h\" != \"$2\" ]; then echo MV_ELSEWHERE; exit 0; fi; echo \"MV_HERE $h\"; "
    "shift; ");

// What printf "%b" turns back into `content`.
QString escaped(const QByteArray& content)
{
    return QString::fromUtf8(content)
        .replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\n', QStringLiteral("\\n"));
}

// What the script printed after the line `marker`, when it ended well and printed it. ssh's own words
// (a banner, a warning) come before.
std::optional<QByteArray> following(const SSHCommand::ProcessResult& result, const char* marker)
{
    if (result.exitStatus != 0)
        return std::nullopt;
    const QByteArray output = result.output.toUtf8();
    const QByteArray line = QByteArray(marker) + '\n';
    const qsizetype at = output.startsWith(line) ? 0 : output.indexOf('\n' + line);
    if (at < 0)
        return std::nullopt;
    return output.mid(at == 0 ? line.size() : at + 1 + line.size());
}

} // namespace

ServerLeasePlace::ServerLeasePlace(BackupDestination destination, bool usesStoredPassphrase)
    : m_destination(std::move(destination))
    , m_usesStoredPassphrase(usesStoredPassphrase)
{
}

QString ServerLeasePlace::key() const
{
    return QStringLiteral("ssh:%1@%2:%3:%4")
        .arg(m_destination.user, m_destination.host.trimmed().toLower(), QString::number(m_destination.port),
            PathValidation::normalizeRemotePath(m_destination.path));
}

QString ServerLeasePlace::where() const
{
    return QStringLiteral("%1 on %2").arg(m_destination.path, m_destination.host);
}

LeasePlace::Entry ServerLeasePlace::create(const QString& name, const QByteArray& content)
{
    // As on a drive: written whole beside it, readable by all, and linked into place, or, without hard links,
    // created where nothing stands (the shell's noclobber) and written at once.
    static const QString script = QStringLiteral(
        "n=$2; t=$n.new-$4; %1"
        "look() { if [ -f \"$n\" ] && [ ! -L \"$n\" ]; then if [ -r \"$n\" ]; then echo MV_FILE; "
        "cat -- \"$n\"; else echo MV_UNREADABLE; seen \"$n\"; fi; else echo MV_OTHER; fi; }; "
        "if [ -e \"$n\" ] || [ -L \"$n\" ]; then look; exit 0; fi; "
        "(set -C; printf \"%b\" \"$3\" > \"$t\") 2>/dev/null || { echo \"$t could not be written.\" >&2; "
        "exit 13; }; chmod 644 -- \"$t\"; "
        "if ln -- \"$t\" \"$n\" 2>/dev/null; then rm -f -- \"$t\"; echo MV_MADE; exit 0; fi; "
        "rm -f -- \"$t\"; "
        "if [ -e \"$n\" ] || [ -L \"$n\" ]; then look; exit 0; fi; "
        "if (set -C; printf \"%b\" \"$3\" > \"$n\") 2>/dev/null; then chmod 644 -- \"$n\"; echo MV_MADE; "
        "exit 0; fi; "
        "if [ -e \"$n\" ] || [ -L \"$n\" ]; then look; exit 0; fi; "
        "echo \"$n could not be written.\" >&2; exit 13")
                                      .arg(seenFunction);
    const SSHCommand::ProcessResult result
        = run(script, { name, escaped(content), QUuid::createUuid().toString(QUuid::Id128) });
    if (const std::optional<QByteArray> after = following(result, "MV_FILE"))
        return { Entry::Kind::file, *after, {} };
    if (const std::optional<QByteArray> after = following(result, "MV_UNREADABLE"))
        return { Entry::Kind::unreadable, *after, {} };
    if (following(result, "MV_OTHER"))
        return { Entry::Kind::other, {}, {} };
    if (following(result, "MV_MADE"))
        return { Entry::Kind::made, {}, {} };
    return Entry::failedWith(result.output.trimmed());
}

LeasePlace::StaleRemovalOutcome ServerLeasePlace::removeStale(
    const QString& name, const QByteArray& seen, const QString& token)
{
    static const QString script = QStringLiteral(
        "n=$2; a=$n.aside-$3; %1"
        "if ! mv -f -- \"$n\" \"$a\" 2>/dev/null; then "
        "if [ -e \"$n\" ] || [ -L \"$n\" ]; then echo MV_REFUSED; else echo MV_DONE; fi; exit 0; fi; "
        "if [ -f \"$a\" ] && [ ! -L \"$a\" ]; then if [ -r \"$a\" ]; then printf \"%b\" \"$4\" | cmp -s - "
        "\"$a\"; "
        "else [ \"$(seen \"$a\")\" = \"$(printf \"%b\" \"$4\")\" ]; fi && { rm -f -- \"$a\"; echo MV_DONE; "
        "exit 0; }; "
        "fi; ln -- \"$a\" \"$n\" 2>/dev/null; rm -f -- \"$a\"; echo MV_KEPT")
                                      .arg(seenFunction);
    const SSHCommand::ProcessResult result = run(script, { name, token, escaped(seen) });
    if (following(result, "MV_DONE"))
        return StaleRemovalOutcome::removed;
    return following(result, "MV_REFUSED") ? StaleRemovalOutcome::refused : StaleRemovalOutcome::kept;
}

bool ServerLeasePlace::replace(const QString& name, const QByteArray& content, const QString& token)
{
    static const QString script
        = QStringLiteral("n=$2; t=$n.new-$3; "
                         "[ -f \"$n\" ] && [ ! -L \"$n\" ] && [ -O \"$n\" ] || exit 0; "
                         "(set -C; printf \"%b\" \"$4\" > \"$t\") 2>/dev/null && chmod 644 -- \"$t\" "
                         "&& mv -f -- \"$t\" \"$n\" && echo MV_DONE");
    return following(run(script, { name, token, escaped(content) }), "MV_DONE").has_value();
}

LeasePlace::RewriteOutcome ServerLeasePlace::rewrite(
    const QString& name, const QString& token, const QByteArray& content)
{
    static const QString script
        = QStringLiteral("n=$2; "
                         "if [ -f \"$n\" ] && [ ! -L \"$n\" ] && grep -qxF -- \"hold=$3\" \"$n\"; then "
                         "printf \"%b\" \"$4\" 1<> \"$n\" && echo MV_DONE; else echo MV_LOST; fi");
    const SSHCommand::ProcessResult result = run(script, { name, token, escaped(content) });
    if (following(result, "MV_DONE"))
        return RewriteOutcome::written;
    return following(result, "MV_LOST") ? RewriteOutcome::lost : RewriteOutcome::failed;
}

LeasePlace::RemovalOutcome ServerLeasePlace::remove(const QString& name, const QString& token)
{
    // The folder keeps its time, where this user owns it: only a folder's owner may set its time.
    static const QString script
        = QStringLiteral("n=$2; "
                         "if [ -f \"$n\" ] && [ ! -L \"$n\" ] && grep -qxF -- \"hold=$3\" \"$n\"; then "
                         "r=; if [ -O . ]; then r=$(mktemp) && touch -r . \"$r\"; fi; rm -f -- \"$n\"; "
                         "if [ -n \"$r\" ]; then touch -r \"$r\" .; rm -f -- \"$r\"; fi; echo MV_DONE; "
                         "else echo MV_LOST; fi");
    const SSHCommand::ProcessResult result = run(script, { name, token });
    if (following(result, "MV_DONE"))
        return RemovalOutcome::removed;
    return following(result, "MV_LOST") ? RemovalOutcome::lost : RemovalOutcome::failed;
}

std::optional<LeasePlace::Owners> ServerLeasePlace::owners(const QString& name)
{
    // Owners are compared by number (busybox's ls cuts names to eight characters), and named in full from
    // the password database, else by number; -k is POSIX test's.
    static const QString script = QStringLiteral(
        "n=$2; [ -e \"$n\" ] || [ -L \"$n\" ] || exit 0; echo MV_OWNERS; "
        "u() { ls -ldn -- \"$1\" | awk '{ print $3 }'; }; "
        "name() { m=$({ getent passwd \"$1\" || awk -F: -v u=\"$1\" '$3 == u' /etc/passwd; } 2>/dev/null "
        "| awk -F: 'NR == 1 { print $1 }'); echo \"${m:-$1}\"; }; "
        "o=$(u \"$n\"); h=$(u .); me=$(id -u); name \"$o\"; name \"$h\"; "
        "if [ -k . ] && [ \"$o\" != \"$me\" ] && [ \"$h\" != \"$me\" ] && [ \"$me\" != 0 ]; then echo kept; "
        "else echo free; fi");
    const std::optional<QByteArray> said = following(run(script, { name }), "MV_OWNERS");
    const QList<QByteArray> lines = said ? said->trimmed().split('\n') : QList<QByteArray>();
    if (lines.size() != 3)
        return std::nullopt;
    return Owners { QString::fromUtf8(lines[0]), QString::fromUtf8(lines[1]), lines[2] == "free" };
}

SSHCommand::ProcessResult ServerLeasePlace::run(const QString& script, const QStringList& arguments)
{
    SSHCommand::ProcessResult result = SSHCommand::runScript(
        m_destination, enterFolder + script, QStringList { m_entered } + arguments, m_usesStoredPassphrase);
    if (result.exitStatus != 0)
        return result;
    QStringList lines = result.output.split(u'\n');
    if (lines.contains(QStringLiteral("MV_ELSEWHERE")))
        return { -1, elsewhereText() };
    const auto here = std::ranges::find_if(
        lines, [](const QString& line) { return line.startsWith(QLatin1String("MV_HERE ")); });
    if (here != lines.end()) {
        if (m_entered.isEmpty())
            m_entered = here->mid(int(qstrlen("MV_HERE ")));
        lines.erase(here);
        result.output = lines.join(u'\n');
    }
    return result;
}

QString ServerLeasePlace::elsewhereText() const
{
    return QStringLiteral("%1 is not the folder this backup's mark was made in any more: it was renamed, or "
                          "another was put in its place. Nothing was written there.")
        .arg(where());
}

} // namespace mv
