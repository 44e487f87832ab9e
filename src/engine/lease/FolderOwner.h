#pragma once

#include "engine/run/PreflightFailure.h"
#include "engine/run/WriterIdentity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace mv {

// Whose versions a versioned destination folder keeps: the computer and the user whose run began it, or the
// first run that found it without an owner (a folder an earlier copy of the program began). Only their runs
// make, prune or link to the folder's snapshots: two computers keeping versions in one folder would prune
// each other's by their own retention and link to each other's files. The computer is recorded by an
// identity that survives a rename, and shown by its name.
namespace FolderOwner {

inline constexpr char fileName[] = ".marrowVale-owner";

struct Owner {
    QString computerID;
    QString computerName;
    QString user;

    bool operator==(const Owner&) const = default;
};

QByteArray content(const WriterIdentity& writer);
// The owner a file names; none when it names none (empty, cut short, or something else).
std::optional<Owner> parse(QByteArrayView content);
// Whether `writer` is the owner: the same computer, whatever its name now, and the same user.
bool owns(const Owner& owner, const WriterIdentity& writer);
// Why a run of `writer`, who is not the owner, is refused in the folder `where`. A computer of the owner's
// name with the owner's user is that computer set up again, or another of that name: which, only the person
// can tell. An owner known by its user alone is one whose file could not be read.
PreflightFailure refusal(const Owner& owner, const WriterIdentity& writer, const QString& where);

} // namespace FolderOwner
} // namespace mv
