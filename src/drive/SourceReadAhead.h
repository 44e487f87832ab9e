#pragma once

#include "drive/GoogleLocalFile.h"
#include "google/SourceFile.h"

#include <QHash>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace mv {

class GoogleDriveRunController;
class VolumeLane;

namespace GoogleDriveEngine {

// Reads a run's small files ahead of their uploads, many in one call on the run's lane
// (SourceFile::readAhead()): handing a file to a worker and its answer back costs more than reading a small
// file. A batch holds the files that follow one another up to the next file that goes alone (so that none is
// read long before it goes), at most batchFiles of them and about batchBytes; once half of it was taken, the
// next batch starts, so the uploads find their files read. Main thread; what it is given outlives it.
class SourceReadAhead {
public:
    static constexpr qsizetype batchFiles = 64;
    static constexpr qint64 batchBytes = qint64(2) << 20;

    // How a file of the run is read.
    enum class Reading {
        early, // whole, ahead of its upload, which sends it in one request
        byItsUpload, // by its upload, or by nobody: left out of the batches
        alone, // by its upload, which goes with no other beside it: a batch ends before it
    };

    SourceReadAhead(const std::vector<GoogleLocalFile>& files,
        std::function<Reading(std::size_t index)> reading, VolumeLane& lane,
        GoogleDriveRunController& controller);

    // What was read of files[index], a file read early; none when its upload is to open it itself (it grew
    // beyond one request, a read failed, or the lane refused the batch). Files are taken in their order.
    // Throws GoogleDriveError::cancelled() at once when the run is cancelled meanwhile.
    QCoro::Task<std::optional<SourceFile::ReadEarly>> take(std::size_t index);

private:
    using Reads = QFuture<VolumeAnswer<SourceFile::ReadEarlyBatch>>;
    struct Slot {
        std::shared_ptr<Reads> batch;
        qsizetype position = 0;
    };
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    void startBatch(std::size_t from);

    const std::vector<GoogleLocalFile>& m_files;
    std::function<Reading(std::size_t)> m_reading;
    VolumeLane& m_lane;
    GoogleDriveRunController& m_controller;
    QHash<std::size_t, Slot> m_slots; // the files read or being read, not taken yet
    std::size_t m_readUpTo = 0; // where the newest batch stopped
    std::size_t m_nextBatchAt = none; // taking this file starts the next batch
};

} // namespace GoogleDriveEngine

} // namespace mv
