/*
 * Reads one of rsync's lines about an item it could not handle into an RsyncFailureLine. read
 * tries the unquoted deletion shape first, then the general shape. The words between the role and
 * the first quote are looked up in a fixed table to name the operation, and rsync's escapes are
 * undone in the paths. When the line names no role, the side that printed it is taken from whether
 * its operation happens only where rsync writes. A line of neither shape gives none.
 */
#include "engine/rsync/RsyncFailureLine.h"

#include "engine/rsync/RsyncEscape.h"

#include <QRegularExpression>

#include <array>

namespace mv {

namespace {

using Operation = RsyncFailureLine::Operation;

struct OperationWords {
    QStringView words; // what follows rsync's role and precedes the first quoted path
    Operation operation;
};

// The lookup is word for word, so each spelling rsync uses needs its own entry: "mkdir" with and
// without the generator's prefix, and both "change_dir" and "change_dir#3". Any other words give
// Operation::other.
constexpr std::array<OperationWords, 15> operations { {
    { u"mkstemp", Operation::createFile },
    { u"rename", Operation::renameFile },
    { u"write failed on", Operation::writeFile },
    { u"recv_generator: mkdir", Operation::makeFolder },
    { u"mkdir", Operation::makeFolder },
    { u"symlink", Operation::makeLink },
    { u"recv_generator: failed to stat", Operation::lookUp },
    { u"failed to set times on", Operation::setTime },
    { u"failed to set permissions on", Operation::setPermissions },
    { u"chown", Operation::setOwner },
    { u"chgrp", Operation::setGroup },
    { u"send_files failed to open", Operation::openFile },
    { u"opendir", Operation::openFolder },
    { u"change_dir", Operation::enterFolder },
    { u"change_dir#3", Operation::enterFolder },
} };

// "rsync: ", the role rsync 3.2 and later name, what rsync tried, the quoted path (in parentheses after
// some words, as "readlink_stat("/src/a")"), a link's target or a rename's new name, and the system's
// reason with its number.
const QRegularExpression& shape()
{
    // Captures: 1 the role, 2 the words before the first quote, 3 the first path (lazy, so the
    // next quote ends it), 4 the path after " -> ", 5 the reason, 6 the error number. The optional
    // ")" takes the parenthesis closing a call such as readlink_stat("…"); its "(" stays at the
    // end of capture 2.
    static const QRegularExpression expression(
        QStringLiteral(
            R"re(^rsync: (?:\[(sender|receiver|generator)\] )?([^"]*)"(.*?)"\)?(?: -> "(.*?)")?(?: failed)?: (.+?) \((\d+)\)$)re"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// rsync names an item whose deletion failed without quotes, as the system call's argument:
// "delete_file: unlink(old/a.txt) failed: Permission denied (13)".
const QRegularExpression& deletionShape()
{
    static const QRegularExpression expression(
        QStringLiteral(
            R"re(^rsync: (?:\[(sender|receiver|generator)\] )?delete_file: (unlink|rmdir)\((.*)\) failed: (.+?) \((\d+)\)$)re"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// A deletion is always at the destination: rmdir names a folder, unlink a file or a link. The path
// capture is greedy, so a name that holds ")" still runs up to the ") failed: " that lets the rest
// of the line match.
std::optional<RsyncFailureLine> deletion(QStringView line)
{
    const QRegularExpressionMatch match = deletionShape().match(line);
    if (!match.hasMatch())
        return std::nullopt;
    RsyncFailureLine read;
    read.operation = match.capturedView(2) == u"rmdir" ? Operation::deleteFolder : Operation::deleteItem;
    read.atDestination = true;
    read.path = RsyncEscape::decoded(match.capturedView(3));
    read.reason = match.captured(4);
    read.code = match.capturedView(5).toInt();
    return read;
}

Operation operationOf(QStringView action)
{
    for (const OperationWords& known : operations) {
        if (action == known.words)
            return known.operation;
    }
    return Operation::other;
}

} // namespace

bool RsyncFailureLine::writes() const
{
    switch (operation) {
    case Operation::createFile:
    case Operation::renameFile:
    case Operation::writeFile:
    case Operation::makeFolder:
    case Operation::makeLink:
    case Operation::lookUp:
    case Operation::setTime:
    case Operation::setPermissions:
    case Operation::setOwner:
    case Operation::setGroup:
    case Operation::deleteItem:
    case Operation::deleteFolder:
        return true;
    case Operation::openFile:
    case Operation::openFolder:
    case Operation::enterFolder:
    case Operation::other:
        break;
    }
    return false;
}

std::optional<RsyncRefusal::Kind> RsyncFailureLine::attributeSetBy(Operation operation)
{
    switch (operation) {
    case Operation::setTime:
        return RsyncRefusal::Kind::time;
    case Operation::setPermissions:
        return RsyncRefusal::Kind::permissions;
    case Operation::setOwner:
        return RsyncRefusal::Kind::owner;
    case Operation::setGroup:
        return RsyncRefusal::Kind::group;
    default:
        return std::nullopt;
    }
}

// Only a trailing "/." is taken off: "/srv/shared/." becomes "/srv/shared"; a bare "." stays as it
// is.
QString RsyncFailureLine::withoutTopDot(QString path)
{
    if (path.endsWith(QStringLiteral("/.")))
        path.chop(2);
    return path;
}

std::optional<RsyncFailureLine> RsyncFailureLine::read(QStringView line)
{
    // The deletion shape comes first: a deleted name that holds a quote could otherwise fit the
    // general shape and be read as some other operation.
    if (std::optional<RsyncFailureLine> deleted = deletion(line.trimmed()))
        return deleted;
    const QRegularExpressionMatch match = shape().match(line.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    RsyncFailureLine read;
    QStringView action = match.capturedView(2).trimmed();
    // A call written as words("path") leaves its "(" at the end of the action, so it is dropped
    // before the table lookup.
    if (action.endsWith(u'('))
        action.chop(1);
    read.operation = operationOf(action);
    const QStringView role = match.capturedView(1);
    // A line without a role came from the side that writes when it names what only that side does.
    read.atDestination = role.isEmpty() ? read.writes() : role.compare(u"sender", Qt::CaseInsensitive) != 0;
    read.path = RsyncEscape::decoded(match.capturedView(3));
    if (match.hasCaptured(4))
        read.secondPath = RsyncEscape::decoded(match.capturedView(4));
    read.reason = match.captured(5);
    read.code = match.capturedView(6).toInt();
    return read;
}

} // namespace mv
