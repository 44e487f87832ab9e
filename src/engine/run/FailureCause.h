#pragma once

#include <QString>
#include <QStringView>

namespace mv {

// Why a transfer failed, as a kind: set where the failure's sentence is made, and told in a few words where
// a few words are all there is room for (a desktop notice). `unknown` leaves the sentence to speak for
// itself.
enum class FailureCause {
    unknown,
    permissionDenied,
    destinationFull,
    quotaExceeded, // the user's share of the destination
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

// A failure as the person reads it: its sentence, and its kind, made together.
struct FailureStatement {
    QString text;
    FailureCause cause = FailureCause::unknown;

    bool operator==(const FailureStatement&) const = default;
};

// Whether the destination, or the user's share of it, has no room left.
bool isOutOfSpace(FailureCause cause);

// The cause a system error number names (errno), `unknown` for one without a kind.
FailureCause failureCauseOfCode(int code);

// The cause a line of a tool names in its own words ("ssh: connect to host nas port 22: Connection
// refused", "rsync: write failed: No space left on device (28)"), `unknown` for any other line.
FailureCause failureCauseOfLine(QStringView line);

} // namespace mv
