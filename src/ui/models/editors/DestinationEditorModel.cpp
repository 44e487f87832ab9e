/*
 * Drives the destination editor. It holds the editing state and starts asynchronous tasks: the
 * connection test, folder creation, file-system judgement, keyring storage, Save and the Google
 * refresh-token read. Each task checks a QPointer to this model after it awaits. The counters
 * m_operation, m_judgement and m_edits let a later request make an earlier answer stale, so only
 * the newest outcome changes the state. Each change of the state is followed by `changed`, and a
 * successful Save ends with `saved` carrying the built destination.
 */
#include "ui/models/editors/DestinationEditorModel.h"

#include "engine/place/SSHCommand.h"
#include "model/ConfigurationStore.h"
#include "model/KeychainService.h"
#include "model/VolumeInspector.h"
#include "platform/VolumeLane.h"
#include "platform/WorkerPool.h"
#include "ui/models/shared/GoogleAccount.h"
#include "ui/models/shared/ViewContext.h"

#include <QPointer>
#include <QPromise>

#include <expected>
#include <memory>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

// The keyring may take seconds to answer (or to give up on a locked collection): never on the main thread.
QCoro::Task<bool> storePassphrase(QString passphrase, QUuid destinationID)
{
    // The promise is shared with the worker so it lives until the worker finishes it; the
    // coroutine only awaits its future, which keeps the keyring call on the worker.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> stored = promise->future();
    promise->start();
    WorkerPool::start([promise, passphrase, destinationID] {
        promise->addResult(KeychainService::savePassphrase(passphrase, destinationID));
        promise->finish();
    });
    co_return co_await stored;
}

} // namespace

DestinationEditorModel::DestinationEditorModel(DestinationEditorContext context, QString sourcePath,
    BackupMode defaultMode, BackupSchedule jobSchedule, ViewContext& views, QObject* parent)
    : QObject(parent)
    , m_context(views)
    , m_defaultMode(defaultMode)
    , m_jobSchedule(std::move(jobSchedule))
    , m_state(DestinationEditorState::opening(std::move(context), std::move(sourcePath)))
{
    connect(&m_context.configuration, &ConfigurationStore::changed, this, &DestinationEditorModel::changed);
    // Each change of the Google account starts a new token read, so googleSignIn() reflects the
    // account's current credentials.
    connect(&m_context.google, &GoogleAccount::changed, this,
        [this] { QCoro::Task<> started = readRefreshToken(); });
    QCoro::Task<> started = readRefreshToken();
    // Judging here gives an opened local or network destination its file-system note without
    // waiting for an edit.
    judgeFileSystem();
}

QString DestinationEditorModel::keyringFailureMessage()
{
    return QStringLiteral("The passphrase could not be saved in the keyring.");
}

void DestinationEditorModel::edit(const std::function<void(DestinationEditorState&)>& change)
{
    change(m_state);
    // Every edit raises m_edits, so a Save started earlier can tell that the fields changed while
    // its checks ran.
    ++m_edits;
    judgeFileSystem();
    Q_EMIT changed();
}

void DestinationEditorModel::judgeFileSystem()
{
    // Only local and network destinations have a folder on this computer; any other kind, or an
    // empty path, gives no folder and clears the note.
    const bool onDisk = m_state.kind == DestinationKind::local || m_state.kind == DestinationKind::network;
    const std::optional<QString> folder
        = onDisk && !m_state.path.isEmpty() ? std::optional(m_state.path) : std::nullopt;
    // Edits that leave the folder unchanged stop here, so typing in other fields starts no new
    // judgement.
    if (folder == m_judgedFolder)
        return;
    m_judgedFolder = folder;
    // The old note is cleared at once and m_judgement is raised, so an answer for the previous
    // folder that arrives later is dropped.
    m_fileSystemNote.reset();
    ++m_judgement;
    if (folder) {
        QCoro::Task<> started = runFileSystemJudgement(m_judgement, *folder);
    }
}

