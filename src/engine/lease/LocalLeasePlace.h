#pragma once

#include "engine/lease/LeasePlace.h"
#include "platform/FileDescriptor.h"

#include <optional>

namespace mv {

// A lease's folder on this computer: a drive's or a share's. The folder is opened once, as it is named, by
// the first call, and held open for the lease's life; every call works on its files from that descriptor
// only. Whoever may rename the folder, or one on its way (a member of a shared folder above it), and put a
// link or a folder of theirs at its name, reaches nothing the lease does: the mark it made is the one it
// writes again and removes, so a mark found changed there is another writer's, never a name that now means
// another folder.
class LocalLeasePlace final : public LeasePlace {
public:
    explicit LocalLeasePlace(QString folder);

    QString key() const override { return QStringLiteral("file:") + m_folder; }
    QString where() const override { return m_folder; }
    Entry create(const QString& name, const QByteArray& content) override;
    StaleRemovalOutcome removeStale(
        const QString& name, const QByteArray& seen, const QString& token) override;
    bool replace(const QString& name, const QByteArray& content, const QString& token) override;
    RewriteOutcome rewrite(const QString& name, const QString& token, const QByteArray& content) override;
    RemovalOutcome remove(const QString& name, const QString& token) override;
    std::optional<Owners> owners(const QString& name) override;

private:
    // The folder, opened on first use and kept; negative, with errno set, when it could not be opened.
    int opened();

    QString m_folder;
    FileDescriptor m_opened;
};

} // namespace mv
