#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace mv {

// What the writer folders of another computer hold in a partial folder (PartialFolder): temporary files of
// its runs that were cut short, which this computer keeps, as it cannot tell whether that computer's runs
// still write there or will come back.
struct HeldTemporaries {
    QString computerID; // as the folders' names tell it
    QString computerName; // as the folder's own records name it; empty when none does
    QString user; // whose folders they are; empty when unknown
    qint64 bytes = 0; // the space they take

    bool operator==(const HeldTemporaries&) const = default;
};

// What the summary of a run that ran out of space tells besides rsync's lines: what the run's earlier
// attempts stored there, the size of the file that did not fit, the space there was for it, and what other
// computers' cut runs hold in the partial folder.
struct OutOfSpace {
    qint64 earlierFiles = 0;
    qint64 earlierBytes = 0;
    std::optional<qint64> fileSize;
    // Free when the file did not fit, with the space its own unfinished copy took: nothing else the run
    // removes afterwards counts. None when it could not be read.
    std::optional<qint64> freeBytes;
    QString partialFolder; // the target's partial folder, as the person reaches it
    QList<HeldTemporaries> othersTemporaries; // by computer, the most first

    bool operator==(const OutOfSpace&) const = default;
};

} // namespace mv
