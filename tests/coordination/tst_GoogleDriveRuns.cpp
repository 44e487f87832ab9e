#include "coordination/RunPhaseGroups.h"
#include "drive/TransferPass.h"
#include "google/GoogleDriveItem.h"
#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/FakeGoogleServer.h"
#include "support/FakeGoogleSuite.h"
#include "support/HungShareFixture.h"
#include "support/IntegrationTimeout.h"
#include "support/Mount.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using namespace mv;
using namespace std::chrono_literals;
using mv::test::drive;
using mv::test::FakeGoogleServer;
using mv::test::FakeGoogleSuite;
using mv::test::local;
using mv::test::Place;

using Harness = mv::test::CoordinatorHarness;

namespace {

const QString folderType = QString::fromLatin1(GoogleDriveItem::folderMimeType);
const QString account = QStringLiteral("person@example.com"); // the fake server's account

// The upload requests that start a session for a new file.
constexpr char uploadPath[] = "/upload/drive/v3/files";

QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Every change of the run's entry while it is in `runs`, in order.
struct EntryRecorder {
    QList<RunProgress> seen;

    EntryRecorder(Harness& h, const RunKey& key)
    {
        QObject::connect(&h.coordinator, &BackupCoordinator::runChanged, &h.coordinator,
            [this, &h, key](const RunKey& changed) {
                if (const auto run = h.coordinator.run(changed); run && changed == key)
                    seen.append(run->progress);
            });
    }

    // The (phase, message) pairs in order, each repeat once.
    QStringList phases() const
    {
        QStringList texts;
        for (const RunProgress& progress : seen) {
            const QString text = toString(progress.phase) + u'|' + progress.message.value_or(QString());
            if (texts.isEmpty() || texts.last() != text)
                texts.append(text);
        }
        return texts;
    }
};

} // namespace

// Backups to Google Drive through the coordinator: planning, the mirror preview, the upload with its
// progress, pause and cancel, retries that resume, the three endings, and a source on a share that stops
// answering, against the fake Google server.
class tst_GoogleDriveRuns : public FakeGoogleSuite {
    Q_OBJECT

    bool m_canMount = false;

    // Imports the fake server's client and signs in through the harness's browser.
    void signIn(Harness& h)
    {
        const QJsonObject client { { "installed",
            QJsonObject { { "client_id", FakeGoogleServer::clientID },
                { "client_secret", FakeGoogleServer::clientSecret } } } };
        const QString path = h.files.write("client.json", QJsonDocument(client).toJson());
        if (test::waitForOutcome(h.googleAuth.importClientFile(path)).error
            || test::waitForOutcome(h.googleAuth.connect()).error || !h.googleAuth.account())
            qFatal("cannot sign in to the fake Google server");
    }

    QString seed(const QString& name, const QString& parent, bool folder = false)
    {
        return m_server.seedDriveItem(name, parent, folder ? folderType : "text/plain");
    }

    // The Drive items (trashed ones too) whose parent is `parentID`, by name.
    QHash<QString, QJsonObject> children(const QString& parentID)
    {
        QHash<QString, QJsonObject> found;
        const QJsonObject items = m_server.state()["drive"].toObject()["items"].toObject();
        for (const QJsonValue& value : items) {
            const QJsonObject item = value.toObject();
            if (item["parents"].toArray().contains(parentID))
                found.insert(item["name"].toString(), item);
        }
        return found;
    }

    // The folder a destination named "Cloud" writes to, below the application's folder.
    QString cloudFolderID()
    {
        const QString application
            = children(FakeGoogleServer::driveRootID).value("Marrowvale")["id"].toString();
        return children(application).value("Cloud")["id"].toString();
    }

