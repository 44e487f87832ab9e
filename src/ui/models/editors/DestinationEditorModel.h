#pragma once

#include "model/BackupSchedule.h"
#include "model/Enumerations.h"
#include "ui/models/editors/DestinationEditorState.h"

#include <QObject>

#include <functional>

#include <qcoro/qcorotask.h>

namespace mv {

struct ViewContext;

// The destination editor's logic behind its widgets: the editing state, the Google account as the sheet
// sees it, the SSH connection test and folder creation against the server, the passphrase kept in the
// keyring, and Save. Lives on the main thread; ssh and the keyring are reached from workers, and only the
// newest test or folder creation may change what is shown. `changed` follows every change of the state.
class DestinationEditorModel : public QObject {
    Q_OBJECT
public:
    DestinationEditorModel(DestinationEditorContext context, QString sourcePath, BackupMode defaultMode,
        BackupSchedule jobSchedule, ViewContext& views, QObject* parent = nullptr);

    const DestinationEditorState& state() const { return m_state; }
    // Applies a change of the fields and tells the views.
    void edit(const std::function<void(DestinationEditorState&)>& change);

    BackupMode defaultMode() const { return m_defaultMode; }
    const BackupSchedule& jobSchedule() const { return m_jobSchedule; }
    // The mode a run of this destination uses: the override, else the job's.
    BackupMode effectiveMode() const;
    // The configured retry count, read live from the settings.
    qint64 defaultRetryAttempts() const;
    // The retries a failed run of this destination gets: its own limit, else the settings'.
    qint64 effectiveRetryCount() const;

    bool googleConfigured() const;
    bool googleConnecting() const;
    GoogleSignIn googleSignIn() const;

    QString fingerprint() const { return m_state.fingerprint(); }
    bool canSave() const;
    // What Save hands back: the path of a folder of this computer asks its disk, so Save builds it on a
    // worker; the SSH test asks no disk for what it builds.
    BackupDestination buildDestination() const;

    // Starts a test of the current SSH settings; the outcome arrives later.
    void testConnection();
    // Creates the remote folder of the current settings, then tests again.
    void createRemoteFolder();
    // Stores the typed passphrase in the keyring under the destination's identifier.
    void saveKey();
    // Starts a browser sign-in with Google; the account row follows the account's own state.
    void signIn();
    // Validates on a worker (the checks ask the destination's disk), stores a typed passphrase, then
    // announces the destination through `saved`. A failure leaves a message in the footer and announces
    // nothing; so does an edit made while it is checked, which the check did not see. Save cannot be pressed
    // again meanwhile.
    void save();
    bool isSaving() const { return m_saving; }
    // What the file system of the chosen folder of a local or network destination cannot keep
    // (FileSystemTraits::note), judged off the main thread each time the folder or the kind changes; none
    // until it is known, and where it keeps everything.
    const std::optional<QString>& fileSystemNote() const { return m_fileSystemNote; }

    static QString keyringFailureMessage();

Q_SIGNALS:
    void changed();
    void saved(const BackupDestination& destination);

private:
    QCoro::Task<> runTest(quint64 operation, BackupDestination destination, QString startFingerprint);
    QCoro::Task<> runFolderCreation(quint64 operation, BackupDestination destination);
    QCoro::Task<> runSaveKey(QString passphrase);
    QCoro::Task<> runSave(quint64 edits, DestinationEditorState state, GoogleSignIn google);
    QCoro::Task<> readRefreshToken();
    // Judges the folder of the state as it is now, unless it is the one judged last.
    void judgeFileSystem();
    QCoro::Task<> runFileSystemJudgement(quint64 judgement, QString folder);

    ViewContext& m_context;
    BackupMode m_defaultMode;
    BackupSchedule m_jobSchedule;
    DestinationEditorState m_state;
    quint64 m_operation = 0; // the newest test or folder creation; older outcomes are dropped
    bool m_saving = false; // from Save until its checks and the keyring have answered
    quint64 m_edits = 0; // edits so far: a Save's checks vouch only for the fields they were given
    bool m_savingKey = false;
    std::optional<QString> m_judgedFolder; // the folder whose file system was last judged, or is being
    quint64 m_judgement = 0; // the newest judgement; older answers are dropped
    std::optional<QString> m_fileSystemNote;
};

} // namespace mv
