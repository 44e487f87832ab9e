#pragma once

#include <QString>

#include <optional>

namespace mv {

// What a file system keeps of what a backup copies to it. Drives formatted for other systems (exFAT and
// FAT, NTFS through its Linux drivers) take every file but keep no permissions or owners: each file shows the
// modes the drive was mounted with, and a chmod there answers success and changes nothing.
struct FileSystemTraits {
    QString name; // "exFAT", "FAT", "NTFS" for a file system that lacks something; empty otherwise
    bool permissions = true; // modes and owners
    bool hardLinks = true;
    bool symbolicLinks = true;
    bool extendedAttributes = true;

    // The traits of a file system of type `type` (VolumeFacts::format); everything for a type not known to
    // lack anything, and for an empty one.
    static FileSystemTraits of(const QString& type);

    bool keepsEverything() const { return permissions && hardLinks && symbolicLinks && extendedAttributes; }
    // What a person should know before backing up there; none where it keeps everything.
    std::optional<QString> note() const;

    bool operator==(const FileSystemTraits&) const = default;
};

} // namespace mv
