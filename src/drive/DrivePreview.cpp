/*
 * Works out which Drive items below the plan's folder a mirror run would trash. extraItems
 * compares the plan's paths with the remote index, drops what LeftInPlace protects and sorts the
 * rest. previewOf turns that order into a shown list, a count and a full set. preview first lists
 * Drive to build the index.
 */
#include "drive/DrivePreview.h"

#include "drive/PathOrder.h"
#include "drive/RunPaths.h"
#include "platform/DescribedError.h"

#include <QSet>

#include <algorithm>

namespace mv::GoogleDriveEngine {

namespace {

// What a mirror run leaves in Drive because the scan could not read it: the unreadable paths, everything
// below them, and the folders that hold them.
class LeftInPlace {
public:
    // Holds a reference to the list, not a copy, so the list must outlive this object, as
    // plan.unreadable does inside extraItems.
    explicit LeftInPlace(const QStringList& unreadable)
        : m_paths(unreadable)
    {
        // Every ancestor of each unreadable path becomes a holder, walking up until parentPath
        // answers empty; the set keeps one entry for an ancestor that several paths share.
        for (const QString& path : unreadable) {
            for (QString above = parentPath(path); !above.isEmpty(); above = parentPath(above))
                m_holders.insert(above);
        }
    }

    bool keeps(const QString& path, bool folder) const
    {
        // A folder at a holder path is kept while a file at that same path is not; anything at or
        // below an unreadable path is kept whatever its kind.
        return (folder && m_holders.contains(path))
            || std::any_of(m_paths.cbegin(), m_paths.cend(),
                [&path](const QString& unreadable) { return isAtOrBelow(path, unreadable); });
    }

private:
    const QStringList& m_paths;
    QSet<QString> m_holders;
};

} // namespace

std::vector<RemoteExtra> extraItems(const GoogleDrivePlan& plan, const RemoteIndex& index)
{
    QSet<QString> files;
    files.reserve(qsizetype(plan.files.size()));
    for (const GoogleLocalFile& file : plan.files)
        files.insert(file.relativePath);
    const QSet<QString> directories(plan.directories.cbegin(), plan.directories.cend());
    const LeftInPlace left(plan.unreadable);

    // Each path's sort key is made once, not once per comparison.
    std::vector<std::pair<QString, RemoteExtra>> candidates; // key, extra
    const auto collect = [&](const RemoteTable& table, const QSet<QString>& planned, bool folder) {
        for (auto entry = table.constBegin(); entry != table.constEnd(); ++entry) {
            if (!planned.contains(entry.key()) && !left.keeps(entry.key(), folder))
                candidates.emplace_back(
                    PathOrder::key(entry.key()), RemoteExtra { entry.key(), *entry, folder });
        }
    };
    collect(index.files, files, false);
    collect(index.folders, directories, true);
    // Equal keys put the folder first, so a Drive folder and a Drive file both named x sort as the
    // folder, then the file.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (PathOrder::keyLess(a.first, b.first))
            return true;
        if (PathOrder::keyLess(b.first, a.first))
            return false;
        return a.second.folder && !b.second.folder; // a folder and a file of one name: the folder first
    });

    std::vector<RemoteExtra> extras;
    extras.reserve(candidates.size());
    for (auto& [key, extra] : candidates)
        extras.push_back(std::move(extra));
    return extras;
}

GoogleDrivePreview previewOf(const GoogleDrivePlan& plan, const RemoteIndex& index)
{
    const std::vector<RemoteExtra> extras = extraItems(plan, index);
    GoogleDrivePreview preview;
    preview.totalDeletions = qsizetype(extras.size());
    // Only the first shownDeletions are listed while the count and the set take all: 350 extras
    // give 200 listed paths, a totalDeletions of 350, and all 350 offered to every.
    const auto shown = std::min(extras.size(), std::size_t(GoogleDrivePreview::shownDeletions));
    preview.deletions.reserve(qsizetype(shown));
    for (std::size_t i = 0; i < shown; ++i)
        preview.deletions.append(extras[i].shown());
    for (const RemoteExtra& extra : extras)
        preview.every.insert(extra.shown());
    return preview;
}

QCoro::Task<std::expected<GoogleDrivePreview, PreflightFailure>> preview(
    GoogleDrivePlan plan, GoogleDriveConnection connection)
{
    GoogleDriveClient client = connection.client(plan.tokenProvider, plan.tokenRefresh);
    QList<GoogleDriveItem> items;
    try {
        // Asks for every item not in the trash, in pages of the largest size; which of them lie
        // below the plan's folder is left to makeIndex.
        auto listing = client.list(QStringLiteral("trashed = false"), GoogleDriveClient::maximumPageSize);
        items = co_await listing;
    } catch (...) {
        // A failed listing, whatever it throws, becomes one PreflightFailure saying nothing was
        // deleted.
        co_return std::unexpected(
            PreflightFailure(QStringLiteral("Mirror preview failed"), describeError(std::current_exception()),
                QStringLiteral("Nothing was deleted."), false, QStringLiteral("cloud")));
    }
    co_return previewOf(plan, makeIndex(items, plan.folderID));
}

} // namespace mv::GoogleDriveEngine
