#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

// The small text files a run keeps in the folder it writes in (its writer's mark, the versions' owner): a
// heading line, then one `name=value` line each.
namespace mv::FolderNote {

// A value on a line of its own: no line ends inside it.
QByteArray field(const QString& value);

// The named values of a note that begins with `heading`; none when it does not.
std::optional<QHash<QByteArray, QString>> fields(QByteArrayView content, QByteArrayView heading);

} // namespace mv::FolderNote