QCoro::Task<> DestinationEditorModel::runFileSystemJudgement(quint64 judgement, QString folder)
{
    QPointer<DestinationEditorModel> self(this);
    // The drive's device may be read to learn its format, and a drive or share may stall: one at a time on a
    // share.
    QFuture<VolumeAnswer<std::optional<QString>>> judging = VolumeLane::shared().run(
        { folder }, this, [folder] { return VolumeInspector::traits(folder).note(); });
    const VolumeAnswer<std::optional<QString>> judged = co_await judging;
    // Leaves the model untouched if it was destroyed during the wait or a newer judgement has
    // started.
    if (!self || judgement != m_judgement)
        co_return;
    // A share that is not answering is told at Save; the note waits for the next change of folder.
    const std::optional<QString> note = judged.value_or(std::nullopt);
    m_fileSystemNote = note;
    Q_EMIT changed();
}

BackupMode DestinationEditorModel::effectiveMode() const
{
    return m_state.modeOverride.value_or(m_defaultMode);
}

qint64 DestinationEditorModel::defaultRetryAttempts() const
{
    return m_context.configuration.config().settings.retryAttempts;
}

qint64 DestinationEditorModel::effectiveRetryCount() const
{
    return m_state.retryLimit.value_or(defaultRetryAttempts());
}

bool DestinationEditorModel::googleConfigured() const
{
    return m_context.google.isConfigured();
}

bool DestinationEditorModel::googleConnecting() const
{
    return m_context.google.isConnecting();
}

GoogleSignIn DestinationEditorModel::googleSignIn() const
{
    return { m_context.google.account(), m_context.google.hasRefreshToken() };
}

bool DestinationEditorModel::canSave() const
{
    return !m_saving && m_state.canSave(googleSignIn());
}

BackupDestination DestinationEditorModel::buildDestination() const
{
    return m_state.buildDestination(m_context.google.account());
}

void DestinationEditorModel::testConnection()
{
    m_state.errorMessage.reset();
    m_state.testing = true;
    Q_EMIT changed();
    // Raising m_operation makes the answers of every older test or folder creation stale. The
    // fingerprint taken now is compared with the current one when the answer arrives.
    QCoro::Task<> started = runTest(++m_operation, buildDestination(), fingerprint());
}

void DestinationEditorModel::createRemoteFolder()
{
    m_state.testing = true;
    Q_EMIT changed();
    QCoro::Task<> started = runFolderCreation(++m_operation, buildDestination());
}

QCoro::Task<> DestinationEditorModel::runTest(
    quint64 operation, BackupDestination destination, QString startFingerprint)
{
    QPointer<DestinationEditorModel> self(this);
    auto probing = SSHCommand::probe(std::move(destination), SSHCommand::probeTimeout);
    const SSHCommand::ProbeResult result = co_await probing;
    if (!self || operation != m_operation)
        co_return;
    m_state.testing = false;
    // Success needs the folder both to exist and to be writable; an existing read-only folder
    // counts as a failed test.
    m_state.testSucceeded = result.folderExists && result.writable;
    m_state.testMessage = result.message;
    m_state.createdFolder = false;
    // The test vouches only for the settings it reached: fields edited meanwhile need a test of their own.
    if (*m_state.testSucceeded && startFingerprint == fingerprint())
        m_state.testedFingerprint = startFingerprint;
    else
        m_state.testedFingerprint.reset();
    Q_EMIT changed();
}

QCoro::Task<> DestinationEditorModel::runFolderCreation(quint64 operation, BackupDestination destination)
{
    QPointer<DestinationEditorModel> self(this);
    auto creating = SSHCommand::createFolder(std::move(destination));
    const SSHCommand::FolderCreation result = co_await creating;
    if (!self || operation != m_operation)
        co_return;
    m_state.testing = false;
    m_state.createdFolder = result.created;
    if (result.created) {
        // On success the model hands over to a fresh test, which raises m_operation again, sets
        // testing back to true and emits `changed` itself.
        testConnection();
        co_return;
    }
    m_state.testSucceeded = false;
    m_state.testMessage
        = result.output.isEmpty() ? QStringLiteral("The folder could not be created.") : result.output;
    Q_EMIT changed();
}

void DestinationEditorModel::saveKey()
{
    // An empty passphrase, or a store already under way, makes this do nothing, so repeated
    // presses start no second store.
    if (m_state.passphrase.isEmpty() || m_savingKey)
        return;
    m_savingKey = true;
    QCoro::Task<> started = runSaveKey(m_state.passphrase);
}

