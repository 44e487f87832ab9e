/*
 * Maps system error numbers and the lines tools print onto failure kinds. Neither mapping can
 * fail: each answers unknown when nothing matches.
 */
#include "engine/run/FailureCause.h"

#include <cerrno>
#include <utility>

namespace mv {

bool isOutOfSpace(FailureCause cause)
{
    // driveFull, the Google account's storage, is not counted by this test.
    return cause == FailureCause::destinationFull || cause == FailureCause::quotaExceeded;
}

FailureCause failureCauseOfCode(int code)
{
    // Both a refusal of access rights and an operation the system does not permit read as a
    // permission problem.
    switch (code) {
    case EACCES:
    case EPERM:
        return FailureCause::permissionDenied;
    case ENOSPC:
        return FailureCause::destinationFull;
    case EDQUOT:
        return FailureCause::quotaExceeded;
    case EROFS:
        return FailureCause::readOnly;
    case EIO:
        return FailureCause::diskError;
    case ENOENT:
        return FailureCause::missing;
    // Any other number, zero included, names no kind.
    default:
        return FailureCause::unknown;
    }
}

FailureCause failureCauseOfLine(QStringView line)
{
    // The system's and the tools' words, in the C locale they run in. The first match in this order wins:
    // a lost connection is told before the "Broken pipe" that goes with it.
    static constexpr std::pair<QStringView, FailureCause> words[] {
        { u"Permission denied", FailureCause::permissionDenied },
        { u"Operation not permitted", FailureCause::permissionDenied },
        { u"No space left", FailureCause::destinationFull },
        { u"Disk quota exceeded", FailureCause::quotaExceeded },
        { u"Read-only file system", FailureCause::readOnly },
        { u"Input/output error", FailureCause::diskError },
        { u"No such file or directory", FailureCause::missing },
        { u"Host key verification failed", FailureCause::untrustedHostKey },
        { u"Could not resolve hostname", FailureCause::unknownHost },
        { u"Connection refused", FailureCause::refused },
        { u"timed out", FailureCause::noAnswer },
        { u"No route to host", FailureCause::unreachable },
        { u"connection unexpectedly closed", FailureCause::connectionLost },
        { u"Broken pipe", FailureCause::connectionLost },
    };
    // Each entry is a case-insensitive substring test against the whole line, so the table order
    // decides ties. For example, a line holding both "Permission denied" and "No such file or
    // directory" answers permissionDenied, because that entry comes first.
    for (const auto& [said, cause] : words) {
        if (line.contains(said, Qt::CaseInsensitive))
            return cause;
    }
    // An empty line contains none of the words and ends here.
    return FailureCause::unknown;
}

} // namespace mv
