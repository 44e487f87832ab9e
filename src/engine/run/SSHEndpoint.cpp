/*
 * Copies an SSH destination's login and path fields, so the endpoint holds them as they were
 * stored.
 */
#include "engine/run/SSHEndpoint.h"

#include "model/BackupDestination.h"

namespace mv {

SSHEndpoint::SSHEndpoint(const BackupDestination& destination)
    : destinationID(destination.id)
    , user(destination.user)
    , host(destination.host)
    , port(destination.port)
    , path(destination.path)
    , identityFile(destination.identityFile)
{
}

} // namespace mv