QCoro::Task<> DestinationEditorModel::runSaveKey(QString passphrase)
{
    QPointer<DestinationEditorModel> self(this);
    auto storing = storePassphrase(passphrase, m_state.context.destination.id);
    const bool stored = co_await storing;
    // Only destruction is checked: tests and edits do not supersede a key store, so its answer is
    // applied whenever the model still exists.
    if (!self)
        co_return;
    m_savingKey = false;
    if (!stored) {
        // The typed passphrase stays, so the user can try again.
        m_state.errorMessage = keyringFailureMessage();
        Q_EMIT changed();
        co_return;
    }
    // Clears only the keyring's own message, so an error from Save's checks stays in place.
    if (m_state.errorMessage == keyringFailureMessage())
        m_state.errorMessage.reset();
    // Text typed while the keyring answered was not stored: it stays in the field.
    if (m_state.passphrase == passphrase)
        m_state.passphrase.clear();
    m_state.testMessage = QStringLiteral("Passphrase saved in the keyring.");
    m_state.testSucceeded = true;
    Q_EMIT changed();
}

void DestinationEditorModel::signIn()
{
    m_context.google.signIn();
}

void DestinationEditorModel::save()
{
    // Presses while a Save runs are ignored; canSave() also reports false for that time.
    if (m_saving)
        return;
    m_saving = true;
    m_state.errorMessage.reset();
    Q_EMIT changed();
    // The state and the sign-in are passed by value, so the worker checks a snapshot that later
    // edits cannot change. The current m_edits goes with them to detect such edits.
    QCoro::Task<> started = runSave(m_edits, m_state, googleSignIn());
}

QCoro::Task<> DestinationEditorModel::runSave(
    quint64 edits, DestinationEditorState state, GoogleSignIn google)
{
    QPointer<DestinationEditorModel> self(this);
    // The checks look at the destination's folder and the identity file, and the folder's path is resolved:
    // on a worker, one at a time on a share, so a drive or share that stops answering holds the sheet's Save,
    // never the windows.
    QFuture<VolumeAnswer<std::expected<BackupDestination, QString>>> checking = VolumeLane::shared().run(
        state.pathsAsked(), this, [state, google]() -> std::expected<BackupDestination, QString> {
            if (std::optional<QString> problem = state.validate(google))
                return std::unexpected(std::move(*problem));
            return state.buildDestination(google.account);
        });
    const VolumeAnswer<std::expected<BackupDestination, QString>> answered = co_await checking;
    if (!self)
        co_return;
    // A volume that did not answer becomes a failure carrying the lane error's sentence, handled
    // like a validation problem.
    const std::expected<BackupDestination, QString> checked
        = answered ? *answered : std::unexpected(answered.error().sentence());
    if (edits != m_edits) {
        // Fields edited meanwhile were not checked: the person saves them again.
        m_saving = false;
        Q_EMIT changed();
        co_return;
    }
    if (!checked) {
        m_saving = false;
        m_state.errorMessage = checked.error();
        Q_EMIT changed();
        co_return;
    }
    // For an SSH destination with a typed passphrase, the key is stored before `saved` is emitted.
    // If the keyring fails, Save stops with the keyring message and the passphrase stays in the
    // field.
    if (m_state.kind == DestinationKind::ssh && !m_state.passphrase.isEmpty()) {
        auto storing = storePassphrase(m_state.passphrase, m_state.context.destination.id);
        const bool stored = co_await storing;
        if (!self)
            co_return;
        if (!stored) {
            m_saving = false;
            m_state.errorMessage = keyringFailureMessage();
            Q_EMIT changed();
            co_return;
        }
    }
    m_saving = false;
    Q_EMIT changed();
    // The destination emitted is the one built on the worker from the snapshot; it matches the
    // current fields because m_edits has not changed.
    Q_EMIT saved(*checked);
}

QCoro::Task<> DestinationEditorModel::readRefreshToken()
{
    QPointer<DestinationEditorModel> self(this);
    // Fills the credential store's cache, which googleSignIn() reads on every redraw.
    auto reading = m_context.google.readRefreshToken();
    co_await reading;
    if (self)
        Q_EMIT changed();
}

} // namespace mv
