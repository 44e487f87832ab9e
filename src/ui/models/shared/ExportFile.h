#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <expected>

namespace mv::ExportFile {

// Writes `content` as the file `path` a person chose for an export, whole or not at all, on the worker pool:
// a slow or hung disk holds the export, never the windows. Answers why it could not be written.
QFuture<std::expected<void, QString>> write(QString path, QByteArray content);

} // namespace mv::ExportFile
