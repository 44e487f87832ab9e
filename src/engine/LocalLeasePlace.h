/*
 * Declares the lease place that works on a folder of this file system, reached by a path. Every
 * name is joined to the folder and encoded into file-name bytes before any system call, and the
 * folder path set at construction is used for every name.
 */
#pragma once

#include "engine/LeasePlace.h"

#include <QFile>

#include <optional>

namespace mv {

// A lease's folder on this computer: a drive's or a share's.
class LocalLeasePlace final : public LeasePlace {
public:
    explicit LocalLeasePlace(QString folder);

    // Prefixing "file:" keeps a local folder's sightings key apart from keys other LeasePlace
    // types give.
    QString key() const override { return QStringLiteral("file:") + m_folder; }
    QString where() const override { return m_folder; }
    Standing create(const QString& name, const QByteArray& content) override;
    SetAside setAside(const QString& name, const QByteArray& seen, const QString& hold) override;
    bool replace(const QString& name, const QByteArray& content, const QString& hold) override;
    Rewritten rewrite(const QString& name, const QString& hold, const QByteArray& content) override;
    Removal remove(const QString& name, const QString& hold) override;
    std::optional<Owners> owners(const QString& name) override;

private:
    // Joins with a slash and encodes through QFile::encodeName, so a name with characters outside
    // ASCII reaches the system calls as the file system expects.
    QByteArray encoded(const QString& name) const { return QFile::encodeName(m_folder + u'/' + name); }
    std::optional<QString> writeNew(const QString& name, const QByteArray& content) const;
    Standing read(const QString& name) const;
    // Used when a file cannot be opened for reading, to describe it by its status instead of its
    // content.
    Standing unreadable(const QString& name) const;

    QString m_folder;
};

} // namespace mv
