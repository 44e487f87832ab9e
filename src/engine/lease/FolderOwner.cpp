/*
 * Writes and reads the note that names the owner of a versioned folder, and builds the refusal
 * shown when the owner is another. content writes the heading and three fields through
 * FolderNote::field; parse reads them back through FolderNote::fields; owns compares the computer
 * id and the user, never the computer's name; refusal picks its message by which fields match.
 */
#include "engine/lease/FolderOwner.h"

#include "engine/lease/FolderNote.h"

namespace mv::FolderOwner {

using FolderNote::field;

namespace {

constexpr char heading[] = "Marrowvale versions owner";

} // namespace

QByteArray content(const WriterIdentity& writer)
{
    // A value with a line break in it is flattened to one line, so each field stays on its own
    // line.
    return QByteArray(heading) + "\ncomputer-id=" + field(writer.computerID)
        + "\ncomputer=" + field(writer.computerName) + "\nuser=" + field(writer.user) + '\n';
}

std::optional<Owner> parse(QByteArrayView content)
{
    const std::optional<QHash<QByteArray, QString>> fields = FolderNote::fields(content, heading);
    if (!fields)
        return std::nullopt;
    // A missing field reads as empty; an empty computer-id or no user line at all makes the note
    // unusable, while an empty user= line still counts.
    Owner owner { fields->value("computer-id"), fields->value("computer"), fields->value("user") };
    if (owner.computerID.isEmpty() || !fields->contains("user"))
        return std::nullopt;
    return owner;
}

bool owns(const Owner& owner, const WriterIdentity& writer)
{
    // The computer's name is left out, so renaming the host keeps its ownership.
    return owner.computerID == writer.computerID && owner.user == writer.user;
}

PreflightFailure refusal(const Owner& owner, const WriterIdentity& writer, const QString& where)
{
    // Same name and same user with ownership denied means the ids differ, so the advice is to
    // remove the owner file when this is that computer.
    if (!owner.computerName.isEmpty() && owner.computerName == writer.computerName
        && owner.user == writer.user)
        return PreflightFailure(QStringLiteral("This folder keeps another installation's versions"),
            QStringLiteral(
                "This folder keeps the versions of %1 on %2, begun by another installation of a "
                "computer of that name; versions from two computers in one folder would remove each "
                "other's.")
                .arg(owner.user, owner.computerName),
            QStringLiteral("If this is that computer, set up again, remove %1 from %2 to go on keeping its "
                           "versions there; otherwise choose a folder of its own for this backup's versions. "
                           "Nothing was written.")
                .arg(QLatin1String(fileName), where),
            false, QStringLiteral("externaldrive.badge.xmark"));
    // With neither name nor id only the user is shown; with an id but no name, user "u" reads as
    // "u on another computer".
    const QString whose = owner.computerName.isEmpty() && owner.computerID.isEmpty()
        ? owner.user
        : QStringLiteral("%1 on %2")
              .arg(owner.user,
                  owner.computerName.isEmpty() ? QStringLiteral("another computer") : owner.computerName);
    return PreflightFailure(QStringLiteral("This folder keeps another computer's versions"),
        QStringLiteral("This folder keeps the versions of %1; versions from two computers in one "
                       "folder would remove each other's.")
            .arg(whose),
        QStringLiteral("Choose a folder of its own for this backup's versions. Nothing was written."), false,
        QStringLiteral("externaldrive.badge.xmark"));
}

} // namespace mv::FolderOwner
