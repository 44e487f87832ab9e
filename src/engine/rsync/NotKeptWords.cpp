#include "engine/rsync/NotKeptWords.h"

#include "engine/rsync/RsyncFailureLine.h"
#include "model/Format.h"

#include <algorithm>

namespace mv::NotKeptWords {

namespace {

// How many items a summary names before "and N more".
constexpr qsizetype namedInSummary = 3;

// "a, b and c", or "a, b, c and 4 more" when `count` exceeds the names given.
QString listed(const QStringList& names, qint64 count)
{
    QStringList shown;
    for (const QString& name : names.first(std::min(names.size(), namedInSummary)))
        shown << shownName(name);
    const qint64 more = count - shown.size();
    if (more > 0)
        return shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + Format::grouped(more)
            + QStringLiteral(" more");
    if (shown.size() == 1)
        return shown.first();
    return QStringList(shown.first(shown.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + shown.last();
}

// One sentence about `count` items of one kind; `one` and `many` take the list (or the count) and `done`.
QString sentence(const QStringList& paths, qint64 count, const QString& done, const QString& one,
    const QString& many, const QString& unnamed)
{
    // Past the first 20 refusals of the run only counts are kept: the log names those.
    if (paths.isEmpty())
        return unnamed.arg(Format::grouped(count), done);
    if (count == 1)
        return one.arg(shownName(paths.first()), done);
    return many.arg(Format::grouped(count), done, listed(paths, count));
}

QStringList pathsOf(const QList<RsyncRefusal>& refusals, RsyncRefusal::Kind kind)
{
    QStringList paths;
    for (const RsyncRefusal& refusal : refusals) {
        if (refusal.kind == kind)
            paths << refusal.path;
    }
    return paths;
}

// What the destination did not let be set, in order: "time", "time or permissions", … Only the first
// refusals are kept: when there were more, any of them may have been refused.
QString attributesOf(const QList<RsyncRefusal>& refusals, qint64 count)
{
    using Kind = RsyncRefusal::Kind;
    const qint64 kept = std::ranges::count_if(refusals, &RsyncRefusal::isAttribute);
    QStringList named;
    for (const Kind kind : { Kind::time, Kind::permissions, Kind::owner, Kind::group }) {
        if (kept < count
            || std::ranges::any_of(refusals, [&](const RsyncRefusal& r) { return r.kind == kind; }))
            named << attributeName(kind);
    }
    if (named.size() == 1)
        return named.first();
    return QStringList(named.first(named.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" or ")
        + named.last();
}

// The folder the run copies into, which rsync names ".", in words; any other item by its path.
QString itemShown(const QString& path)
{
    return path == u'.' ? QStringLiteral("the destination folder") : RsyncFailureLine::withoutTopDot(path);
}

// A time, mode, owner or group the destination kept as it was, for the items it holds.
QString unsetText(const RsyncFindings& found)
{
    const qint64 count = found.refusedAttributeCount;
    QStringList paths;
    for (const RsyncRefusal& refusal : found.refusals) {
        if (refusal.isAttribute() && !paths.contains(itemShown(refusal.path)))
            paths << itemShown(refusal.path);
    }
    const QString lead = QStringLiteral("The destination did not let Marrowvale set the %1 of ")
                             .arg(attributesOf(found.refusals, count));
    if (paths.isEmpty())
        return lead + QStringLiteral("%1 items; the log names them.").arg(Format::grouped(count));
    if (count == 1)
        return lead + shownName(paths.first()) + u'.';
    return lead + QStringLiteral("%1 items: %2.").arg(Format::grouped(count), listed(paths, count));
}

} // namespace

QString attributeName(RsyncRefusal::Kind kind)
{
    switch (kind) {
    case RsyncRefusal::Kind::time:
        return QStringLiteral("time");
    case RsyncRefusal::Kind::permissions:
        return QStringLiteral("permissions");
    case RsyncRefusal::Kind::owner:
        return QStringLiteral("owner");
    case RsyncRefusal::Kind::group:
        return QStringLiteral("group");
    case RsyncRefusal::Kind::name:
    case RsyncRefusal::Kind::link:
        break;
    }
    return {};
}

QString shownName(const QString& path)
{
    if (path.isEmpty() || (!path.front().isSpace() && !path.back().isSpace()))
        return path;
    return u'“' + path + u'”';
}

QString collision(const NameCollision& collision, const QString& done)
{
    return QStringLiteral("%1 and %2 differ only in case; the drive keeps one name for both: %2 was not %3.")
        .arg(shownName(collision.kept), shownName(collision.leftOut), done);
}

std::optional<QString> collisions(const QList<NameCollision>& collisions)
{
    if (collisions.isEmpty())
        return std::nullopt;
    QString text = collision(collisions.first());
    if (collisions.size() > 1)
        text += QStringLiteral(" %1 left out for the same reason; the log names each.")
                    .arg(collisions.size() == 2
                            ? QStringLiteral("1 more name was")
                            : Format::grouped(collisions.size() - 1) + QStringLiteral(" more names were"));
    return text;
}

std::optional<QString> refusals(const RsyncFindings& found, const QString& done)
{
    const qint64 links = found.refusedLinkCount;
    const qint64 names = found.refusalCount - links - found.refusedAttributeCount;
    QStringList sentences;
    if (names > 0)
        sentences << sentence(pathsOf(found.refusals, RsyncRefusal::Kind::name), names, done,
            QStringLiteral("The drive refuses the name %1, so it was not %2."),
            QStringLiteral("The drive refuses %1 names, so these were not %2: %3."),
            QStringLiteral("The drive refuses %1 names, so these were not %2; the log names them."));
    if (links > 0)
        sentences << sentence(pathsOf(found.refusals, RsyncRefusal::Kind::link), links, done,
            QStringLiteral("The drive cannot hold symbolic links, so %1 was not %2."),
            QStringLiteral("The drive cannot hold symbolic links, so %1 were not %2: %3."),
            QStringLiteral("The drive cannot hold symbolic links, so %1 were not %2; the log names them."));
    if (found.refusedAttributeCount > 0)
        sentences << unsetText(found);
    if (sentences.isEmpty())
        return std::nullopt;
    return sentences.join(u' ');
}

} // namespace mv::NotKeptWords
