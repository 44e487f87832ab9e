#pragma once

#include "engine/lease/LeasePlace.h"

#include <optional>

namespace mv {

// A lease's folder on this computer: a drive's or a share's. Each call opens the folder once, as it is named,
// and works on its files from that descriptor only: whoever may rename the folder, or one on its way (a
// member of a shared folder above it), and put a link or a folder of theirs at its name meanwhile, reaches
// nothing that call does. Nothing is held open between calls.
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
    QString m_folder;
};

} // namespace mv
