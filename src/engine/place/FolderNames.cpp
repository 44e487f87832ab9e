#include "engine/place/FolderNames.h"

#include <dirent.h>
#include <unistd.h>

namespace mv::FolderNames {

QList<QByteArray> in(int folder)
{
    QList<QByteArray> names;
    const int listing = ::dup(folder);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return names;
    }
    // The copy shares the position of earlier listings of the folder.
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    return names;
}

} // namespace mv::FolderNames
