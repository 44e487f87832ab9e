/*
 * Turns one of rsync's failure lines into an RsyncItemFailure, and after a run turns the kept
 * failures into the one statement a summary shows. of takes a line RsyncFailureLine has already
 * read, or else rsync's path-overflow line; redacted strips the path and reason before a failure
 * is kept. summary chooses which failure leads, and lead words it by side and operation. A write
 * that ran out of space or quota goes to outOfSpaceText, which uses the run's outcome and the
 * measured space to tell how much was written first.
 */
#include "engine/rsync/RsyncItemFailure.h"

#include "engine/lease/OthersTemporaries.h"
#include "engine/plan/PreflightService.h"
#include "engine/rsync/DestinationFailure.h"
#include "engine/rsync/NotKeptWords.h"
#include "engine/rsync/RsyncEscape.h"
#include "engine/rsync/RsyncOutcome.h"
#include "model/Format.h"
#include "model/Redactor.h"

#include <QRegularExpression>

#include <algorithm>

namespace mv {

namespace {

// A path longer than this is shown by its two ends: a summary is read at a glance.
constexpr qsizetype shownPathLength = 160;

// The path is the rest of the line, with rsync's escapes still in it; of undoes them.
const QRegularExpression& tooLongLine()
{
    static const QRegularExpression expression(
        QStringLiteral(R"(^filename overflows max-path len by \d+: (.+)$)"));
    return expression;
}

// Most operations tell the item's kind. For the rest, such as setting a time or making a link, a
// path ending in "/." is rsync's name for the transfer's top folder: setTime on "/srv/shared/."
// gives folder. Any other path gives unknown.
RsyncItemFailure::Item itemOf(const RsyncFailureLine& line)
{
    using Operation = RsyncFailureLine::Operation;
    switch (line.operation) {
    case Operation::openFolder:
    case Operation::makeFolder:
    case Operation::enterFolder:
    case Operation::deleteFolder:
        return RsyncItemFailure::Item::folder;
    case Operation::openFile:
    case Operation::writeFile:
    case Operation::createFile:
    case Operation::renameFile:
        return RsyncItemFailure::Item::file;
    default:
        return RsyncFailureLine::withoutTopDot(line.path) != line.path ? RsyncItemFailure::Item::folder
                                                                       : RsyncItemFailure::Item::unknown;
    }
}

// A path longer than 160 characters keeps its first 99 and its last 60 with an ellipsis between
// them, 160 characters in all.
QString shown(const QString& path)
{
    if (path.size() <= shownPathLength)
        return path;
    constexpr qsizetype end = 60;
    return path.first(shownPathLength - end - 1) + u'…' + path.last(end);
}

// Only the first character is lowered, so "Permission denied" reads as "permission denied" after a
// colon.
QString lowered(QString reason)
{
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    return reason;
}

// The item's kind goes before the quoted, shortened path. When the kind is unknown, the quoted
// path stands alone.
QString named(const RsyncItemFailure& failure)
{
    const QString path = u'“' + shown(RsyncFailureLine::withoutTopDot(failure.path)) + u'”';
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
    // The count adds the space's earlierFiles to what this run stored. When that is 0, each
    // sentence below tells only what could not be written.
    const qint64 files = space.earlierFiles + outcome.filesStored();
    const QString written = QStringLiteral("%1 (%2)").arg(
        Format::counted(files, QStringLiteral("file"), QStringLiteral("files")),
        Format::bytes(space.earlierBytes + outcome.bytesStored()));
    QString file = named(failure);
    if (space.fileSize)
        file += QStringLiteral(" (%1)").arg(Format::bytes(*space.fileSize));
    // The space free on the disk says nothing of the user's share of it.
    if (failure.quotaExceeded())
        return files == 0
            ? QStringLiteral("Your quota at the destination is used up: %1 could not be written.").arg(file)
            : QStringLiteral("Your quota at the destination was used up after %1: %2 could not be written.")
                  .arg(written, file);
    // With the free space unknown, the sentence says only that space ran out.
    if (!space.freeBytes)
        return files == 0
            ? QStringLiteral("The destination ran out of space: %1 could not be written.").arg(file)
            : QStringLiteral("The destination filled up after %1: %2 could not be written.")
                  .arg(written, file);
    const QString free = Format::bytes(*space.freeBytes);
    // Below the preflight's minimum the destination is called full. The free amount is named, or
    // "nothing left" when it is 0 or less.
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
    // The count picks the verb: with one file it reads "… was written before it.", with more
    // "were".
    if (files > 0)
        text += (files == 1 ? QStringLiteral(" %1 was written before it.")
                            : QStringLiteral(" %1 were written before it."))
                    .arg(written);
    return text;
}

// Out of space or quota comes first, with whatever OthersTemporaries::told adds. After it come
// read failures, then deletions, then attributes, then any other write. Only nameTooLong reaches
// the path-length sentence. Example: read side, folder "/src/private", reason "Permission denied"
// gives "… could not read the folder “/src/private”: permission denied."
QString lead(const RsyncItemFailure& failure, const RsyncOutcome& outcome, const OutOfSpace& space)
{
    if (failure.destinationFull())
        return outOfSpaceText(failure, outcome, space) + OthersTemporaries::told(space);
    switch (failure.side) {
    case RsyncItemFailure::Side::read:
        return QStringLiteral("Marrowvale could not read %1: %2.")
            .arg(named(failure), lowered(failure.reason));
    case RsyncItemFailure::Side::write:
        if (failure.operation == RsyncFailureLine::Operation::deleteItem
            || failure.operation == RsyncFailureLine::Operation::deleteFolder)
            return QStringLiteral("Marrowvale could not delete %1: %2.")
                .arg(named(failure), lowered(failure.reason));
        if (const std::optional<RsyncRefusal::Kind> attribute
            = RsyncFailureLine::attributeSetBy(failure.operation))
            return QStringLiteral("Marrowvale could not set the %1 of %2: %3.")
                .arg(NotKeptWords::attributeName(*attribute), named(failure), lowered(failure.reason));
        return QStringLiteral("Marrowvale could not write %1: %2.")
            .arg(named(failure), lowered(failure.reason));
    case RsyncItemFailure::Side::nameTooLong:
        break;
    }
    return QStringLiteral("The path “%1” is too long to copy: a path may be at most 4,096 bytes long.")
        .arg(shown(failure.path));
}

} // namespace

// When read is set, the side follows atDestination, and refusal is filled only when
// DestinationFailure::of recognises the line. Without read, only the path-overflow line gives a
// failure, with no reason and code 0; any other line gives none.
std::optional<RsyncItemFailure> RsyncItemFailure::of(
    QStringView line, const std::optional<RsyncFailureLine>& read)
{
    if (read) {
        RsyncItemFailure failure;
        failure.side = read->atDestination ? Side::write : Side::read;
        failure.item = itemOf(*read);
        failure.operation = read->operation;
        // A rename names rsync's temporary file first and the item after the arrow.
        failure.path = read->operation == RsyncFailureLine::Operation::renameFile && read->secondPath
            ? *read->secondPath
            : read->path;
        failure.reason = read->reason;
        failure.code = read->code;
        if (const std::optional<DestinationFailure> atDestination = DestinationFailure::of(*read))
            failure.refusal = atDestination->refusal();
        return failure;
    }
    if (const QRegularExpressionMatch match = tooLongLine().match(line.trimmed()); match.hasMatch())
        return RsyncItemFailure { Side::nameTooLong, Item::unknown, RsyncFailureLine::Operation::other,
            RsyncEscape::decoded(match.capturedView(1)), {}, 0, std::nullopt };
    return std::nullopt;
}

RsyncItemFailure RsyncItemFailure::redacted() const
{
    RsyncItemFailure kept = *this;
    kept.path = Redactor::redact(path);
    kept.reason = Redactor::redact(reason);
    return kept;
}

// Only a failure on the write side can fill the destination; the error number decides it through
// failureCauseOfCode. A read failure with the same number never counts.
bool RsyncItemFailure::destinationFull() const
{
    return side == Side::write && isOutOfSpace(failureCauseOfCode(code));
}

bool RsyncItemFailure::quotaExceeded() const
{
    return side == Side::write && failureCauseOfCode(code) == FailureCause::quotaExceeded;
}

// The lead is the first failure that sets no attribute, or the first of all when every one does.
// "More" comes from itemFailureCount, not from the kept list's size: with 25 failures and 20 kept,
// it says 24 more. The max with 1 keeps it at 0 when the count is 0. When the log lost essential
// lines, the text does not send the reader to the log.
std::optional<FailureStatement> RsyncItemFailure::summary(
    const RsyncOutcome& outcome, const OutOfSpace& space)
{
    // An item that did not arrive matters more than a time or mode that could not be set; the findings keep
    // none the destination only refused to set.
    const QList<RsyncItemFailure>& failures = outcome.findings.itemFailures;
    const auto first = std::ranges::find_if(failures,
        [](const RsyncItemFailure& failure) { return !RsyncFailureLine::attributeSetBy(failure.operation); });
    if (failures.isEmpty())
        return std::nullopt;
    const RsyncItemFailure& leading = first != failures.end() ? *first : failures.first();
    FailureStatement said { lead(leading, outcome, space), failureCauseOfCode(leading.code) };
    const qint64 more = std::max<qint64>(outcome.findings.itemFailureCount, 1) - 1;
    if (outcome.logLostEssentials)
        said.text += more > 0 ? QStringLiteral(" There are %1 more.").arg(Format::grouped(more)) : QString();
    else
        said.text += more > 0 ? QStringLiteral(" The log names %1 more.").arg(Format::grouped(more))
                              : QStringLiteral(" The log has the details.");
    return said;
}

} // namespace mv
