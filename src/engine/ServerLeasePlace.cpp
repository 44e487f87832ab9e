/*
 * Keeps lease files in a folder on an ssh server by running short shell scripts there, with the
 * folder as $1 and each call's values after it. Every script prints a marker line on success, and
 * `following` counts a marker only when the script exited with status 0 and the marker stands on a
 * line of its own, after anything ssh printed first. File contents travel as a printf "%b"
 * argument prepared by `escaped`. The `hold` token names the temporary files and, for rewriting
 * and removing, must appear as a whole "hold=" line in the file, so only the holder's own lease is
 * touched.
 */
#include "engine/ServerLeasePlace.h"

#include "model/PathValidation.h"

#include <QUuid>

namespace mv {

namespace {

// What printf "%b" turns back into `content`.
QString escaped(const QByteArray& content)
{
    // Backslashes are doubled before line feeds are turned into "\n"; in the other order the
    // backslash of each "\n" would be doubled too.
    return QString::fromUtf8(content)
        .replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\n', QStringLiteral("\\n"));
}

// What the script printed after the line `marker`, when it ended well and printed it. ssh's own words
// (a banner, a warning) come before.
std::optional<QByteArray> following(const SSHCommand::ProcessResult& result, const char* marker)
{
    // A marker printed by a script that then exited non-zero is ignored.
    if (result.exitStatus != 0)
        return std::nullopt;
    const QByteArray output = result.output.toUtf8();
    const QByteArray line = QByteArray(marker) + '\n';
    // For output "banner\nMV_MADE\n", `at` is 6 and the text returned starts at 6 + 1 + 8 = 15, so
    // it is empty.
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
    // The host is trimmed and lowercased and the path normalised, so two spellings of one place
    // share a key; user and port are used as given.
    return QStringLiteral("ssh:%1@%2:%3:%4")
        .arg(m_destination.user, m_destination.host.trimmed().toLower(), QString::number(m_destination.port),
            PathValidation::normalizeRemotePath(m_destination.path));
}

QString ServerLeasePlace::where() const
{
    return QStringLiteral("%1 on %2").arg(m_destination.path, m_destination.host);
}

LeasePlace::Standing ServerLeasePlace::create(const QString& name, const QByteArray& content)
{
    // As on a drive: written whole beside it and linked into place, or, without hard links, created where
    // nothing stands (the shell's noclobber) and written at once.
    static const QString script = QStringLiteral(
        "cd -- \"$1\" || exit 12; n=$2; t=$n.new-$4; "
        "look() { if [ -f \"$n\" ] && [ ! -L \"$n\" ]; then echo MV_FILE; cat -- \"$n\"; "
        "else echo MV_OTHER; fi; }; "
        "if [ -e \"$n\" ] || [ -L \"$n\" ]; then look; exit 0; fi; "
        "(set -C; printf \"%b\" \"$3\" > \"$t\") 2>/dev/null || { echo \"$t could not be written.\" >&2; "
        "exit 13; }; "
        "if ln -- \"$t\" \"$n\" 2>/dev/null; then rm -f -- \"$t\"; echo MV_MADE; exit 0; fi; "
        "rm -f -- \"$t\"; "
        "if [ -e \"$n\" ] || [ -L \"$n\" ]; then look; exit 0; fi; "
        "if (set -C; printf \"%b\" \"$3\" > \"$n\") 2>/dev/null; then echo MV_MADE; exit 0; fi; "
        "if [ -e \"$n\" ] || [ -L \"$n\" ]; then look; exit 0; fi; "
        "echo \"$n could not be written.\" >&2; exit 13");
    // A fresh UUID names the temporary file, so two writers never share one; the file appears
    // under `name` only through a hard link, once whole, and when linking fails the script writes
    // with noclobber instead, checking between steps whether something now stands there.
    const SSHCommand::ProcessResult result
        = run(script, { name, escaped(content), QUuid::createUuid().toString(QUuid::Id128) });
    // MV_FILE comes with the file's contents after it; MV_OTHER means something that is no plain
    // file, or is a link, stands at the name.
    if (const std::optional<QByteArray> after = following(result, "MV_FILE"))
        return { Standing::Kind::file, *after, {} };
    if (following(result, "MV_OTHER"))
        return { Standing::Kind::other, {}, {} };
    if (following(result, "MV_MADE"))
        return { Standing::Kind::made, {}, {} };
    // Exit 12 means the folder could not be entered and 13 that nothing could be written; either
    // way the trimmed output becomes the reason.
    return Standing::failedWith(result.output.trimmed());
}

bool ServerLeasePlace::setAside(const QString& name, const QByteArray& seen, const QString& hold)
{
    static const QString script = QStringLiteral(
        "cd -- \"$1\" || exit 12; n=$2; a=$n.aside-$3; "
        "mv -f -- \"$n\" \"$a\" 2>/dev/null || { echo MV_DONE; exit 0; }; "
        "if [ -f \"$a\" ] && [ ! -L \"$a\" ] && printf \"%b\" \"$4\" | cmp -s - \"$a\"; then "
        "rm -f -- \"$a\"; echo MV_DONE; exit 0; fi; "
        "ln -- \"$a\" \"$n\" 2>/dev/null; rm -f -- \"$a\"; echo MV_KEPT");
    // The lease is moved aside and removed only when it still holds exactly `seen`; otherwise it
    // is linked back and MV_KEPT makes this false. Nothing at the name counts as done.
    return following(run(script, { name, hold, escaped(seen) }), "MV_DONE").has_value();
}

bool ServerLeasePlace::replace(const QString& name, const QByteArray& content, const QString& hold)
{
    static const QString script
        = QStringLiteral("cd -- \"$1\" || exit 12; n=$2; t=$n.new-$3; "
                         "(set -C; printf \"%b\" \"$4\" > \"$t\") 2>/dev/null && mv -f -- \"$t\" \"$n\" "
                         "&& echo MV_DONE");
    // Written beside the lease with noclobber, then moved over it, so the name always holds a
    // whole file.
    return following(run(script, { name, hold, escaped(content) }), "MV_DONE").has_value();
}

LeasePlace::Rewritten ServerLeasePlace::rewrite(
    const QString& name, const QString& hold, const QByteArray& content)
{
    static const QString script
        = QStringLiteral("cd -- \"$1\" || exit 12; n=$2; "
                         "if [ -f \"$n\" ] && [ ! -L \"$n\" ] && grep -qxF -- \"hold=$3\" \"$n\"; then "
                         "printf \"%b\" \"$4\" 1<> \"$n\" && echo MV_DONE; else echo MV_LOST; fi");
    const SSHCommand::ProcessResult result = run(script, { name, hold, escaped(content) });
    if (following(result, "MV_DONE"))
        return Rewritten::written;
    // MV_LOST means the file is gone, is not a plain file, or no longer holds this `hold`;
    // anything else is a failure.
    return following(result, "MV_LOST") ? Rewritten::lost : Rewritten::failed;
}

LeasePlace::Removal ServerLeasePlace::remove(const QString& name, const QString& hold)
{
    static const QString script
        = QStringLiteral("cd -- \"$1\" || exit 12; n=$2; "
                         "if [ -f \"$n\" ] && [ ! -L \"$n\" ] && grep -qxF -- \"hold=$3\" \"$n\"; then "
                         "r=$(mktemp) && touch -r . \"$r\"; rm -f -- \"$n\"; "
                         "[ -n \"$r\" ] && touch -r \"$r\" .; rm -f -- \"$r\"; echo MV_DONE; "
                         "else echo MV_LOST; fi");
    const SSHCommand::ProcessResult result = run(script, { name, hold });
    if (following(result, "MV_DONE"))
        return Removal::removed;
    return following(result, "MV_LOST") ? Removal::lost : Removal::failed;
}

SSHCommand::ProcessResult ServerLeasePlace::run(const QString& script, const QStringList& arguments) const
{
    return SSHCommand::runScript(m_destination, script, arguments, m_usesStoredPassphrase);
}

} // namespace mv
