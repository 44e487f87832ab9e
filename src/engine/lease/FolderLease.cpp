#include "engine/lease/FolderLease.h"

#include <qcoro/qcorofuture.h>

namespace mv {

FolderLease::FolderLease(std::optional<WriterIdentity> writer, std::shared_ptr<LeaseSightings> sightings,
    Clock& clock, VolumeLane& lane, std::optional<QString> folder, std::function<void()> takenOver)
    : m_mark(std::make_shared<LeaseMark>(std::move(writer), std::move(sightings)))
    , m_clock(clock)
    , m_lane(lane)
    , m_paths(folder ? QStringList { *folder } : QStringList())
    , m_takenOver(std::move(takenOver))
{
    schedule();
}

FolderLease::~FolderLease()
{
    end();
}

// The alarm is this object's and ends with it. A refresh on a folder that is not answering is not made: the
// one before it still waits there, and the mark is written again once the folder answers.
void FolderLease::schedule()
{
    m_refresh = m_clock.after(refreshInterval, [this] {
        if (m_mark->isHeld()) {
            QCoro::Task<> refreshing
                = refresh(weak_from_this(), m_lane.run(m_paths, [mark = m_mark] { return mark->refresh(); }));
        }
        schedule();
    });
}

QCoro::Task<> FolderLease::refresh(std::weak_ptr<FolderLease> lease, QFuture<VolumeAnswer<bool>> refreshing)
{
    const VolumeAnswer<bool> lost = co_await refreshing;
    const std::shared_ptr<FolderLease> living = lease.lock();
    if (lost.value_or(false) && living && !living->m_ended && living->m_takenOver)
        living->m_takenOver();
}

std::optional<QString> FolderLease::takenOverText() const
{
    if (!m_mark->wasTakenOver())
        return std::nullopt;
    return QStringLiteral("Another backup took this folder over while this one was not heard from (the "
                          "computer may have been asleep), so both may have written there at once: check the "
                          "files this backup wrote.");
}

QCoro::Task<> FolderLease::release()
{
    if (!m_mark->isHeld())
        co_return;
    QFuture<VolumeAnswer<void>> releasing = m_lane.run(
        m_paths, [mark = m_mark] { mark->release(); }, VolumeLane::WhenSilent::wait);
    co_await releasing;
}

// The mark is removed whenever the folder answers again, however long after the run.
void FolderLease::end()
{
    if (std::exchange(m_ended, true))
        return;
    m_refresh.reset();
    if (m_mark->end())
        m_lane.run(
            m_paths, [mark = m_mark] { mark->release(); }, VolumeLane::WhenSilent::wait);
}

} // namespace mv
