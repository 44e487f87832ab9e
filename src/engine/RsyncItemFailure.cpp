#include "engine/RsyncItemFailure.h"

#include "engine/RsyncEscape.h"
#include "model/Format.h"

#include <QRegularExpression>

#include <algorithm>

namespace mv {

namespace {

// ENOSPC and EDQUOT: the destination, or the user's share of it, is full.
constexpr int noSpace = 28;
constexpr int quotaExceeded = 122;

// A path longer than this is shown by its two ends: a summary is read at a glance.
constexpr qsizetype shownPathLength = 160;

const QRegularExpression& itemLine()
{
    // The role, what rsync tried, the quoted name (ended by what follows it), and the system's reason.
    static const QRegularExpression expression(
        QStringLiteral(
            R"re(^rsync: \[(sender|receiver|generator)\] ([^"]*)"(.+?)"(?=:| failed|\)| ->).*: ([^:]+?) \((\d+)\)$)re"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

const QRegularExpression& tooLongLine()
{
    static const QRegularExpression expression(
        QStringLiteral(R"(^filename overflows max-path len by \d+: (.+)$)"));
    return expression;
}

RsyncItemFailure::Item itemOf(QStringView action)
{
    if (action.contains(u"opendir") || action.contains(u"mkdir") || action.contains(u"change_dir"))
        return RsyncItemFailure::Item::folder;
    if (action.contains(u"send_files failed to open") || action.contains(u"write failed on")
        || action.contains(u"mkstemp"))
        return RsyncItemFailure::Item::file;
    return RsyncItemFailure::Item::unknown;
}

QString shown(const QString& path)
{
    if (path.size() <= shownPathLength)
        return path;
    constexpr qsizetype end = 60;
    return path.first(shownPathLength - end - 1) + u'…' + path.last(end);
}

QString lowered(QString reason)
{
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    return reason;
}

QString named(const RsyncItemFailure& failure)
{
    const QString path = u'“' + shown(failure.path) + u'”';
    switch (failure.item) {
    case RsyncItemFailure::Item::folder:
        return QStringLiteral("the folder ") + path;
    case RsyncItemFailure::Item::file:
        return QStringLiteral("the file ") + path;
    case RsyncItemFailure::Item::unknown:
        break;
    }
    return path;
}

QString lead(const RsyncItemFailure& failure, const RsyncOutcome& outcome)
{
    if (failure.destinationFull()) {
        const qint64 files = outcome.filesStored();
        const QString what = named(failure) + QStringLiteral(" could not be written.");
        if (files == 0)
            return QStringLiteral("The destination is full: ") + what;
        return QStringLiteral("The destination filled up after %1 (%2): ")
                   .arg(Format::counted(files, QStringLiteral("file"), QStringLiteral("files")),
                       Format::bytes(outcome.stats.transferredBytes))
            + what;
    }
    switch (failure.side) {
    case RsyncItemFailure::Side::read:
        return QStringLiteral("Marrowvale could not read %1: %2.")
            .arg(named(failure), lowered(failure.reason));
    case RsyncItemFailure::Side::write:
        return QStringLiteral("Marrowvale could not write %1: %2.")
            .arg(named(failure), lowered(failure.reason));
    case RsyncItemFailure::Side::nameTooLong:
        break;
    }
    return QStringLiteral("The path “%1” is too long to copy: a path may be at most 4,096 bytes long.")
        .arg(shown(failure.path));
}

} // namespace

std::optional<RsyncItemFailure> RsyncItemFailure::of(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (const QRegularExpressionMatch match = itemLine().match(trimmed); match.hasMatch()) {
        RsyncItemFailure failure;
        failure.side
            = match.capturedView(1).compare(u"sender", Qt::CaseInsensitive) == 0 ? Side::read : Side::write;
        failure.item = itemOf(match.capturedView(2));
        failure.path = RsyncEscape::decoded(match.capturedView(3));
        failure.reason = match.captured(4);
        failure.code = match.capturedView(5).toInt();
        return failure;
    }
    if (const QRegularExpressionMatch match = tooLongLine().match(trimmed); match.hasMatch())
        return RsyncItemFailure { Side::nameTooLong, Item::unknown,
            RsyncEscape::decoded(match.capturedView(1)), {}, 0 };
    return std::nullopt;
}

bool RsyncItemFailure::destinationFull() const
{
    return side == Side::write && (code == noSpace || code == quotaExceeded);
}

std::optional<QString> RsyncItemFailure::summary(const RsyncOutcome& outcome)
{
    for (const QString& line : outcome.errors) {
        const std::optional<RsyncItemFailure> first = of(line);
        if (!first)
            continue;
        const qint64 more = std::max<qint64>(outcome.itemFailureCount, 1) - 1;
        if (outcome.logLostEssentials)
            return more > 0
                ? lead(*first, outcome) + QStringLiteral(" There are %1 more.").arg(Format::grouped(more))
                : lead(*first, outcome);
        return lead(*first, outcome)
            + (more > 0 ? QStringLiteral(" The log names %1 more.").arg(Format::grouped(more))
                        : QStringLiteral(" The log has the details."));
    }
    return std::nullopt;
}

} // namespace mv
