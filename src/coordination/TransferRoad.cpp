/*
 * Picks the road by destination kind: a Google Drive destination gets a DriveRoad, which takes the
 * Drive services but not the restore holds; every other kind gets an RsyncRoad, which takes the
 * holds but not the Drive services.
 */
#include "coordination/TransferRoad.h"

#include "coordination/DriveRoad.h"
#include "coordination/RsyncRoad.h"

namespace mv {

std::shared_ptr<TransferRoad> TransferRoad::make(BackupJob job, BackupDestination destination,
    std::shared_ptr<RunTicket> ticket, GoogleDriveServices drive, std::shared_ptr<SnapshotsInUse> inUse,
    Clock& clock, VolumeLane& lane)
{
    if (destination.kind == DestinationKind::googleDrive)
        return std::make_shared<DriveRoad>(
            std::move(job), std::move(destination), std::move(ticket), std::move(drive), clock, lane);
    return std::make_shared<RsyncRoad>(
        std::move(job), std::move(destination), std::move(ticket), std::move(inUse), clock, lane);
}

} // namespace mv
