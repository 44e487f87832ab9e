/*
 * Holds the destination sheet's working copy and turns it back into a destination. opening()
 * copies the edited destination into plain fields, the sheet edits them directly or through
 * changeKind() and takeChosenFolder(), and canSave() and validate() judge them. For SSH, both
 * require testedFingerprint to equal fingerprint(), so any change to host, user, port, path or
 * identity file after a successful test blocks saving until a new test passes. buildDestination()
 * starts from the original destination, so fields the sheet does not edit, such as its id, carry
 * over.
 */
#include "ui/models/editors/DestinationEditorState.h"

#include "model/PathValidation.h"

#include <QDir>
#include <QFileInfo>

namespace mv {

namespace {

// Spaces and tabs only: a name of line breaks is not blank here, as the sheet counts it.
QString trimBlanks(const QString& text)
{
    // Walks in from both ends: for "\t a \t" start stops at 2 and end at 3, giving "a"; an
    // all-blank name meets in the middle and gives an empty string.
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Keeps only the error's message so validate() can return it as is; no error gives none.
std::optional<QString> messageOf(const std::optional<PathValidationError>& problem)
{
    if (!problem)
        return std::nullopt;
    return problem->message;
}

// Names still counted as unchosen: empty, "Backup Drive", or anything beginning with
// "Destination", which covers addDestination()'s "Destination 2", "Destination 3" and so on.
bool isDefaultName(const QString& name)
{
    return name.isEmpty() || name.startsWith(QStringLiteral("Destination"))
        || name == QStringLiteral("Backup Drive");
}

} // namespace

DestinationEditorState DestinationEditorState::opening(DestinationEditorContext context, QString sourcePath)
{
    const BackupDestination& destination = context.destination;
    DestinationEditorState state;
    state.kind = destination.kind;
    state.name = destination.name;
    // buildDestination() clears path for Drive and keeps the folder in googleFolderName, so the
    // single path field shows that name instead.
    state.path
        = destination.kind == DestinationKind::googleDrive ? destination.googleFolderName : destination.path;
    state.host = destination.host;
    state.user = destination.user;
    state.port = destination.port;
    state.identityFile = destination.identityFile;
    state.usesJobSchedule = destination.usesJobSchedule;
    state.schedule = destination.schedule;
    state.modeOverride = destination.modeOverride;
    state.retention = destination.retention;
    state.retryLimit = destination.retryLimit;
    // A destination with no stored delay opens showing 30 seconds, and buildDestination() writes
    // the delay back as a value.
    state.retryDelay = destination.retryDelaySeconds.value_or(30);
    state.isEnabled = destination.isEnabled;
    // `destination` refers into `context`, so context is moved only after every read through that
    // reference.
    state.context = std::move(context);
    state.sourcePath = std::move(sourcePath);
    return state;
}

QString DestinationEditorState::fingerprint() const
{
    // Raw fields joined by '|': host "nas", user "me", port 22, path "/b" and no identity file
    // give "nas|me|22|/b|". Nothing is trimmed, so even an added space no longer matches a test.
    return host + u'|' + user + u'|' + QString::number(port) + u'|' + path + u'|' + identityFile;
}

bool DestinationEditorState::canSave(const GoogleSignIn& google) const
{
    // Lighter than validate(): no disk checks here, so local and network folders pass once named
    // and chosen.
    if (trimBlanks(name).isEmpty() || path.isEmpty())
        return false;
    if (modeOverride == BackupMode::mirror && !mirrorAcknowledged)
        return false;
    switch (kind) {
    case DestinationKind::googleDrive:
        return google.isSignedIn();
    case DestinationKind::local:
    case DestinationKind::network:
        return true;
    case DestinationKind::ssh:
        if (PathValidation::validateSSHHost(host) || PathValidation::validateSSHUser(user)
            || PathValidation::validateRemotePath(path))
            return false;
        // A test that never succeeded leaves testedFingerprint empty, which equals no fingerprint.
        return testedFingerprint == fingerprint();
    }
    // Reached only for a value outside the enumerators.
    return false;
}

std::optional<QString> DestinationEditorState::validate(const GoogleSignIn& google) const
{
    if (trimBlanks(name).isEmpty())
        return QStringLiteral("Give this destination a name.");
    switch (kind) {
    case DestinationKind::local:
    case DestinationKind::network:
        // The overlap with the job's source is checked first, then the whole built destination;
        // the account passed only matters for Drive.
        if (auto message = messageOf(PathValidation::validateLocalDestination(sourcePath, path)))
            return message;
        if (auto message = messageOf(PathValidation::validateDestination(buildDestination(google.account))))
            return message;
        break;
    case DestinationKind::ssh:
        if (auto message = messageOf(PathValidation::validateSSHHost(host)))
            return message;
        if (auto message = messageOf(PathValidation::validateSSHUser(user)))
            return message;
        // 0 and 65536 fail; 1 and 65535 pass.
        if (port < 1 || port > 65535)
            return QStringLiteral("The port must be between 1 and 65535.");
        if (auto message = messageOf(PathValidation::validateRemotePath(path)))
            return message;
        // An empty identity file is allowed; otherwise its normalized path must exist on this
        // computer, which is why pathsAsked() lists it for SSH.
        if (!identityFile.isEmpty() && !QFileInfo::exists(PathValidation::normalize(identityFile)))
            return QStringLiteral("The identity file was not found.");
        if (testedFingerprint != fingerprint())
            return QStringLiteral("Test the connection successfully before saving.");
        break;
    case DestinationKind::googleDrive:
        // Uses trimmed(), so a folder name of only line breaks also counts as empty here.
        if (path.trimmed().isEmpty())
            return QStringLiteral("Choose a folder name for Google Drive.");
        if (!google.isSignedIn())
            return QStringLiteral("Sign in with Google before saving this destination.");
        break;
    }
    // Checked last, so a field's error is shown before the mirror confirmation.
    if (modeOverride == BackupMode::mirror && !mirrorAcknowledged)
        return QStringLiteral("Confirm that mirror can delete files at this destination.");
    return std::nullopt;
}

QStringList DestinationEditorState::pathsAsked() const
{
    switch (kind) {
    case DestinationKind::local:
    case DestinationKind::network:
        return { sourcePath, path };
    case DestinationKind::ssh:
        return { identityFile };
    case DestinationKind::googleDrive:
        break;
    }
    return {};
}

BackupDestination DestinationEditorState::buildDestination(const std::optional<QString>& googleAccount) const
{
    BackupDestination destination = context.destination;
    destination.name = name.trimmed();
    destination.kind = kind;
    // SSH paths are normalized as paths on the server; other kinds as paths on this computer.
    destination.path = kind == DestinationKind::ssh ? PathValidation::normalizeRemotePath(path)
                                                    : PathValidation::normalize(path);
    if (kind == DestinationKind::googleDrive) {
        destination.googleFolderName = path.trimmed();
        destination.googleAccount = googleAccount;
        // A renamed folder is looked up again by its name.
        if (destination.googleFolderName != context.destination.googleFolderName)
            destination.googleFolderID.reset();
        // For Drive the folder lives only in googleFolderName.
        destination.path.clear();
    }
    destination.host = host.trimmed();
    destination.user = user.trimmed();
    destination.port = port;
    // Kept as typed, matching what fingerprint() compared.
    destination.identityFile = identityFile;
    destination.usesJobSchedule = usesJobSchedule;
    destination.schedule = schedule;
    destination.modeOverride = modeOverride;
    destination.retention = retention;
    destination.retryLimit = retryLimit;
    destination.isEnabled = isEnabled;
    destination.retryDelaySeconds = retryDelay;
    return destination;
}

void DestinationEditorState::changeKind(DestinationKind newKind)
{
    if (newKind == kind)
        return;
    kind = newKind;
    // Only an empty path is filled; a path typed for another kind stays and becomes the Drive
    // folder name.
    if (kind == DestinationKind::googleDrive && path.isEmpty())
        path = name.isEmpty() ? QStringLiteral("Marrowvale") : name;
}

void DestinationEditorState::takeChosenFolder(const QString& folder)
{
    // An empty folder leaves both path and name untouched.
    if (folder.isEmpty())
        return;
    path = folder;
    if (isDefaultName(name))
        name = QFileInfo(QDir::cleanPath(folder)).fileName();
}

} // namespace mv
