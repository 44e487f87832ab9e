/*
 * Reads source files in batches through the volume lane ahead of their uploads, so that
 * take(index) usually finds its file's early read already under way. A batch starts at the index
 * asked for, or at m_readUpTo once the caller reaches the middle member of the previous batch, so
 * the next batch is read while the current one uploads. Each member is mapped to a Slot that holds
 * the shared batch and the member's position in it.
 */
#include "drive/SourceReadAhead.h"

#include "drive/GoogleDriveRunController.h"
#include "google/GoogleDriveUploader.h"
#include "google/LaneCall.h"

#include <QFile>
#include <QPointer>

namespace mv::GoogleDriveEngine {

SourceReadAhead::SourceReadAhead(const std::vector<GoogleLocalFile>& files,
    std::function<Reading(std::size_t index)> reading, VolumeLane& lane, GoogleDriveRunController& controller)
    : m_files(files)
    , m_reading(std::move(reading))
    , m_lane(lane)
    , m_controller(controller)
{
}

QCoro::Task<std::optional<SourceFile::ReadEarly>> SourceReadAhead::take(std::size_t index)
{
    // An index with no slot, on the first call or after a batch stopped before it, starts a batch
    // at that index.
    if (!m_slots.contains(index))
        startBatch(index);
    else if (index == m_nextBatchAt)
        startBatch(m_readUpTo);
    // Taking the slot answers each index once. An index that still has no slot, because its
    // reading excluded it or the batch was empty, gets none.
    const Slot slot = m_slots.take(index);
    if (!slot.batch)
        co_return std::nullopt;
    auto answering = laneAnswer(*slot.batch, &m_controller);
    const VolumeAnswer<SourceFile::ReadEarlyBatch> answer = co_await answering;
    if (!answer)
        co_return std::nullopt;
    co_return answer->at(slot.position);
}

void SourceReadAhead::startBatch(std::size_t from)
{
    QStringList paths;
    std::vector<std::size_t> members;
    qint64 bytes = 0;
    std::size_t index = from;
    // The byte limit is checked before a file is added, so a batch can exceed batchBytes by its
    // last file.
    for (; index < m_files.size() && paths.size() < batchFiles && bytes < batchBytes; ++index) {
        const Reading reading = m_reading(index);
        // A file to be read alone ends the batch; a file read by its upload is only skipped, and
        // the batch goes on past it.
        if (reading == Reading::alone)
            break;
        if (reading == Reading::byItsUpload)
            continue;
        members.push_back(index);
        paths.append(QFile::decodeName(m_files[index].url));
        bytes += m_files[index].size;
    }
    m_readUpTo = index;
    // Members 4, 5, 6 and 7 set the next start at 6. A batch that reached the end of the list sets
    // none, since nothing is left to read ahead.
    m_nextBatchAt = members.empty() || index == m_files.size() ? none : members[members.size() / 2];
    if (members.empty())
        return;
    // Not started once the run was cancelled or is gone.
    const auto batch = std::make_shared<Reads>(SourceFile::readAhead(
        m_lane, paths,
        [controller = QPointer<GoogleDriveRunController>(&m_controller)] {
            return controller && !controller->cancelled();
        },
        GoogleDriveUploader::chunkSize));
    for (std::size_t position = 0; position < members.size(); ++position)
        m_slots.insert(members[position], Slot { batch, qsizetype(position) });
}

} // namespace mv::GoogleDriveEngine
