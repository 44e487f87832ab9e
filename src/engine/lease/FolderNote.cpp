/*
 * Writes and reads the name=value lines of a folder note: field keeps a value on one line, and
 * fields checks the heading line before gathering the lines after it.
 */
#include "engine/lease/FolderNote.h"

#include <QList>

namespace mv::FolderNote {

QByteArray field(const QString& value)
{
    QByteArray bytes = value.toUtf8();
    // "a\nb" becomes "a b", so a value can never start a line of its own.
    bytes.replace('\n', ' ').replace('\r', ' ');
    return bytes;
}

std::optional<QHash<QByteArray, QString>> fields(QByteArrayView content, QByteArrayView heading)
{
    const QList<QByteArray> lines = content.toByteArray().split('\n');
    if (lines.isEmpty() || lines.first() != heading)
        return std::nullopt;
    QHash<QByteArray, QString> named;
    for (const QByteArray& line : lines.mid(1)) {
        // Lines without '=' or starting with it are skipped; the value is all after the first '=',
        // and a name seen twice keeps its last value.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            named.insert(line.left(equals), QString::fromUtf8(line.mid(equals + 1)));
    }
    return named;
}

} // namespace mv::FolderNote
