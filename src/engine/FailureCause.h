#pragma once

#include <QStringView>

namespace mv {

// Why a transfer failed, as a kind: set where the failure's sentence is made, and told in a few words where
// a few words are all there is room for (a desktop notice). `unknown` leaves the sentence to speak for
// itself.
enum class FailureCause {
    unknown,
    permissionDenied,
    destinationFull,
    driveFull, // the Google account's storage
    readOnly,
    diskError,
    missing, // a file or folder
    untrustedHostKey,
    unknownHost,
    refused, // the server refused the connection
    noAnswer, // the server did not answer in time
    unreachable,
    connectionLost,
    itemsNotCopied,
};

// The cause a system error number names (errno), `unknown` for one without a kind.
FailureCause failureCauseOfCode(int code);

// The cause a line of a tool names in its own words ("ssh: connect to host nas port 22: Connection
// refused", "rsync: write failed: No space left on device (28)"), `unknown` for any other line.
FailureCause failureCauseOfLine(QStringView line);

} // namespace mv
