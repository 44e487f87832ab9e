#pragma once

#include <QtGlobal>

#include <optional>

#include <sys/stat.h>

namespace mv {

// Which folder a name led to when it was looked at: its device and inode. In a folder others may write in,
// a name may lead elsewhere a moment later; the identity tells whether what stands there now is still the
// folder that was made or checked.
struct FolderIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    static FolderIdentity of(const struct stat& status)
    {
        return { quint64(status.st_dev), quint64(status.st_ino) };
    }
    // The identity of the folder open at `folder`; none when it cannot be read.
    static std::optional<FolderIdentity> ofOpen(int folder)
    {
        struct stat status { };
        if (::fstat(folder, &status) != 0)
            return std::nullopt;
        return of(status);
    }

    bool operator==(const FolderIdentity&) const = default;
};

} // namespace mv
