#pragma once

#include "drive/GoogleDrivePlan.h"
#include "drive/RemoteIndex.h"
#include "platform/DescribedError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace mv::GoogleDriveEngine {

// A source path that Drive holds as an item of the other kind, and not as one of the source's kind beside
// it: backing the path up would put a second item of that name into its Drive folder.
struct KindClash {
    QString path;
    bool driveHoldsFolder = false; // else Drive holds a file where the source has a folder

    // "Google Drive holds a folder at <path> where the source now has a file." (or the reverse)
    QString description() const;
};

// The plan's files that Drive holds as folders and its directories that Drive holds as files, in path order.
std::vector<KindClash> kindClashes(const GoogleDrivePlan& plan, const RemoteIndex& index);

// The paths of the clashes, in their order.
QStringList pathsOf(const std::vector<KindClash>& clashes);

// The plan without the files and directories at or below any of `paths`.
GoogleDrivePlan planWithout(const GoogleDrivePlan& plan, const QStringList& paths);

// How a run that may not remove anything ends when it found clashes: it names the first and how to settle
// it, and counts the others, which the log names.
class KindClashError : public DescribedError {
public:
    explicit KindClashError(const std::vector<KindClash>& clashes);

    QString description() const override { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

} // namespace mv::GoogleDriveEngine
