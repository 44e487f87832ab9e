/*
 * Recognises rsync's error lines that name one item, and turns the first of a failed run into a
 * sentence for the person. of() matches a line against two patterns and fills the side, the item
 * kind, the decoded path, the reason and the error number. summary() walks the run's error lines
 * in order, takes the first that of() reads and hands it to lead(). lead() picks the out-of-space
 * wording, or a read, write or too-long sentence. The remaining helpers only shape text: they
 * shorten long paths, fix the case of a reason's first letter and name the item as a folder or a
 * file.
 */
#include "engine/RsyncItemFailure.h"

#include "engine/PreflightService.h"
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

// Capture 1 is the role, 2 the words before the opening quote, 3 the name, 4 the reason and 5 the
// error number. The name is matched lazily and stops only before a colon, " failed", ")" or " ->",
// so a name holding quotes still comes whole. For `rsync: [sender] opendir "/src/locked" failed:
// Permission denied (13)` the captures are sender, "opendir ", /src/locked, Permission denied and
// 13.
const QRegularExpression& itemLine()
{
    // The role, what rsync tried, the quoted name (ended by what follows it), and the system's reason.
    static const QRegularExpression expression(
        QStringLiteral(
            R"re(^rsync: \[(sender|receiver|generator)\] ([^"]*)"(.+?)"(?=:| failed|\)| ->).*: ([^:]+?) \((\d+)\)$)re"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// The line gives no reason or error number; capture 1 is the whole rest of the line after the
// count.
const QRegularExpression& tooLongLine()
{
    static const QRegularExpression expression(
        QStringLiteral(R"(^filename overflows max-path len by \d+: (.+)$)"));
    return expression;
}

// The kind is judged by words in what rsync tried, with folder words tested first. Any other
// action, such as setting a time, leaves the kind unknown, so the item is named by its path alone.
RsyncItemFailure::Item itemOf(QStringView action)
{
    if (action.contains(u"opendir") || action.contains(u"mkdir") || action.contains(u"change_dir"))
        return RsyncItemFailure::Item::folder;
    if (action.contains(u"send_files failed to open") || action.contains(u"write failed on")
        || action.contains(u"mkstemp"))
        return RsyncItemFailure::Item::file;
    return RsyncItemFailure::Item::unknown;
}

// Keeps the first 99 characters, an ellipsis and the last 60, so a shortened path is exactly 160
// characters: a 300-character path loses 141 from its middle.
QString shown(const QString& path)
{
    if (path.size() <= shownPathLength)
        return path;
    constexpr qsizetype end = 60;
    return path.first(shownPathLength - end - 1) + u'…' + path.last(end);
}

// The reason follows a colon mid-sentence, so "Permission denied" becomes "permission denied"; an
// empty reason stays empty.
QString lowered(QString reason)
{
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    return reason;
}

// An unknown kind gives the quoted path with no word before it.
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

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// What fills a destination is the file that did not fit: it is named with its size and the space there is.
QString outOfSpaceText(const RsyncItemFailure& failure, const RsyncOutcome& outcome, const OutOfSpace& space)
{
    // The files and bytes cover the whole run: what earlier attempts stored plus what this one
    // stored.
    const qint64 files = space.earlierFiles + outcome.filesStored();
    const QString written = QStringLiteral("%1 (%2)").arg(
        Format::counted(files, QStringLiteral("file"), QStringLiteral("files")),
        Format::bytes(space.earlierBytes + outcome.bytesStored()));
    QString file = named(failure);
    if (space.fileSize)
        file += QStringLiteral(" (%1)").arg(Format::bytes(*space.fileSize));
    // Without a free-space figure the text cannot say how much room is left; files == 0 picks the
    // wording for a run that wrote nothing.
    if (!space.freeBytes)
        return files == 0
            ? QStringLiteral("The destination ran out of space: %1 could not be written.").arg(file)
            : QStringLiteral("The destination filled up after %1: %2 could not be written.")
                  .arg(written, file);
    const QString free = Format::bytes(*space.freeBytes);
    // Less free space than any run needs to start counts as full; exactly 0 free reads "with
    // nothing left".
    if (*space.freeBytes < PreflightService::minimumFreeBytes) {
        const QString left = *space.freeBytes > 0 ? QStringLiteral("with %1 left").arg(free)
                                                  : QStringLiteral("with nothing left");
        return files == 0
            ? QStringLiteral("The destination is full: %1 could not be written %2.").arg(file, left)
            : QStringLiteral("The destination filled up after %1: %2 could not be written %3.")
                  .arg(written, file, left);
    }
    // Room is left, only not for this file.
    QString text = space.fileSize
        ? QStringLiteral("%1 does not fit at the destination: %2 is free there.").arg(capitalised(file), free)
        : QStringLiteral("%1 could not be written: the destination ran out of space with %2 free.")
              .arg(capitalised(file), free);
    // Only when something was written before the file does the closing sentence appear; one file
    // takes "was", more take "were".
    if (files > 0)
        text += (files == 1 ? QStringLiteral(" %1 was written before it.")
                            : QStringLiteral(" %1 were written before it."))
                    .arg(written);
    return text;
}

QString lead(const RsyncItemFailure& failure, const RsyncOutcome& outcome, const OutOfSpace& space)
{
    // Running out of space takes precedence over the side, and destinationFull() holds only for
    // write failures.
    if (failure.destinationFull())
        return outOfSpaceText(failure, outcome, space);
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
    // Reached only for nameTooLong, whose path came from the overflow line and which carries no
    // reason.
    return QStringLiteral("The path “%1” is too long to copy: a path may be at most 4,096 bytes long.")
        .arg(shown(failure.path));
}

} // namespace

std::optional<RsyncItemFailure> RsyncItemFailure::of(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    // The item pattern is tried first; a line matching neither pattern gives none.
    if (const QRegularExpressionMatch match = itemLine().match(trimmed); match.hasMatch()) {
        RsyncItemFailure failure;
        // Only the sender reads; the receiver and the generator both count as writing.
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

std::optional<QString> RsyncItemFailure::summary(const RsyncOutcome& outcome, const OutOfSpace& space)
{
    // Lines that name no item are passed over; the first that does leads the summary, and the rest
    // are only counted.
    for (const QString& line : outcome.findings.errors) {
        const std::optional<RsyncItemFailure> first = of(line);
        if (!first)
            continue;
        // itemFailureCount includes the first line, and clamping it to at least 1 keeps a count of
        // 0 from giving -1 more: 5 gives 4 more, while 0 or 1 gives none.
        const qint64 more = std::max<qint64>(outcome.findings.itemFailureCount, 1) - 1;
        // A log that dropped essential lines cannot be pointed to, so the text only says how many
        // more there are.
        if (outcome.logLostEssentials)
            return more > 0 ? lead(*first, outcome, space)
                    + QStringLiteral(" There are %1 more.").arg(Format::grouped(more))
                            : lead(*first, outcome, space);
        return lead(*first, outcome, space)
            + (more > 0 ? QStringLiteral(" The log names %1 more.").arg(Format::grouped(more))
                        : QStringLiteral(" The log has the details."));
    }
    // No error line names an item, so failureOf falls back to the leading error line.
    return std::nullopt;
}

} // namespace mv
