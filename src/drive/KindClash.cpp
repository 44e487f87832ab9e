/*
 * Finds the source paths that Drive holds as an item of the other kind, and lets a run either
 * leave them out of its plan or fail with an error that names them. kindClashes compares the plan
 * with the remote index and sorts what it finds by path. pathsOf turns those clashes into the path
 * list that planWithout uses to cut files and directories from a copy of the plan. KindClashError
 * words the first clash and counts the rest.
 */
#include "drive/KindClash.h"

#include "drive/PathOrder.h"
#include "drive/RunPaths.h"

#include <algorithm>

namespace mv::GoogleDriveEngine {

namespace {

bool isAtOrBelowAny(const QString& path, const QStringList& folders)
{
    return std::any_of(folders.cbegin(), folders.cend(),
        [&path](const QString& folder) { return isAtOrBelow(path, folder); });
}

QString kindOf(bool folder)
{
    return folder ? QStringLiteral("folder") : QStringLiteral("file");
}

} // namespace

QString KindClash::description() const
{
    return QStringLiteral("Google Drive holds a %1 at %2 where the source now has a %3.")
        .arg(kindOf(driveHoldsFolder), path, kindOf(!driveHoldsFolder));
}

std::vector<KindClash> kindClashes(const GoogleDrivePlan& plan, const RemoteIndex& index)
{
    std::vector<KindClash> clashes;
    for (const GoogleLocalFile& file : plan.files) {
        // A path Drive holds both as a folder and as a file is no clash, since an item of the
        // source's kind is already there.
        if (index.folders.contains(file.relativePath) && !index.files.contains(file.relativePath))
            clashes.push_back({ file.relativePath, true });
    }
    for (const QString& directory : plan.directories) {
        if (index.files.contains(directory) && !index.folders.contains(directory))
            clashes.push_back({ directory, false });
    }
    std::sort(clashes.begin(), clashes.end(),
        [](const KindClash& a, const KindClash& b) { return PathOrder::less(a.path, b.path); });
    return clashes;
}

QStringList pathsOf(const std::vector<KindClash>& clashes)
{
    QStringList paths;
    paths.reserve(qsizetype(clashes.size()));
    for (const KindClash& clash : clashes)
        paths.append(clash.path);
    return paths;
}

GoogleDrivePlan planWithout(const GoogleDrivePlan& plan, const QStringList& paths)
{
    GoogleDrivePlan kept = plan;
    std::erase_if(kept.files,
        [&paths](const GoogleLocalFile& file) { return isAtOrBelowAny(file.relativePath, paths); });
    kept.directories.removeIf(
        [&paths](const QString& directory) { return isAtOrBelowAny(directory, paths); });
    // The total is summed again from the files kept, so the cut files no longer count: files of 10
    // and 30 bytes, with the 30-byte one below a clash, leave 10.
    kept.totalBytes = 0;
    for (const GoogleLocalFile& file : kept.files)
        kept.totalBytes += file.size;
    return kept;
}

KindClashError::KindClashError(const std::vector<KindClash>& clashes)
{
    // Needs at least one clash, since front() of an empty vector is undefined.
    const KindClash& first = clashes.front();
    m_description = first.description()
        + QStringLiteral(
            " Incremental backups never delete, so the %1 is copied once that %2 is removed from "
            "Google Drive, or by a mirror run.")
              .arg(kindOf(!first.driveHoldsFolder), kindOf(first.driveHoldsFolder));
    // Three clashes end the text with "The log names 2 more."
    if (clashes.size() > 1)
        m_description += QStringLiteral(" The log names %1 more.").arg(clashes.size() - 1);
    // what() hands out this array's data, so the UTF-8 copy is kept as a member to outlive each
    // call.
    m_what = m_description.toUtf8();
}

} // namespace mv::GoogleDriveEngine
