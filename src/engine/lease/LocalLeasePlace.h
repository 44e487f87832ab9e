#pragma once

#include "engine/lease/LeasePlace.h"

#include <QFile>

#include <optional>

namespace mv {

// A lease's folder on this computer: a drive's or a share's.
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
    QByteArray encoded(const QString& name) const { return QFile::encodeName(m_folder + u'/' + name); }
    std::optional<QString> writeNew(const QString& name, const QByteArray& content) const;
    Entry read(const QString& name) const;
    Entry unreadable(const QString& name) const;

    QString m_folder;
};

} // namespace mv
