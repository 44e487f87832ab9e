/*
 * Writes and reads the text of a folder mark. content() lays out a heading line, then one
 * key=value line each for the writer's identity, the hold and the pid, and puts the beat last.
 * parse() reads the text back through FolderNote::fields with the same heading. It refuses text
 * that has no whole beat, no computer-id or no hold. takenText() turns whatever could be parsed
 * into the sentence shown while another run writes into the folder.
 */
#include "engine/FolderMark.h"

#include "engine/FolderNote.h"

namespace mv::FolderMark {

using FolderNote::field;

namespace {

constexpr char heading[] = "Marrowvale writer";
// Padding the beat to 19 digits keeps its line the same length from beat to beat, so beat 42 is
// written as "0000000000000000042".
constexpr int beatWidth = 19;

} // namespace

QByteArray content(const WriterIdentity& writer, const QString& hold, qint64 beat)
{
    return QByteArray(heading) + "\ncomputer-id=" + field(writer.computerID) + "\ncomputer="
        + field(writer.computerName) + "\nuser=" + field(writer.user) + "\ninstance=" + field(writer.instance)
        + "\nhold=" + field(hold) + "\npid=" + QByteArray::number(writer.processID) + "\nboot="
        + field(writer.bootID) + "\nbeat=" + QByteArray::number(beat).rightJustified(beatWidth, '0') + '\n';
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
        fields->value("boot"), fields->value("beat").toLongLong(&counted) };
    // A beat that does not parse as a number leaves the mark unparsed, and so does an empty
    // computer-id or hold, even though every other line was read.
    if (!counted || holder.computerID.isEmpty() || holder.hold.isEmpty())
        return std::nullopt;
    return holder;
}

QString takenText(const std::optional<Holder>& holder)
{
    // With no holder, or a holder whose computer name is empty, the sentence says "another
    // computer".
    const QString computer = holder && !holder->computerName.isEmpty() ? holder->computerName
                                                                       : QStringLiteral("another computer");
    return QStringLiteral("Backing up from %1 into this folder; this run waits").arg(computer);
}

} // namespace mv::FolderMark