    int requestsToUpload(const QString& method)
    {
        int count = 0;
        for (const QJsonValue& request : m_server.requestsTo(uploadPath))
            count += request.toObject()["method"] == method;
        return count;
    }
    int sessionsStarted() { return requestsToUpload("POST"); }
    // The listings of the whole Drive tree that open each upload.
    int treeListings()
    {
        int count = 0;
        for (const QJsonValue& request : m_server.requestsTo("/drive/v3/files")) {
            for (const QJsonValue& pair : request.toObject()["query"].toArray())
                count += pair.toArray() == QJsonArray { "q", "trashed = false" };
        }
        return count;
    }
    // The fake records a PUT before a rule holds its answer: the run is then under way with bytes in
    // flight, and no longer between pieces, where a pause would hold it.
    int chunksInFlightOrSent() { return requestsToUpload("PUT"); }

private Q_SLOTS:
    void initTestCase()
    {
        m_canMount = test::enterPrivateMountNamespace();
        QVERIFY(m_server.isRunning());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // A first run uploads the tree and records it; a second finds everything in Drive and uploads nothing.
    void firstRunUploadsSecondRunSkips()
    {
        Harness h(m_server.baseUrl());
        signIn(h);
        MV_TRY_VERIFY(h.notifications.authorized());
        const BackupJob job = h.addJob("Docs", drive("Cloud"));
        h.files.write("sources/Docs/notes/c.txt", "gamma");
        EntryRecorder entry(h, Harness::key(job));
        const RunKey key = h.enqueue(job);

        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::success);
        QCOMPARE(row.bytesTransferred, qint64(5 + 4 + 5));
        QCOMPARE(row.filesCopied, qint64(3));
        QCOMPARE(row.filesUpdated, qint64(0));
        QCOMPARE(row.filesDeleted, qint64(0));
        QCOMPARE(row.errorSummary, std::nullopt);
        QCOMPARE(row.endedAt, std::optional(h.clock.now()));
        QVERIFY(row.logPath && QFileInfo::exists(*row.logPath));

        const QString folderID = cloudFolderID();
        QVERIFY(!folderID.isEmpty());
        const auto uploaded = children(folderID);
        QCOMPARE(uploaded.value("a.txt")["md5Checksum"].toString(), md5("alpha"));
        QCOMPARE(uploaded.value("b.txt")["md5Checksum"].toString(), md5("beta"));
        const QString notesID = uploaded.value("notes")["id"].toString();
        QCOMPARE(children(notesID).value("c.txt")["md5Checksum"].toString(), md5("gamma"));

        const BackupDestination status = h.destination(key);
        QCOMPARE(h.lastResult(key), "success");
        QCOMPARE(status.lastSuccess, std::optional(h.clock.now()));
        QCOMPARE(status.lastAttempt, std::optional(h.clock.now()));
        QCOMPARE(status.lastError, std::nullopt);
        QCOMPARE(status.googleFolderID, std::optional(folderID));
        QCOMPARE(status.googleAccount, std::optional(account));

        const QStringList phases = entry.phases();
        QCOMPARE(phases.mid(0, 2),
            QStringList({ "preparing|Checking folders", "preparing|Finding files to back up" }));
        QVERIFY2(phases.contains("running|Checking Google Drive"), qPrintable(phases.join(", ")));
        QCOMPARE(phases.last(), "completed|Google Drive backup complete");
        // Figures only grow while the upload runs; the final entry reports the whole tree.
        qint64 filesDone = 0;
        for (const RunProgress& progress : entry.seen) {
            if (progress.phase != RunPhase::running)
                continue;
            QVERIFY(progress.filesCompleted >= filesDone);
            filesDone = progress.filesCompleted;
            QCOMPARE(progress.filesTotal, qint64(3));
        }
        const RunProgress final = h.progress(key);
        QCOMPARE(final.fraction, std::optional(1.0));
        QCOMPARE(final.filesCompleted, qint64(3));
        QCOMPARE(final.bytesTransferred, qint64(14));
        QVERIFY(!h.coordinator.issue());
        QCOMPARE(h.finished, QList<RunKey> { key });

        h.clock.advance(1min); // the second run's row is the newer
        const int sessions = sessionsStarted();
        QCOMPARE(sessions, 3);
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 2);
        const BackupRunRecord again = h.rows().front();
        QVERIFY(again.id != row.id);
        QCOMPARE(again.result, RunResult::success);
        QCOMPARE(again.bytesTransferred, qint64(0));
        QCOMPARE(again.filesCopied, qint64(0));
        QCOMPARE(sessionsStarted(), sessions);
        QCOMPARE(h.progress(key).filesCompleted, qint64(3)); // skipped ones count as done
        // A small, quick success is not worth a desktop notice.
        QVERIFY(h.server.settle(h.bus.connection()));
        QVERIFY(h.server.notices().isEmpty());
    }

    // Every item the run could not back up gets a line in its log with the reason, and the summary says how
    // many more the log names; what a mirror trashed is told after them and never counted among them.
    void skippedItemsAreNamedInTheLog_data()
    {
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<int>("extras"); // Drive items the source lacks, trashed by a confirmed mirror
        QTest::addColumn<QString>("ending");
        const QString more = " … and 3 more; see the log.";
        QTest::newRow("incremental") << BackupMode::incremental << 0 << more;
        QTest::newRow("mirror with nothing to trash") << BackupMode::mirror << 0 << more;
        QTest::newRow("mirror that trashed 2 items")
            << BackupMode::mirror << 2 << more + " Removed 2 Drive items not present in the source.";
    }
    void skippedItemsAreNamedInTheLog()
    {
        QFETCH(BackupMode, mode);
        QFETCH(int, extras);
        QFETCH(QString, ending);
        Harness h(m_server.baseUrl());
        signIn(h);
        if (extras > 0) {
            const QString folder
                = seed("Cloud", seed("Marrowvale", FakeGoogleServer::driveRootID, true), true);
            for (int extra = 1; extra <= extras; ++extra)
                seed(QStringLiteral("old-%1.txt").arg(extra), folder);
        }
        const BackupJob job = h.addJob("Docs", drive("Cloud"), mode);
        const QByteArray source = QFile::encodeName(job.source.path);
        QVERIFY(QFile::link("a.txt", job.source.path + "/link-1"));
        QVERIFY(QFile::link("b.txt", job.source.path + "/link-2"));
        const int badName = ::open(source + "/caf\xe9.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(badName >= 0);
        ::close(badName);
        QCOMPARE(::mkfifo(source + "/pipe", 0600), 0);
        h.enqueue(job, extras > 0);
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::success);
        QCOMPARE(row.filesDeleted, extras);
        QVERIFY2(
            row.errorSummary.value_or("").endsWith(ending), qPrintable(row.errorSummary.value_or("none")));
        QVERIFY(row.logPath);
        QStringList skipped;
        for (const QByteArray& line : test::TempDir::read(*row.logPath).split('\n')) {
            if (line.startsWith("SKIP "))
                skipped << QString::fromUtf8(line);
        }
        skipped.sort();
        QCOMPARE(skipped.size(), 4);
        QVERIFY2(skipped[0].startsWith("SKIP Skipped caf")
                && skipped[0].endsWith(", whose name is not valid "
                                       "UTF-8. Google Drive cannot "
                                       "store it."),
            qPrintable(skipped[0]));
        QCOMPARE(skipped.mid(1),
            (QStringList { "SKIP Skipped pipe, a socket, pipe or device. Google Drive cannot store it.",
                "SKIP Skipped symbolic link link-1. Google Drive cannot store it.",
                "SKIP Skipped symbolic link link-2. Google Drive cannot store it." }));
    }

    // A mirror trashes the Drive files the source lacks only when the user confirmed it, or when there is
    // nothing to trash; otherwise it asks first and changes nothing.
    void mirrorTrashesOnlyWhenConfirmed_data()
    {
        QTest::addColumn<bool>("extra"); // Drive holds old.txt, which the source lacks
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<RunResult>("result");
        QTest::newRow("confirmed, with an extra") << true << true << RunResult::success;
        QTest::newRow("unconfirmed, with an extra") << true << false << RunResult::skipped;
        QTest::newRow("unconfirmed, nothing to trash") << false << false << RunResult::success;
    }
    void mirrorTrashesOnlyWhenConfirmed()
    {
        QFETCH(bool, extra);
        QFETCH(bool, confirmed);
        QFETCH(RunResult, result);
        Harness h(m_server.baseUrl());
        signIn(h);
        MV_TRY_VERIFY(h.notifications.authorized());
        const QString application = seed("Marrowvale", FakeGoogleServer::driveRootID, true);
        const QString folder = seed("Cloud", application, true);
        const QString kept = seed("a.txt", folder);
        if (extra)
            seed("old.txt", folder);
        const RunKey key = h.enqueue(h.addJob("Docs", drive("Cloud"), BackupMode::mirror), confirmed);

        MV_TRY_COMPARE(h.recorded, 1);
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, result);
        const auto items = children(folder);
        if (result == RunResult::skipped) {
            const QString waiting
                = "Mirror would delete 1 items at Docs SSD. Open the dashboard to review and confirm.";
            QCOMPARE(row.errorSummary, std::optional(waiting));
            QCOMPARE(h.phase(key), "waiting");
            QCOMPARE(h.message(key), "Needs confirmation");
            QCOMPARE(h.coordinator.issue()->title, "Mirror needs confirmation");
            QCOMPARE(items.value("old.txt")["trashed"].toBool(), false);
            QCOMPARE(sessionsStarted(), 0);
            MV_TRY_COMPARE(h.server.notices().size(), 1);
            QCOMPARE(h.server.notices().first().title, "Docs could not finish");
            return;
        }
        QCOMPARE(row.filesDeleted, qint64(extra ? 1 : 0));
        // The engine's warnings make no failure: the first is the summary and the entry's last word. A
        // removal of nothing says nothing.
        const std::optional<QString> removed = extra
            ? std::optional<QString>("Removed 1 Drive items not present in the source.")
            : std::nullopt;
        QCOMPARE(row.errorSummary, removed);
        QCOMPARE(h.message(key), removed.value_or("Google Drive backup complete"));
        QCOMPARE(h.destination(key).lastError, removed);
        if (extra)
            QCOMPARE(items.value("old.txt")["trashed"].toBool(), true);
        QCOMPARE(items.value("a.txt")["id"].toString(), kept); // replaced in place, never trashed
        QCOMPARE(items.value("a.txt")["trashed"].toBool(), false);
        QCOMPARE(items.value("b.txt")["md5Checksum"].toString(), md5("beta"));
        QCOMPARE(h.phase(key), "completed");
    }

    // A confirmed mirror with nothing to trash covers only that: what appears in the Drive folder before a
    // later attempt (another computer's backup) is not trashed, whether it came while a failed attempt
    // waited for its retry or while the run waited in the queue behind another. The run asks first.
    void aConfirmationCoversWhatItsPreviewShowed_data()
    {
        QTest::addColumn<bool>("retried"); // else it waits in the queue
        QTest::newRow("a retry after a failed attempt") << true;
        QTest::newRow("a run that waited in the queue") << false;
    }
    void aConfirmationCoversWhatItsPreviewShowed()
    {
        QFETCH(bool, retried);
        Harness h(m_server.baseUrl());
        signIn(h);
        h.settings([](AppSettings& s) {
            s.retryAttempts = 1;
            s.retryDelaySeconds = 5;
            s.maxConcurrentJobs = 1;
        });
        const QString application = seed("Marrowvale", FakeGoogleServer::driveRootID, true);
        const QString folder = seed("Cloud", application, true);
        const BackupJob job = h.addJob("Docs", drive("Cloud"), BackupMode::mirror);
        if (retried) {
            m_server.addFaults({ QJsonObject { { "method", "POST" }, { "path", uploadPath }, { "times", 1 },
                { "status", 403 }, { "body", "{\"error\":{\"code\":403,\"message\":\"Forbidden\"}}" } } });
        } else {
            h.rsync.setBehaviour("photos", mv::test::ScriptedRsync::holdUntilReleased());
            const RunKey ahead = h.enqueue(h.addJob("Photos", local("photos")));
            MV_TRY_COMPARE(h.phase(ahead), "running");
        }
        const RunKey key = h.enqueue(job, true);
        if (retried)
            MV_TRY_COMPARE(h.message(key), "Retrying in 5s (1/1)");
        else
            QCOMPARE(h.phase(key), "queued");

        const QStringList theirs { seed("notes.txt", folder),
            seed("report.txt", seed("laptop", folder, true)) };
        if (retried)
            h.clock.advance(5s);
        else
            h.rsync.release("photos");
        MV_TRY_COMPARE(h.recorded, retried ? 1 : 2);

        const std::vector<BackupRunRecord> rows = h.rows();
        const auto docs = std::ranges::find(rows, QStringLiteral("Docs"), &BackupRunRecord::jobName);
        QVERIFY(docs != rows.end());
        const BackupRunRecord row = *docs;
        QCOMPARE(row.result, RunResult::skipped);
        QCOMPARE(row.errorSummary,
            std::optional<QString>(
                "Mirror would delete 3 items at Docs SSD. Open the dashboard to review and confirm."));
        QCOMPARE(h.message(key), "Needs confirmation");
        for (const QString& id : theirs)
            QCOMPARE(m_server.requestsTo("/drive/v3/files/" + id).size(), 0);
        QCOMPARE(children(folder).value("notes.txt")["trashed"].toBool(), false);
    }

    // A run the program could not end (killed while it trashes) reads interrupted at the next start, and its
    // row leads to the log, which names what was trashed before the end.
    void interruptedRowLeadsToItsLog()
    {
        Harness h(m_server.baseUrl());
        signIn(h);
        const QString application = seed("Marrowvale", FakeGoogleServer::driveRootID, true);
        const QString folder = seed("Cloud", application, true);
        const QStringList extras { seed("old1.txt", folder), seed("old2.txt", folder),
            seed("old3.txt", folder) };
        m_server.addFaults({ QJsonObject { { "method", "PATCH" }, { "nth", 2 }, { "hold", true } } });
        h.enqueue(h.addJob("Docs", drive("Cloud"), BackupMode::mirror), true);
        const auto trashesAsked = [&] {
            int count = 0;
            for (const QString& id : extras)
                count += int(m_server.requestsTo("/drive/v3/files/" + id).size());
            return count;
        };
        MV_TRY_COMPARE(trashesAsked(), 2);

        // The next launch opens the history while this run still holds its second trash.
        const BackupRunRecord row = h.rowAfterRelaunch();
        QCOMPARE(row.result, RunResult::interrupted);
        QCOMPARE(row.errorSummary,
            std::optional<QString>("Marrowvale stopped before this run ended. Its log lists what was done."));
        QVERIFY(row.logPath);
        QCOMPARE(test::TempDir::read(*row.logPath).count("TRASH old"), 1);
        m_server.release();
    }

    // A cancel ends the run cancelled, with what the stopped (or the last failed) attempt had uploaded;
    // what was uploaded stays in Drive.
    void cancel_data()
    {
        QTest::addColumn<bool>("duringRetryWait"); // else while a file is on its way
        QTest::newRow("during an upload") << false;
        QTest::newRow("during the retry countdown") << true;
    }
    void cancel()
    {
        QFETCH(bool, duringRetryWait);
        Harness h(m_server.baseUrl());
        signIn(h);
        MV_TRY_VERIFY(h.notifications.authorized());
        h.settings([](AppSettings& s) { s.retryAttempts = 1; });
        // During the countdown, a.txt is up and b.txt's session was refused: its 4 bytes name it, whichever
        // of the two sessions, both on their way together, the server is asked for first.
        if (duringRetryWait)
            m_server.addFaults({ QJsonObject { { "method", "POST" }, { "path", uploadPath },
                { "header", QJsonObject { { "X-Upload-Content-Length", "4" } } }, { "status", 403 },
                { "body", "{\"error\":{\"code\":403,\"message\":\"Forbidden\"}}" } } });
        else // every file's bytes are held back, so the cancel finds the run uploading
            m_server.addFaults(
                { QJsonObject { { "method", "PUT" }, { "path", uploadPath }, { "delay", 60 } } });
        const RunKey key = h.enqueue(h.addJob("Docs", drive("Cloud")));
        if (duringRetryWait) {
            MV_TRY_COMPARE(h.phase(key), "waiting");
        } else {
            MV_TRY_VERIFY(chunksInFlightOrSent() > 0);
            QCOMPARE(h.phase(key), "running");
        }

        h.coordinator.cancel(key.jobID, key.destinationID);
        QCOMPARE(h.phase(key), "cancelling");
        QCOMPARE(h.message(key), "Stopping safely");
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::cancelled);
        QCOMPARE(row.errorSummary,
            std::optional(
                QStringLiteral("Cancelled by the user. Files already uploaded stay in Google Drive.")));
        // The row counts what is in Drive: a.txt when b.txt was refused, whatever got through otherwise.
        qint64 inDrive = 0;
        qint64 bytesInDrive = 0;
        for (const QJsonObject& item : children(cloudFolderID())) {
            inDrive += item["mimeType"] != folderType;
            bytesInDrive += item["size"].toString().toLongLong();
        }
        if (duringRetryWait)
            QCOMPARE(inDrive, qint64(1));
        QCOMPARE(row.filesCopied, inDrive);
        QCOMPARE(row.bytesTransferred, bytesInDrive);
        QCOMPARE(row.endedAt, std::optional(h.clock.now()));
        QVERIFY(row.logPath);
        const BackupDestination status = h.destination(key);
        QCOMPARE(h.lastResult(key), "cancelled");
        QCOMPARE(status.lastError, std::optional(QStringLiteral("Cancelled")));
        QCOMPARE(status.lastAttempt, std::optional(h.clock.now()));
        QCOMPARE(status.lastSuccess, std::nullopt);
        QCOMPARE(status.googleFolderID, std::nullopt); // a cancel records no folder
        QCOMPARE(h.phase(key), "cancelled");
        QCOMPARE(h.message(key), "Cancelled. Files already uploaded were kept.");
        QVERIFY(!h.coordinator.issue());
        QVERIFY(h.server.settle(h.bus.connection()));
        QVERIFY(h.server.notices().isEmpty());
        if (duringRetryWait)
            QCOMPARE(children(cloudFolderID()).value("a.txt")["md5Checksum"].toString(), md5("alpha"));
    }

    // A pause holds the run at its next file and keeps the entry paused whatever progress still arrives;
    // a resume lets it finish.
    void pauseHoldsTheRunUntilResumed()
    {
        Harness h(m_server.baseUrl());
        signIn(h);
        // Every file of the first window is held back until the pause, so the pause finds the run uploading
        // with as many small files on their way as go together, none finished, and more still waiting to
        // start. Holding only one would let the others finish and the next ones start before the pause.
        const int together = int(GoogleDriveEngine::TransferPass::uploadsInFlight);
        m_server.addFaults({ QJsonObject {
            { "method", "PUT" }, { "path", uploadPath }, { "hold", true }, { "times", together } } });
        const BackupJob job = h.addJob("Docs", drive("Cloud"));
        const int files = together + 2;
        for (int i = 2; i < files; ++i)
            h.files.write(QStringLiteral("sources/Docs/more-%1.txt").arg(i), "more");
        const RunKey key = h.enqueue(job);
        MV_TRY_COMPARE(chunksInFlightOrSent(), together);
        QCOMPARE(h.phase(key), "running");

        h.coordinator.pause(key.jobID, key.destinationID);
        QCOMPARE(h.phase(key), "paused");
        QCOMPARE(h.message(key), "Paused");
        m_server.release();
        // The held file arrives while paused, and those beside it may follow it at once.
        MV_TRY_VERIFY(h.progress(key).filesCompleted >= 1);
        QCOMPARE(h.phase(key), "paused");
        // Those already on their way may finish; no other file starts before the resume.
        QCOMPARE(sessionsStarted(), together);

        h.coordinator.resume(key.jobID, key.destinationID);
        QCOMPARE(h.phase(key), "running");
        MV_TRY_COMPARE(h.recorded, 1);
        QCOMPARE(h.rows().front().result, RunResult::success);
        QCOMPARE(h.rows().front().filesCopied, qint64(files));
    }

    // A failed upload waits and tries again; the next attempt plans afresh and continues the file's
    // upload session where Drive stopped instead of sending it again from the start. The row counts what
    // both attempts uploaded and leads to the run's one log, which holds both.
    void failedAttemptIsRetriedAndResumes()
    {
        Harness h(m_server.baseUrl());
        signIn(h);
        h.settings([](AppSettings& s) {
            s.retryAttempts = 1;
            s.retryDelaySeconds = 2; // waits at least 5 s
        });
        const QByteArray big(2 * 1048576 + 1000, 'z');
        const BackupJob job = h.addJob("Docs", drive("Cloud"));
        h.files.write("sources/Docs/big.bin", big);
        const QString secondChunk = QStringLiteral("bytes 1048576-2097151/%1").arg(big.size());
        m_server.addFaults({ QJsonObject { { "method", "PUT" }, { "path", uploadPath },
            { "header", QJsonObject { { "Content-Range", secondChunk } } }, { "status", 403 },
            { "body", "{\"error\":{\"code\":403,\"message\":\"The user rate limit was exceeded\"}}" } } });
        const RunKey key = h.enqueue(job);

        MV_TRY_COMPARE(h.phase(key), "waiting");
        QCOMPARE(h.message(key), "Retrying in 5s (1/1)");
        QCOMPARE(h.rows().front().result, RunResult::running);
        control("DELETE", "faults");
        h.clock.advance(4s);
        QCOMPARE(h.phase(key), "waiting");
        h.clock.advance(1s);
        MV_TRY_COMPARE(h.recorded, 1);

        QCOMPARE(h.rows().size(), size_t(1));
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::success);
        QCOMPARE(row.filesCopied, qint64(3));
        QVERIFY(row.logPath);
        QCOMPARE(h.logs(), QStringList { QFileInfo(*row.logPath).fileName() });
        const QByteArray log = test::TempDir::read(*row.logPath);
        QVERIFY(log.startsWith("Attempt 1 of 2\n"));
        QVERIFY(log.contains("\nAttempt 2 of 2\n"));
        const auto items = children(cloudFolderID());
        QCOMPARE(items.value("big.bin")["md5Checksum"].toString(), md5(big));
        // One session for big.bin over both attempts, and its first mebibyte was sent once.
        int bigSessions = 0;
        for (const QJsonValue& session : m_server.state()["upload"].toObject()["sessions"].toObject())
            bigSessions += session.toObject()["name"] == "big.bin";
        QCOMPARE(bigSessions, 1);
        int firstChunks = 0;
        for (const QJsonValue& request : m_server.requestsTo(uploadPath)) {
            for (const QJsonValue& header : request.toObject()["headers"].toArray()) {
                const QJsonArray pair = header.toArray();
                firstChunks += pair[0].toString().compare("Content-Range", Qt::CaseInsensitive) == 0
                    && pair[1].toString().startsWith("bytes 0-")
                    && pair[1].toString().endsWith(QStringLiteral("/%1").arg(big.size()));
            }
        }
        QCOMPARE(firstChunks, 1);
    }

    // The last failed attempt records the failure, raises the "could not upload" issue and notifies. The
    // destination's retry limit counts up to 5, and a delay under 5 s waits 5 s.
    void failureRaisesTheIssueAndNotifies_data()
    {
        QTest::addColumn<int>("retryLimit");
        QTest::addColumn<int>("retries");
        QTest::newRow("no retries") << 0 << 0;
        QTest::newRow("7 retries allowed, 5 made") << 7 << 5;
    }
    void failureRaisesTheIssueAndNotifies()
    {
        QFETCH(int, retryLimit);
        QFETCH(int, retries);
        Harness h(m_server.baseUrl());
        signIn(h);
        MV_TRY_VERIFY(h.notifications.authorized());
        h.settings([](AppSettings& s) { s.retryDelaySeconds = 2; });
        BackupJob job = h.addJob("Docs", drive("Cloud"));
        job.destinations[0].retryLimit = retryLimit;
        h.store.replaceJob(job);
        m_server.addFaults({ QJsonObject { { "method", "POST" }, { "path", uploadPath }, { "status", 403 },
            { "reason", "storageQuotaExceeded" }, { "domain", "usageLimits" },
            { "message", "The user's Drive storage quota has been exceeded." } } });
        const RunKey key = h.enqueue(job);
        for (int retry = 1; retry <= retries; ++retry) {
            MV_TRY_COMPARE(h.message(key), QStringLiteral("Retrying in 5s (%1/%2)").arg(retry).arg(retries));
            QCOMPARE(h.phase(key), "waiting");
            QVERIFY(!h.coordinator.issue());
            h.clock.advance(5s);
        }

        MV_TRY_COMPARE(h.recorded, 1);
        QCOMPARE(h.rows().size(), size_t(1));
        const BackupRunRecord row = h.rows().front();
        QCOMPARE(row.result, RunResult::failed);
        QVERIFY(row.errorSummary && !row.errorSummary->isEmpty());
        const QString message = *row.errorSummary;
        QVERIFY2(message.contains("quota has been exceeded"), qPrintable(message));
        QVERIFY(row.logPath && QFileInfo::exists(*row.logPath));
        const BackupDestination status = h.destination(key);
        QCOMPARE(h.lastResult(key), "failed");
        QCOMPARE(status.lastError, std::optional(message));
        QCOMPARE(status.lastSuccess, std::nullopt);
        QCOMPARE(status.googleFolderID, std::optional(cloudFolderID()));
        QCOMPARE(status.googleAccount, std::optional(account));
        QCOMPARE(h.phase(key), "failed");
        QCOMPARE(h.message(key), message);
        const CoordinatorIssue issue = *h.coordinator.issue();
        QCOMPARE(issue.title, "Docs could not upload");
        QCOMPARE(issue.message, message);
        QCOMPARE(issue.recovery,
            std::optional(
                QStringLiteral("Files already uploaded stay in Google Drive. Open Activity for the log.")));
        QCOMPARE(issue.symbol, "cloud");
        QCOMPARE(issue.isTemporary, false);
        MV_TRY_COMPARE(h.server.notices().size(), 1);
        QCOMPARE(h.server.notices().first().title, "Docs could not finish");
        QCOMPARE(
            h.server.notices().first().body, "Docs could not be copied to Docs SSD. Google Drive is full.");
    }

    // A Drive nearly full refuses the run before any upload, and its notice names the same kind of failure
    // as an upload Drive refused for a full account.
    void aNearlyFullDriveIsNotifiedAsAFullOne()
    {
        Harness h(m_server.baseUrl());
        signIn(h);
        MV_TRY_VERIFY(h.notifications.authorized());
        m_server.setKnobs(
            { { "drive.quota", QJsonObject { { "limit", "15000000000" }, { "usage", "14990000000" } } } });
        const RunKey key = h.enqueue(h.addJob("Docs", drive("Cloud")));

        MV_TRY_COMPARE(h.server.notices().size(), 1);
        QCOMPARE(h.message(key), "Google Drive is nearly full");
        QCOMPARE(h.rows().front().result, RunResult::failed);
        QCOMPARE(
            h.server.notices().first().body, "Docs could not be copied to Docs SSD. Google Drive is full.");
        QCOMPARE(sessionsStarted(), 0);
    }

    // The source is a share that stops answering after the scan: before its file is opened, or between the
    // pieces of a file on its way. Every window goes on turning, the run says that the source is not
    // answering, and a Cancel or a Quit ends it at once while the share still hangs, with nothing of the file
    // in Drive.
    void aSourceThatStopsAnswering_data()
    {
        QTest::addColumn<bool>("betweenPieces"); // else before the file is opened
        QTest::addColumn<bool>("quit"); // else Cancel
        QTest::newRow("before the file is opened, Cancel") << false << false;
        QTest::newRow("between the pieces of a file, Cancel") << true << false;
        QTest::newRow("between the pieces of a file, Quit") << true << true;
    }
    void aSourceThatStopsAnswering()
    {
        QFETCH(bool, betweenPieces);
        QFETCH(bool, quit);
        Harness h(m_server.baseUrl());
        signIn(h);
        const BackupJob job = h.addJob("Docs", drive("Cloud"));
        QVERIFY(QFile::remove(job.source.path + "/a.txt"));
        QVERIFY(QFile::remove(job.source.path + "/b.txt"));
        MV_MOUNT_HUNG_SHARE(f, m_canMount, h.files.mkdir("share-root"), job.source.path);
        h.files.write("share-root/big.bin", QByteArray(2'500'000, 'x')); // three pieces
        // Held: the listing of Drive that the upload opens with, or the file's first piece.
        if (betweenPieces)
            m_server.addFaults({ QJsonObject {
                { "method", "PUT" }, { "path", uploadPath }, { "times", 1 }, { "hold", true } } });
        else
            m_server.addFaults({ QJsonObject { { "method", "GET" }, { "path", "/drive/v3/files" },
                { "query", QJsonObject { { "q", "trashed = false" } } }, { "times", 1 },
                { "hold", true } } });
        const RunKey key = h.enqueue(job);
        if (betweenPieces)
            MV_TRY_COMPARE(chunksInFlightOrSent(), 1);
        else
            MV_TRY_COMPARE(treeListings(), 1);
        f.hang();
        m_server.release();
        MV_TRY_VERIFY(f.share.wasAsked());

        const QString notAnswering = "The source folder is not answering";
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         h.clock.advance(1s);
                         return h.message(key) == notAnswering;
                     },
                     int(test::integrationTimeout.count())),
            qPrintable("the run says: " + h.message(key)));
        QCOMPARE(h.phase(key), "running");
        QVERIFY(h.progress(key).notAnswering);

        if (quit) {
            QVERIFY(h.shutDown());
        } else {
            h.coordinator.cancel(key.jobID, key.destinationID);
            MV_TRY_COMPARE(h.phase(key), "cancelled");
        }
        MV_TRY_COMPARE(h.recorded, 1);
        // All of it while the share still hangs: the main loop never waited on it. Taken before the test
        // reads the history itself, on this thread.
        const std::chrono::milliseconds stalled = f.stalls.longest();
        QCOMPARE(h.rows().front().result, RunResult::cancelled);
        QVERIFY2(stalled < test::stallBound,
            qPrintable(QStringLiteral("the main thread stood still %1 ms").arg(stalled.count())));
        QVERIFY(QFileInfo::exists(h.files.filePath("share-root.hanging")));
        qint64 filesInDrive = 0;
        for (const QJsonObject& item : children(cloudFolderID()))
            filesInDrive += item["mimeType"] != folderType;
        QCOMPARE(filesInDrive, qint64(0));
        QCOMPARE(chunksInFlightOrSent() > 0, betweenPieces);
    }

    // One writer per Drive folder holds for retries: a run whose retry wait ends while another job uploads
    // into its folder waits for that upload to end, then finds the files there and uploads nothing.
    void retryWaitsForAnotherJobsUpload()
    {
        Harness h(m_server.baseUrl());
        signIn(h);
        h.settings([](AppSettings& s) {
            s.retryAttempts = 1;
            s.retryDelaySeconds = 5;
        });
        m_server.addFaults({ QJsonObject { { "method", "POST" }, { "path", uploadPath }, { "times", 1 },
            { "status", 403 }, { "body", "{\"error\":{\"code\":403,\"message\":\"Forbidden\"}}" } } });
        const RunKey retrying = h.enqueue(h.addJob("Retrying", drive("Cloud")));
        MV_TRY_COMPARE(h.message(retrying), "Retrying in 5s (1/1)");

        // The writer's bytes are held back until it is paused, so the pause finds it uploading, with more
        // files than go out together still to start. Every one of its uploads is held: one held alone would
        // let those beside it finish and the last ones start before the pause, and the writer end without
        // waiting for its resume.
        m_server.addFaults({ QJsonObject { { "method", "PUT" }, { "path", uploadPath }, { "hold", true } } });
        const BackupJob other = h.addJob("Writer", drive("Cloud"));
        QStringList written { "a.txt", "b.txt" };
        for (int i = 2; i < int(GoogleDriveEngine::TransferPass::uploadsInFlight) + 2; ++i) {
            written.append(QStringLiteral("more-%1.txt").arg(i));
            h.files.write("sources/Writer/" + written.last(), "more");
        }
        // The retrying job's first attempt sent pieces already (b.txt went up beside the refused a.txt):
        // the writer's held piece comes after those, and the writer finds b.txt there.
        const int sentBefore = chunksInFlightOrSent();
        const qsizetype alreadyThere = children(cloudFolderID()).size();
        const RunKey writer = h.enqueue(other);
        MV_TRY_VERIFY(chunksInFlightOrSent() > sentBefore);
        h.coordinator.pause(writer.jobID, writer.destinationID);
        QCOMPARE(h.phase(writer), "paused");
        control("DELETE", "faults");
        m_server.release();

        h.clock.advance(5s);
        MV_TRY_COMPARE(
            h.message(retrying), "Writer is already writing to " + other.destinations[0].displayPath() + ".");
        QCOMPARE(h.phase(retrying), "waiting");

        h.coordinator.resume(writer.jobID, writer.destinationID);
        MV_TRY_COMPARE(h.recorded, 2);
        QCOMPARE(h.phase(writer), "completed");
        QCOMPARE(h.phase(retrying), "completed");
        const auto row = [&](const RunKey& key) {
            const std::vector<BackupRunRecord> rows = h.rows();
            return *std::find_if(rows.begin(), rows.end(),
                [&](const BackupRunRecord& r) { return r.destinationID == key.destinationID; });
        };
        QCOMPARE(row(writer).filesCopied, qint64(written.size() - alreadyThere));
        QCOMPARE(row(retrying).result, RunResult::success);
        // Its row counts what its first attempt saw finished before the refusal (b.txt at most, which may
        // also have landed after the attempt had stopped waiting for it); the writer sent the rest.
        QVERIFY(row(retrying).filesCopied <= qint64(alreadyThere));
        // One copy of each file: the two runs never uploaded side by side.
        QStringList names;
        const QJsonObject items = m_server.state()["drive"].toObject()["items"].toObject();
        for (const QJsonValue& value : items) {
            const QJsonObject item = value.toObject();
            if (item["parents"].toArray().contains(cloudFolderID()) && !item["trashed"].toBool())
                names.append(item["name"].toString());
        }
        names.sort();
        QCOMPARE(names, written);
    }

    // A destination that has run (its account recorded) and one that never ran name the same Drive folder:
    // whichever is live, the other is refused as a second writer.
    void drivePlaceIsTheSameBeforeAndAfterAFirstRun_data()
    {
        QTest::addColumn<bool>("earlierFirst"); // the destination that has run is queued first
        QTest::newRow("the one that has run is writing") << true;
        QTest::newRow("the one that never ran is writing") << false;
    }
    void drivePlaceIsTheSameBeforeAndAfterAFirstRun()
    {
        QFETCH(bool, earlierFirst);
        Harness h(m_server.baseUrl());
        signIn(h);
        const BackupJob job = h.addJob("Earlier", drive("Cloud"));
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 1);
        const BackupJob earlier = *h.store.job(job.id);
        QCOMPARE(earlier.destinations[0].googleAccount, std::optional(account));
        const BackupJob later = h.addJob("Later", drive("Cloud"));

        const BackupJob& writing = earlierFirst ? earlier : later;
        const BackupJob& refused = earlierFirst ? later : earlier;
        h.enqueue(writing);
        const RunKey refusedKey = h.enqueue(refused);

        QCOMPARE(h.phase(Harness::key(writing)), "preparing");
        QVERIFY(h.coordinator.issue());
        QCOMPARE(h.coordinator.issue()->title, "Destination is busy");
        QCOMPARE(h.coordinator.issue()->message,
            writing.name + " is already writing to " + writing.destinations[0].displayPath() + ".");
        // Nothing was queued: the refused one keeps what it had, the first run's finished entry included.
        QCOMPARE(h.phase(refusedKey), earlierFirst ? "none" : "completed");
        QCOMPARE(h.lastResult(refusedKey), earlierFirst ? "none" : "success");
        MV_TRY_COMPARE(h.recorded, 2);
    }

    // The account is learnt at launch, while runs may be admitted already (the tray's Run All, a due run):
    // a run admitted before it was known and one admitted after name one folder. A person's second run is
    // refused; an unattended one waits, and the two never upload side by side.
    void aDriveFolderIsOneWhileTheAccountIsLearnt_data()
    {
        QTest::addColumn<RunTrigger>("trigger"); // of the run admitted once the account is known
        QTest::newRow("Run Now is refused") << RunTrigger::manual;
        QTest::newRow("a scheduled run waits") << RunTrigger::schedule;
    }
    void aDriveFolderIsOneWhileTheAccountIsLearnt()
    {
        QFETCH(RunTrigger, trigger);
        Harness h(m_server.baseUrl());
        h.settings([](AppSettings& s) { s.maxConcurrentJobs = 1; });
        h.rsync.setBehaviour("blocker", test::ScriptedRsync::holdUntilReleased());
        const RunKey blocker = h.enqueue(h.addJob("Blocker", local("blocker")));
        MV_TRY_COMPARE(h.phase(blocker), "running");
        const BackupJob before = h.addJob("Before", drive("Backups"));
        QVERIFY(!h.googleAuth.account());
        const RunKey beforeKey = h.enqueue(before, false, RunTrigger::schedule);
        QCOMPARE(h.phase(beforeKey), "queued");

        signIn(h);
        const BackupJob after = h.addJob("After", drive("Backups"));
        const RunKey afterKey = h.enqueue(after, false, trigger);
        const QString writing = "Before is already writing to " + before.destinations[0].displayPath() + ".";
        if (trigger == RunTrigger::manual) {
            QCOMPARE(h.phase(afterKey), "none");
            QVERIFY(h.coordinator.issue());
            QCOMPARE(h.coordinator.issue()->title, "Destination is busy");
            QCOMPARE(h.coordinator.issue()->message, writing);
        } else {
            QCOMPARE(h.phase(afterKey), "queued");
            QCOMPARE(h.message(afterKey), writing);
        }

        bool sideBySide = false;
        QObject::connect(&h.coordinator, &BackupCoordinator::runChanged, [&] {
            const auto active = [&h](const RunKey& key) {
                const std::optional<ActiveRun> run = h.coordinator.run(key);
                return run && isActive(run->progress.phase);
            };
            sideBySide = sideBySide || (active(beforeKey) && active(afterKey));
        });
        h.rsync.release("blocker");
        MV_TRY_COMPARE(h.recorded, trigger == RunTrigger::manual ? 2 : 3);
        QCOMPARE(h.phase(beforeKey), "completed");
        QVERIFY(!sideBySide);
    }

    // Progress reaches the views at a calm rate whatever carries the bytes: over the whole run, at most
    // 12 changes of its entry a second, for an upload of many pieces as for an rsync copy of the same file.
    void progressReachesTheViewsCalmly_data()
    {
        QTest::addColumn<Place>("place");
        QTest::newRow("Google Drive") << drive("Cloud");
        QTest::newRow("rsync") << local("ssd");
    }
    void progressReachesTheViewsCalmly()
    {
        QFETCH(Place, place);
        Harness h(m_server.baseUrl());
        signIn(h);
        // Each run lasts a few seconds: 96 pieces of 1 MiB, each answered 30 ms late, or rsync held to
        // 24,000 KiB a second.
        constexpr qint64 size = 96 * 1048576;
        m_server.addFaults(
            { QJsonObject { { "method", "PUT" }, { "path", uploadPath }, { "delay", 0.03 } } });
        h.settings([](AppSettings& s) { s.bandwidthLimitKBps = 24000; });
        const BackupJob job = h.addJob("Docs", place);
        h.files.write("sources/Docs/big.bin", QByteArray(size, 'q'));
        int changes = 0;
        QObject::connect(&h.coordinator, &BackupCoordinator::runChanged, &h.coordinator,
            [&](const RunKey& changed) { changes += changed == Harness::key(job); });

        QElapsedTimer running;
        running.start();
        h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 1);
        const double seconds = double(running.elapsed()) / 1000.0;

        QCOMPARE(h.rows().front().result, RunResult::success);
        QVERIFY(h.rows().front().bytesTransferred >= size);
        // The run's own floor (its delays or its limit), so the rate below is measured over seconds.
        QVERIFY2(seconds >= 2.5, qPrintable(QString::number(seconds)));
        QVERIFY2(changes / seconds <= 12,
            qPrintable(QStringLiteral("%1 changes in %2 s").arg(changes).arg(seconds)));
    }

    // Drive answering its listing with a server error or a rate limit as a scheduled run starts: the run is
    // tried again under the retry settings and uploads once Drive answers, its log telling the attempt that
    // could not start. A person's Run Now is answered at once. The words name the server, never a sign-in.
    void aDriveThatDoesNotAnswerIsTriedAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<RunTrigger>("trigger");
        QTest::addColumn<QString>("said");
        const QString serverError = "Google Drive answered with a server error (HTTP 500).";
        QTest::newRow("server error, scheduled") << 500 << RunTrigger::schedule << serverError;
        QTest::newRow("rate limit, scheduled")
            << 429 << RunTrigger::schedule
            << "Google Drive asked Marrowvale to slow down (HTTP 429, too many requests).";
        QTest::newRow("server error, Run Now") << 500 << RunTrigger::manual << serverError;
    }
    void aDriveThatDoesNotAnswerIsTriedAgain()
    {
        QFETCH(int, status);
        QFETCH(RunTrigger, trigger);
        QFETCH(QString, said);
        Harness h(m_server.baseUrl());
        signIn(h);
        h.settings([](AppSettings& s) {
            s.retryAttempts = 3;
            s.retryDelaySeconds = 30;
        });
        const BackupJob job = h.addJob("Docs", drive("Cloud"));
        m_server.addFaults(
            { QJsonObject { { "method", "GET" }, { "path", "/drive/v3/files" }, { "status", status },
                { "body",
                    QStringLiteral("{\"error\":{\"code\":%1,\"message\":\"Try later\"}}").arg(status) } } });
        const RunKey key = h.enqueue(job, false, trigger);
        if (trigger == RunTrigger::schedule) {
            MV_TRY_COMPARE(h.message(key), "Retrying in 30s (1/3)");
            QCOMPARE(h.recorded, 0);
            control("DELETE", "faults");
            h.clock.advance(30s);
        }
        MV_TRY_COMPARE(h.recorded, 1);

        const BackupRunRecord row = h.rows().front();
        if (trigger == RunTrigger::manual) {
            QCOMPARE(row.result, RunResult::failed);
            QCOMPARE(row.errorSummary,
                std::optional(said + " This usually passes within minutes. Nothing was changed."));
            return;
        }
        QVERIFY2(row.result == RunResult::success, qPrintable(row.errorSummary.value_or("none")));
        QCOMPARE(row.filesCopied, qint64(2));
        QVERIFY(row.logPath);
        const QList<QByteArray> lines = test::TempDir::read(*row.logPath).split('\n');
        QCOMPARE(lines.value(0),
            "Attempt 1 of 4 could not start: " + said.toUtf8()
                + " This usually passes within minutes. Nothing was changed.");
        QCOMPARE(lines.value(1), "Attempt 2 of 4");
    }

private:
    void control(const QByteArray& method, const QString& path) { m_server.control(method, path); }
};

QTEST_GUILESS_MAIN(tst_GoogleDriveRuns)
#include "tst_GoogleDriveRuns.moc"
