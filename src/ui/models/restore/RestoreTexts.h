#pragma once

#include "engine/restore/ReplacedItem.h"
#include "model/BackupDestination.h"
#include "model/Enumerations.h"
#include "ui/models/restore/RestoreLocation.h"

#include <QString>

#include <optional>

namespace mv {

// The words of the restore section that are derived from its state.
namespace RestoreTexts {

// "Nothing selected", "1 item selected", "12 items selected".
QString selectionSummary(qsizetype count);
// A snapshot folder named by the date in its name, else by the folder's own name; said to be known by its
// name where others may have exchanged the snapshots' names (`nameMayBeExchanged`).
QString snapshotLabel(const QString& path, bool nameMayBeExchanged = false);
// What the chosen location means; `sourcePath` is the chosen job's source folder, none without a job.
QString locationExplanation(RestoreLocation location, const std::optional<QString>& sourcePath);
// "3 changes found at the restore location".
QString conflictCount(qsizetype count);
// What a file at the restore location would become, said under its name, when it is not simply the backup's
// file of this user's: "Would become your link to /home/ana/.bashrc", "Would become marrowvale-other's link
// to /etc/shadow", "Would become marrowvale-other's file". None for a file or folder of this user's.
std::optional<QString> replacedItemNote(const ReplacedItem& item);
// The note under the pickers, for a versioned destination or any other; for snapshots whose names others may
// have exchanged, what that means for the one chosen.
QString modeNote(bool versioned, bool namesMayBeExchanged = false);
QString modeNoteSymbol(bool versioned);
// A byte count of a listed file.
QString size(qint64 bytes);
// What the dashboard's line says of the backup in view: where files are copied back from, or why not
// here. None while no destination is chosen: the line then speaks of any backup.
std::optional<QString> sectionLine(const std::optional<BackupDestination>& destination, bool versioned);

} // namespace RestoreTexts

// Whether the restore card offers "Cancel" (else "Done"): only while the copy is being prepared or runs. Its
// look by phase is the one every run has (RunPresentation).
bool restoreOffersCancel(RunPhase phase);

// "Item 2 of 3"; the first number never exceeds the second. Nothing while the items are not counted yet.
QString restoreItemCounter(qint64 itemIndex, qint64 itemCount);
// The card's headline: the restore's message, or "Restoring".
QString restoreHeadline(const std::optional<QString>& message);

} // namespace mv
