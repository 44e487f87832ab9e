#pragma once

#include "platform/FileDescriptor.h"

#include <QString>

#include <expected>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace mv {

// The backup folder a restore reads (a snapshot, or a destination folder), opened once without following a
// link at its name. rsync and every look into the backup are given path(), /proc/self/fd/N of the folder
// opened, so that a folder another user renames or puts at its name afterwards is never read. Copies share
// the one descriptor, which closes with the last of them.
class RestoreSource {
public:
    // Which folder it is, whatever its name.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity&) const = default;
    };

    RestoreSource() = default;

    // Opens `folder`, a path without links (PathValidation::normalize), as a folder the restore may read:
    // a real folder, this user's (or on a volume that shows no owners) or in a folder where no one else may
    // put one at its name, and, given `checked`, the very folder the restore checked. Otherwise answers why
    // it is not, in the program's words. Blocks on the backup: worker threads only.
    static std::expected<RestoreSource, QString> open(
        const QString& folder, std::optional<Identity> checked = std::nullopt);

    int descriptor() const { return m_folder ? m_folder->get() : -1; }
    Identity identity() const { return m_identity; }
    // The folder opened, as a path no rename reaches, ending in "/" so that it names the folder itself.
    QString path() const;
    // `text` (rsync's words, a failure's) with path() said as `folder`, the way the person knows it.
    QString told(QString text, const QString& folder) const;

private:
    std::shared_ptr<const FileDescriptor> m_folder;
    Identity m_identity;
};

} // namespace mv
