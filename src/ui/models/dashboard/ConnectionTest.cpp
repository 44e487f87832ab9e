/*
 * Awaits an SSH probe of the destination, bounded by the probe timeout, and shows its message as
 * the banner only if the requester still exists then.
 */
#include "ui/models/dashboard/ConnectionTest.h"

#include "engine/place/SSHCommand.h"
#include "ui/models/shared/ProgramRequests.h"

namespace mv::ConnectionTest {

QCoro::Task<> toBanner(QPointer<ProgramRequests> requests, BackupDestination destination)
{
    QCoro::Task<SSHCommand::ProbeResult> probing = SSHCommand::probe(destination, SSHCommand::probeTimeout);
    const SSHCommand::ProbeResult result = co_await probing;
    if (requests)
        requests->setBanner(result.message);
}

} // namespace mv::ConnectionTest
