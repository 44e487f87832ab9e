/*
 * Writes and reads the lease mark, which carries the writer identity, hold, pid namespace and a
 * fixed-width beat, and builds the failures shown when the lease cannot be had. parse() returns a
 * Holder only when the beat, computer-id and hold are present. Holder::writer() turns a parsed
 * mark back into a WriterIdentity so that callers can ask whether its writer has ended.
 * takenRefusal() wraps takenText() in a PreflightFailure. strangerRefusal() and unwrittenRefusal()
 * word the cases of a file this program did not write and a mark that could not be written.
 */
#include "engine/LeaseFile.h"

#include "engine/FolderNote.h"

namespace mv::LeaseFile {

using FolderNote::field;

namespace {

constexpr char heading[] = "Marrowvale writer";
constexpr int beatWidth = 19;

} // namespace

// The beat is right-justified to beatWidth, so one writer's content keeps its length from beat to
// beat. rewrite() on a LeasePlace relies on this when it writes over a mark of the same length.
QByteArray content(const WriterIdentity& writer, const QString& hold, qint64 beat)
{
    return QByteArray(heading) + "\ncomputer-id=" + field(writer.computerID) + "\ncomputer="
        + field(writer.computerName) + "\nuser=" + field(writer.user) + "\ninstance=" + field(writer.instance)
        + "\nhold=" + field(hold) + "\npid=" + QByteArray::number(writer.processID)
        + "\npid-namespace=" + field(writer.pidNamespace) + "\nboot=" + field(writer.bootID)
        + "\nbeat=" + QByteArray::number(beat).rightJustified(beatWidth, '0') + '\n';
}

// Copies every identity field of the mark into a WriterIdentity and leaves out the hold and the
// beat, which say what is held and when, not who holds it.
WriterIdentity Holder::writer() const
{
    WriterIdentity writer;
    writer.computerID = computerID;
    writer.computerName = computerName;
    writer.user = user;
    writer.instance = instance;
    writer.processID = processID;
    writer.bootID = bootID;
    writer.pidNamespace = pidNamespace;
    return writer;
}

std::optional<Holder> parse(QByteArrayView content)
{
    const std::optional<QHash<QByteArray, QString>> fields = FolderNote::fields(content, heading);
    if (!fields)
        return std::nullopt;
    // The beat is the last line written: without it the file is not whole yet.
    bool counted = false;
    Holder holder { fields->value("computer-id"), fields->value("computer"), fields->value("user"),
        fields->value("instance"), fields->value("hold"), fields->value("pid").toLongLong(),
        fields->value("boot"), fields->value("beat").toLongLong(&counted), fields->value("pid-namespace") };
    if (!counted || holder.computerID.isEmpty() || holder.hold.isEmpty())
        return std::nullopt;
    return holder;
}

QString takenText(const std::optional<Holder>& holder)
{
    const QString computer = holder && !holder->computerName.isEmpty() ? holder->computerName
                                                                       : QStringLiteral("another computer");
    return QStringLiteral("Backing up from %1 into this folder; this run waits").arg(computer);
}

PreflightFailure takenRefusal(const std::optional<Holder>& holder)
{
    PreflightFailure failure(QStringLiteral("Another backup is writing into this folder"),
        takenText(holder) + u'.',
        QStringLiteral("Nothing was written; run it again once that backup is done."), true,
        QStringLiteral("externaldrive.badge.timemachine"));
    // A taken folder is marked worth retrying and taken, unlike strangerRefusal's failure, which
    // sets neither flag.
    failure.worthRetrying = true;
    failure.folderTaken = true;
    return failure;
}

PreflightFailure strangerRefusal(const QString& name, const QString& where)
{
    return PreflightFailure(QStringLiteral("Something unknown is in the destination folder"),
        QStringLiteral("%1 in %2 is not a file Marrowvale wrote.").arg(name, where),
        QStringLiteral("Remove it, then run the backup again. Nothing was written."), false,
        QStringLiteral("exclamationmark.triangle.fill"));
}

PreflightFailure unwrittenRefusal(const QString& name, const QString& where, const QString& why)
{
    PreflightFailure failure(QStringLiteral("The destination folder could not be marked in use"),
        QStringLiteral("Marrowvale could not write %1 in %2: %3").arg(name, where, why),
        QStringLiteral("Nothing was written."), true, QStringLiteral("lock"));
    // Failing to write the mark is marked worth retrying but not taken.
    failure.worthRetrying = true;
    return failure;
}

} // namespace mv::LeaseFile
