#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <expected>
#include <optional>

namespace mv::ConfigurationFile {

// Which file sits at a path and when it was last written. The same stamp later means the same bytes: the
// file was neither replaced nor written to since.
struct Stamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const Stamp&) const = default;
};

// The stamp of the file at `path` (of a link itself, not of its target), or none when nothing is there.
std::optional<Stamp> stampOf(const QString& path);

// What reading the configuration document found.
struct Contents {
    enum class State {
        missing, // nothing at the path: a first launch
        read, // `bytes` holds the whole file
        unreadable, // something is there but could not be read; `problem` says why
    };
    State state = State::missing;
    QByteArray bytes;
    QString problem;
    std::optional<Stamp> stamp; // of the file found, when it could be examined
};

// Reads the whole file at `path`. Only "no such file" (or a path through a non-folder) counts as missing: a
// link, a folder, a device or a file without permission to read is unreadable, and a link is never followed.
Contents read(const QString& path);

// Keeps `bytes` in a new owner-only file "config.corrupt-<N>.json" in `folder`, N being `now` in whole Unix
// seconds. An existing copy is never replaced: a later one in the same second is named
// "config.corrupt-<N>-2.json", "-3", and so on. Answers the copy's path, or why no copy could be made (a
// half-written copy is removed).
std::expected<QString, QString> keepCorruptCopy(
    const QString& folder, const QByteArray& bytes, const QDateTime& now);
// The same for a file someone else wrote while the program ran: "config.json.edited-<N>", then
// "config.json.edited-<N>-2" and so on.
std::expected<QString, QString> keepEditedCopy(
    const QString& folder, const QByteArray& bytes, const QDateTime& now);

} // namespace mv::ConfigurationFile
