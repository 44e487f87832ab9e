#pragma once

#include "engine/place/ItemOwners.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/stat.h>

namespace mv {

// Something at one of the program's own names in a destination folder that is not the program's to use: what
// it is and whose, in words for the person. Nothing is done to it: the step that met it stops.
struct InTheWay {
    enum class Kind {
        link,
        file,
        namedTwice, // a file that has other names too (a hard link)
        folder,
        pipe,
        special, // a socket or a device
        unknown, // it could not be looked at
    };
    Kind kind = Kind::unknown;
    QString linkTarget; // a link's, as it reads
    std::optional<ItemOwners> owners; // none when they could not be read

    // What stands at `name` in the folder open at `folder`, looked at without following a link.
    static InTheWay at(int folder, const QByteArray& name);
    // The same, from what `status` shows there.
    static InTheWay at(int folder, const QByteArray& name, const struct stat& status);

    // "a link to “…”", "a file", …; a folder is told as `folderWord`.
    QString what(const QString& folderWord = QStringLiteral("a folder")) const;
    // " It belongs to …." or, where this user may not remove it, who may; nothing when unknown.
    QString whose() const;
    // What the person can do: remove it, or ask those who may, then `then`.
    QString nextStep(const QString& then = QStringLiteral("run the backup again")) const;
    // nextStep(), and that nothing was written.
    QString remedy() const;
};

} // namespace mv
