/*
 * Fills a fresh BackupDestination with the fields of an SSH server on 127.0.0.1.
 */
#include "LoopbackDestination.h"

#include <QDateTime>

namespace mv::test {

BackupDestination loopbackDestination(
    const QString& user, int port, const QString& identityFile, const QString& path)
{
    // Stamped with the current UTC time as it is made.
    BackupDestination destination = BackupDestination::create(QDateTime::currentDateTimeUtc());
    destination.name = QStringLiteral("Server");
    destination.kind = DestinationKind::ssh;
    destination.host = QStringLiteral("127.0.0.1");
    destination.user = user;
    destination.port = port;
    destination.identityFile = identityFile;
    destination.path = path;
    return destination;
}

} // namespace mv::test
