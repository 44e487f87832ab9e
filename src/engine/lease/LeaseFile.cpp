/*
 * Builds and reads the mark file, a heading line followed by key=value lines with the beat last,
 * and words each refusal a run can meet when it tries to take that mark. parse() rejects any file
 * whose beat, computer id or hold token is missing, so a file caught halfway through being written
 * does not count as a mark. The refusal builders share one pattern: a title, the situation in
 * words, advice, and a symbol name. Only the taken and unwritten refusals are marked worth
 * retrying.
 */
#include "engine/lease/LeaseFile.h"

#include "engine/lease/FolderNote.h"
#include "engine/place/RemovalRights.h"

namespace mv::LeaseFile {

using FolderNote::field;

namespace {

constexpr char heading[] = "Marrowvale writer";
// A qint64 has at most 19 digits, so padding the beat to this width keeps the file the same length
// from the first beat to the largest.
constexpr int beatWidth = 19;

} // namespace

QByteArray content(const WriterIdentity& writer, const QString& token, qint64 beat)
{
    // The beat goes last and is zero-padded, so beat 1 is written as eighteen zeros followed by 1.
    return QByteArray(heading) + "\ncomputer-id=" + field(writer.computerID) + "\ncomputer="
        + field(writer.computerName) + "\nuser=" + field(writer.user) + "\ninstance=" + field(writer.instance)
        + "\nhold=" + field(token) + "\npid=" + QByteArray::number(writer.processID)
        + "\npid-namespace=" + field(writer.pidNamespace) + "\nboot=" + field(writer.bootID)
        + "\nbeat=" + QByteArray::number(beat).rightJustified(beatWidth, '0') + '\n';
}

std::optional<Record> parse(QByteArrayView content)
{
    const std::optional<QHash<QByteArray, QString>> fields = FolderNote::fields(content, heading);
    if (!fields)
        return std::nullopt;
    // The beat is the last line written: without it the file is not whole yet.
    bool counted = false;
    // WriterIdentity takes its fields in a different order from the file's lines. The pid is read
    // without a check, so a missing or bad one becomes 0.
    Record record { WriterIdentity { fields->value("computer-id"), fields->value("computer"),
                        fields->value("user"), fields->value("instance"), fields->value("pid").toLongLong(),
                        fields->value("boot"), fields->value("pid-namespace") },
        fields->value("hold"), fields->value("beat").toLongLong(&counted) };
    // Only the beat, the computer id and the token are required. Other fields may be empty, such
    // as the PID namespace in an earlier version's mark.
    if (!counted || record.writer.computerID.isEmpty() || record.token.isEmpty())
        return std::nullopt;
    return record;
}

namespace {

// Whom a waiting run names: the owner of a mark it cannot read, or another user of its own computer, whom
// people who share a computer know by name rather than by the computer's; none for anyone else.
QString otherUser(
    const std::optional<Record>& record, const WriterIdentity& reader, const QString& unreadableOwner)
{
    // When the mark cannot be read, the file's owner is named. If that owner is empty too,
    // takenText falls back to naming a computer.
    if (!record)
        return unreadableOwner;
    // Another user on the reader's own computer is named by user. The same user on the same
    // computer gets an empty name here and falls through to the computer wording.
    if (record->writer.computerID == reader.computerID && record->writer.user != reader.user)
        return record->writer.user;
    return {};
}

QString takenText(
    const std::optional<Record>& record, const WriterIdentity& reader, const QString& unreadableOwner)
{
    if (const QString user = otherUser(record, reader, unreadableOwner); !user.isEmpty())
        return QStringLiteral("Another user, %1, is backing up into this folder; this run waits.").arg(user);
    // Example: a readable mark with an empty computer name yields "Backing up from another
    // computer into this folder; this run waits."
    const QString computer = record && !record->writer.computerName.isEmpty()
        ? record->writer.computerName
        : QStringLiteral("another computer");
    return QStringLiteral("Backing up from %1 into this folder; this run waits.").arg(computer);
}

} // namespace

PreflightFailure takenRefusal(
    const std::optional<Record>& record, const WriterIdentity& reader, const QString& unreadableOwner)
{
    PreflightFailure failure(QStringLiteral("Another backup is writing into this folder"),
        takenText(record, reader, unreadableOwner),
        QStringLiteral("Nothing was written; run it again once that backup is done."), true,
        QStringLiteral("externaldrive.badge.timemachine"));
    // The mark is live, so it may go away once that backup finishes, and the run is tried again.
    failure.worthRetrying = true;
    failure.folderTaken = true;
    return failure;
}

namespace {

// A file that stands in the run's way and was not removed: `what` it is, and who may remove it. One this user
// may never remove does not go away by itself: the run is not tried again.
PreflightFailure notRemoved(
    const QString& title, const QString& what, const std::optional<LeasePlace::Owners>& owners)
{
    // This branch applies only when the owners are known and this user may not remove the file.
    // Here the RemovalRights wording names who may remove it. In every other case the advice is to
    // remove it yourself.
    if (owners && !owners->thisUserMayRemove)
        return PreflightFailure(title, what + RemovalRights::refusal(*owners),
            QStringLiteral("Ask one of them to remove it, then run the backup again. Nothing was written."),
            false, QStringLiteral("lock"));
    return PreflightFailure(title, what,
        QStringLiteral("Remove it, then run the backup again. Nothing was written."), false,
        QStringLiteral("exclamationmark.triangle.fill"));
}

} // namespace

PreflightFailure leftRefusal(const std::optional<Record>& record, const QString& name, const QString& where,
    const std::optional<LeasePlace::Owners>& owners)
{
    QString what;
    if (record)
        what = QStringLiteral("%1 in %2 is the mark of a backup of %3 on %4 that no longer runs.")
                   .arg(name, where, record->writer.user,
                       record->writer.computerName.isEmpty() ? QStringLiteral("another computer")
                                                             : record->writer.computerName);
    else
        what = QStringLiteral("%1 in %2 cannot be read and has not changed for a while: the mark of a backup "
                              "that no longer runs.")
                   .arg(name, where);
    // This text is added only on the path where notRemoved gives the plain advice. On the other
    // path, RemovalRights' words follow instead.
    if (!owners || owners->thisUserMayRemove)
        what += QStringLiteral(" It could not be removed.");
    return notRemoved(QStringLiteral("A stopped backup's mark is in the destination folder"), what, owners);
}

PreflightFailure strangerRefusal(
    const QString& name, const QString& where, const std::optional<LeasePlace::Owners>& owners)
{
    return notRemoved(QStringLiteral("Something unknown is in the destination folder"),
        QStringLiteral("%1 in %2 is not a file Marrowvale wrote.").arg(name, where), owners);
}

PreflightFailure unwrittenRefusal(const QString& name, const QString& where, const QString& why)
{
    PreflightFailure failure(QStringLiteral("The destination folder could not be marked in use"),
        QStringLiteral("Marrowvale could not write %1 in %2: %3").arg(name, where, why),
        QStringLiteral("Nothing was written."), true, QStringLiteral("lock"));
    // Unlike the left and stranger refusals, this one is retried.
    failure.worthRetrying = true;
    return failure;
}

} // namespace mv::LeaseFile
