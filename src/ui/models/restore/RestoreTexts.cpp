/*
 * Builds the restore section's user-facing strings from plain values: counts, paths, destination
 * kinds, replaced items and run phases. Format supplies the counts, dates and byte sizes, and
 * VersionedStore supplies a snapshot's date from its path. Text taken from outside, such as a
 * link's target, is bounded and freed of line-breaking characters before it is shown.
 */
#include "ui/models/restore/RestoreTexts.h"

#include "engine/versions/VersionedStore.h"
#include "model/Format.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace mv {

namespace RestoreTexts {

QString selectionSummary(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("Nothing selected");
    return Format::counted(count, QStringLiteral("item"), QStringLiteral("items"))
        + QStringLiteral(" selected");
}

QString snapshotLabel(const QString& path, bool nameMayBeExchanged)
{
    const std::optional<QDateTime> date = VersionedStore::snapshotDate(path);
    // Without a date in the name, cleanPath drops a trailing slash, so fileName gives the folder's
    // own name rather than nothing: "/b/snap/" becomes "snap".
    const QString label = date ? Format::mediumDateTime(*date) : QFileInfo(QDir::cleanPath(path)).fileName();
    return nameMayBeExchanged ? label + QStringLiteral(" (by name only)") : label;
}

QString locationExplanation(RestoreLocation location, const std::optional<QString>& sourcePath)
{
    if (location == RestoreLocation::custom)
        return QStringLiteral(
            "Files are written under the chosen folder, keeping the folder structure from the backup.");
    return QStringLiteral("Files return to ")
        + sourcePath.value_or(QStringLiteral("the original source folder"))
        + QStringLiteral(". Existing files are listed before anything is replaced.");
}

std::optional<QString> sectionLine(const std::optional<BackupDestination>& destination, bool versioned)
{
    if (!destination)
        return std::nullopt;
    const QString noSurprise = QStringLiteral(" Nothing is overwritten silently.");
    // Drive and SSH return their reasons here; local and network fall through to the copy-back
    // line.
    switch (destination->kind) {
    case DestinationKind::googleDrive:
        return QStringLiteral("Files backed up to Google Drive cannot be restored here yet.");
    case DestinationKind::ssh:
        return QStringLiteral("Backups on an SSH server cannot be browsed here.");
    case DestinationKind::local:
    case DestinationKind::network:
        break;
    }
    // The two lines differ only in "a snapshot on", and both end with the same promise.
    if (versioned)
        return QStringLiteral("Copy files back from a snapshot on ") + destination->name + u'.' + noSurprise;
    return QStringLiteral("Copy files back from ") + destination->name + u'.' + noSurprise;
}

QString conflictCount(qsizetype count)
{
    return Format::counted(count, QStringLiteral("change"), QStringLiteral("changes"))
        + QStringLiteral(" found at the restore location");
}

namespace {

// Where a link points, as one line of a readable length: its maker chose the text.
QString shownTarget(const QString& target)
{
    constexpr qsizetype longest = 160;
    // A target over 160 characters keeps its first 100 and last 59 characters around an ellipsis,
    // 160 in all. Example: a 300-character target shows characters 0–99, "…", then 241–299.
    QString shown = target.size() <= longest ? target : target.first(100) + u'…' + target.last(59);
    // Control characters and line or paragraph separators become the replacement character, so a
    // target cannot split the note across lines.
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

} // namespace

std::optional<QString> replacedItemNote(const ReplacedItem& item)
{
    // An owner names another user in possessive form; without one, the item is this user's and
    // reads "your".
    const QString whose = item.owner ? *item.owner + QStringLiteral("'s") : QStringLiteral("your");
    switch (item.kind) {
    case StandingItem::Kind::link:
        // A link whose target is unknown is still noted, just without "to".
        if (item.linkTarget.isEmpty())
            return QStringLiteral("Would become %1 link").arg(whose);
        return QStringLiteral("Would become %1 link to %2").arg(whose, shownTarget(item.linkTarget));
    case StandingItem::Kind::other:
        return QStringLiteral("Would become %1 special file").arg(whose);
    case StandingItem::Kind::file:
        // This user's own file or folder is the plain case and gets no note; another owner's does.
        return item.owner ? std::optional(QStringLiteral("Would become %1 file").arg(whose)) : std::nullopt;
    case StandingItem::Kind::folder:
        return item.owner ? std::optional(QStringLiteral("Would become %1 folder").arg(whose)) : std::nullopt;
    }
    // Reached only for a value outside the listed kinds.
    return std::nullopt;
}

QString modeNote(bool versioned, bool namesMayBeExchanged)
{
    // The warning about exchanged names applies only to a versioned destination. For any other
    // mode, the flag is ignored and the plain note for that mode is shown.
    if (versioned && namesMayBeExchanged)
        return QStringLiteral(
            "These snapshots are in a folder where others may rename what you keep, so they are no longer "
            "pruned, and two of them may have exchanged names: a snapshot's date comes from its name alone. "
            "Look at its files before you restore them.");
    return versioned
        ? QStringLiteral("Snapshots are read only. Choose the date you want to go back to.")
        : QStringLiteral("Only the current state is stored for this mode. Incremental and mirror "
                         "backups do not keep earlier versions.");
}

QString modeNoteSymbol(bool versioned)
{
    return versioned ? QStringLiteral("clock.arrow.circlepath") : QStringLiteral("info.circle");
}

QString size(qint64 bytes)
{
    // Negative counts are shown as 0 bytes.
    return Format::bytes(std::max<qint64>(bytes, 0));
}

} // namespace RestoreTexts

bool restoreOffersCancel(RunPhase phase)
{
    // Only preparing and running offer Cancel; every other phase shows Done.
    return phase == RunPhase::preparing || phase == RunPhase::running;
}

QString restoreItemCounter(qint64 itemIndex, qint64 itemCount)
{
    // A restore being planned has not counted its items yet; a plan always holds one.
    if (itemCount <= 0)
        return {};
    // The index is zero-based, hence +1, and min keeps it within the count. Example: index 3 of 3
    // would read "Item 4 of 3" and instead shows "Item 3 of 3".
    return QStringLiteral("Item ") + QString::number(std::min(itemIndex + 1, itemCount))
        + QStringLiteral(" of ") + QString::number(itemCount);
}

QString restoreHeadline(const std::optional<QString>& message)
{
    // Without a message, the headline falls back to "Restoring".
    return message.value_or(QStringLiteral("Restoring"));
}

} // namespace mv
