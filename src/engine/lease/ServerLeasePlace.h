#pragma once

#include "engine/lease/LeasePlace.h"
#include "engine/place/SSHCommand.h"
#include "model/BackupDestination.h"

namespace mv {

// A lease's folder on an SSH server, each step one short shell command over ssh, in the folder the first step
// entered: a step that finds another folder at the name (renamed aside, another put in its place) does
// nothing there and fails, so a mark is only ever found lost in the folder it was made in. Texts travel as
// printf "%b" arguments: no line end inside a quoted word, which some login shells refuse.
class ServerLeasePlace final : public LeasePlace {
public:
    ServerLeasePlace(BackupDestination destination, bool usesStoredPassphrase);

    QString key() const override;
    QString where() const override;
    Entry create(const QString& name, const QByteArray& content) override;
    StaleRemovalOutcome removeStale(
        const QString& name, const QByteArray& seen, const QString& token) override;
    bool replace(const QString& name, const QByteArray& content, const QString& token) override;
    RewriteOutcome rewrite(const QString& name, const QString& token, const QByteArray& content) override;
    RemovalOutcome remove(const QString& name, const QString& token) override;
    std::optional<Owners> owners(const QString& name) override;

private:
    // Runs `script` in the folder, once entered; a step whose folder's name means another folder than the one
    // the first step entered fails with elsewhereText(), having done nothing.
    SSHCommand::ProcessResult run(const QString& script, const QStringList& arguments);
    QString elsewhereText() const;

    BackupDestination m_destination;
    bool m_usesStoredPassphrase = false;
    QString m_entered; // which folder the first step entered, as the server tells it
};

} // namespace mv
