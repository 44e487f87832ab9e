/*
 * Moves a mirror run's extras to the Drive trash over one or more calls on the same list, marking
 * by position which are done. removeAtOrBelow clears chosen paths early and removeRest takes
 * whatever is left. Both go through remove, which makes one trash request per extra unless that
 * extra's first parent is a folder already trashed.
 */
#include "drive/RemovalPass.h"

#include "drive/GoogleDriveRunController.h"
#include "drive/GoogleRunLog.h"
#include "drive/RunPaths.h"
#include "drive/RunTally.h"
#include "google/GoogleDriveClient.h"
#include "google/GoogleDriveError.h"

#include <algorithm>

namespace mv::GoogleDriveEngine {

RemovalPass::RemovalPass(std::vector<RemoteExtra> extras, Context context)
    : m_extras(std::move(extras))
    , m_removed(m_extras.size(), false)
    , m_context(context)
{
}

QCoro::Task<> RemovalPass::removeAtOrBelow(QStringList paths)
{
    auto removing = remove(std::move(paths));
    co_await removing;
}

QCoro::Task<std::optional<QString>> RemovalPass::removeRest()
{
    auto removing = remove(std::nullopt);
    co_await removing;
    if (m_extras.empty())
        co_return std::nullopt;
    // The count covers every extra, those taken early included: 2 removed by removeAtOrBelow and 3
    // now give "Removed 5 …".
    co_return QStringLiteral("Removed %1 Drive items not present in the source.").arg(m_extras.size());
}

QCoro::Task<> RemovalPass::remove(std::optional<QStringList> paths)
{
    for (std::size_t i = 0; i < m_extras.size(); ++i) {
        const RemoteExtra& extra = m_extras[i];
        if (m_removed[i])
            continue;
        if (paths && std::none_of(paths->cbegin(), paths->cend(), [&extra](const QString& path) {
                return isAtOrBelow(extra.path, path);
            }))
            continue;
        const QStringList parents = extra.item.parents.value_or(QStringList());
        // Relies on path order. A folder is marked gone before what it holds comes up. A subfolder
        // skipped here is still added to m_goneFolders below, so what it holds is skipped too.
        if (parents.isEmpty() || !m_goneFolders.contains(parents.first())) {
            // The cancel is checked only before a request; items that went with their folder are
            // marked without one.
            if (m_context.controller.cancelled())
                throw GoogleDriveError::cancelled();
            auto trashing = m_context.client.trash(extra.item.id);
            co_await trashing;
        }
        m_removed[i] = true;
        if (extra.folder)
            m_goneFolders.insert(extra.item.id);
        ++m_context.tally.deleted;
        m_context.log.append(QStringLiteral("TRASH ") + extra.shown());
    }
}

} // namespace mv::GoogleDriveEngine
