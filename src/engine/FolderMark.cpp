#include "engine/FolderMark.h"

#include <QHash>
#include <QList>

namespace mv::FolderMark {

namespace {

constexpr char heading[] = "Marrowvale writer";
constexpr int beatWidth = 19;

// A name on a line of its own: no line ends inside it.
QByteArray field(const QString& value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace('\n', ' ').replace('\r', ' ');
    return bytes;
}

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
    const QList<QByteArray> lines = content.toByteArray().split('\n');
    if (lines.isEmpty() || lines.first() != heading)
        return std::nullopt;
    QHash<QByteArray, QString> fields;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            fields.insert(line.left(equals), QString::fromUtf8(line.mid(equals + 1)));
    }
    // The beat is the last line written: without it the file is not whole yet.
    bool counted = false;
    Holder holder { fields.value("computer-id"), fields.value("computer"), fields.value("user"),
        fields.value("instance"), fields.value("hold"), fields.value("pid").toLongLong(),
        fields.value("boot"), fields.value("beat").toLongLong(&counted) };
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

} // namespace mv::FolderMark
