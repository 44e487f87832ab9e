/*
 * Tests, against a fake Google server, how a manual run of a Drive mirror destination goes through
 * a preview in JobActions before the coordinator runs anything. Each test builds a signed-in
 * AppStateHarness with prepare, seeds the Drive folders the mirror writes to, then calls
 * requestRun. It then checks the mirror prompt, the requests and item state the fake server
 * recorded, and the coordinator's runs and issue.
 */
#include "coordination/AppState.h"
#include "model/ConfigurationStore.h"
#include "support/EnumCompare.h"
#include "support/FakeGoogleServer.h"
#include "support/FakeGoogleSuite.h"
#include "support/IntegrationTimeout.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"
#include "support/state/AppStateHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace mv;
using mv::test::FakeGoogleServer;
using mv::test::FakeGoogleSuite;

namespace {

const QString folderType = QString::fromLatin1(GoogleDriveItem::folderMimeType);

// Creates one Drive item under parent on the fake server and returns the id the server gave it,
// read from the first element of the array seedDriveItems returns; folder picks the Drive folder
// MIME type, otherwise plain text.
QString seed(FakeGoogleServer& server, const QString& name, const QString& parent, bool folder = false)
{
    return server
        .seedDriveItems({ QJsonObject { { "name", name }, { "mimeType", folder ? folderType : "text/plain" },
            { "parents", QJsonArray { parent } } } })
        .first()
        .toObject()["id"]
        .toString();
}

} // namespace

// A manual run of a Drive mirror destination previews the Drive files it would trash before it runs.
class tst_AppStateDriveMirror : public FakeGoogleSuite {
    Q_OBJECT

    // A signed-in hub holding one job whose source has a.txt, mirrored to the Drive folder "Cloud".
    BackupJob prepare(test::AppStateHarness& hub)
    {
        // The endpoints are set before build, so the state built below talks to the fake server
        // and not to Google.
        hub.endpoints = GoogleEndpoints::at(m_server.baseUrl());
        hub.files.write("source/a.txt", "alpha");
        BackupJob job = BackupJob::create(QDateTime::currentDateTimeUtc());
        job.name = "Docs";
        job.source.path = hub.files.filePath("source");
        job.mode = BackupMode::mirror;
        BackupDestination destination;
        destination.id = QUuid::createUuid();
        destination.name = "Cloud";
        destination.kind = DestinationKind::googleDrive;
        job.destinations = { destination };
        AppConfiguration config = hub.store.config();
        config.jobs = { job };
        hub.store.setConfig(config);
        // build follows setConfig, so the state it builds sees the one stored job.
        hub.build();

        // An installed-app client file carrying the fake server's credentials; importing it and
        // then connecting signs the hub in, and if either step reports an error, qFatal ends the
        // whole test process.
        const QJsonObject client { { "installed",
            QJsonObject { { "client_id", FakeGoogleServer::clientID },
                { "client_secret", FakeGoogleServer::clientSecret } } } };
        const QString path = hub.files.write("client.json", QJsonDocument(client).toJson());
        if (test::waitForOutcome(hub.state->googleAuth().importClientFile(path)).error
            || test::waitForOutcome(hub.state->googleAuth().connect()).error)
            qFatal("cannot sign in to the fake Google server");
        return job;
    }

private Q_SLOTS:
    // Asked for twice quickly: one plan, one preview, one prompt naming the first 200 of 250 extras.
    void extrasRaiseOnePrompt()
    {
        test::AppStateHarness hub;
        const BackupJob job = prepare(hub);
        // The mirror's target is the folder Marrowvale/Cloud under the Drive root; a.txt there
        // matches the source, so only the seeded extras count as deletions.
        const QString application = seed(m_server, "Marrowvale", FakeGoogleServer::driveRootID, true);
        const QString folder = seed(m_server, "Cloud", application, true);
        seed(m_server, "a.txt", folder);
        QJsonArray extras;
        // Names are zero-padded to three digits (old-000.txt to old-249.txt), so the first listed
        // deletion the test expects is old-000.txt.
        for (int i = 0; i < 250; ++i)
            extras.append(QJsonObject { { "name", QString("old-%1.txt").arg(i, 3, 10, QChar('0')) },
                { "mimeType", "text/plain" }, { "parents", QJsonArray { folder } } });
        m_server.seedDriveItems(extras);
        JobActions& actions = hub.models->jobs();

        // The first request is kept unawaited so that the second arrives while the check is still
        // in progress; it is awaited only after the second returns.
        auto first = actions.requestRun(job, job.destinations[0]);
        QVERIFY(actions.mirrorCheckInProgress());
        QCoro::waitFor(actions.requestRun(job, job.destinations[0])); // dropped while checking
        QCoro::waitFor(std::move(first));

        QVERIFY(!actions.mirrorCheckInProgress());
        QVERIFY(actions.mirrorPrompt());
        // totalDeletions counts all 250 extras, while the named deletions stop at 200.
        QCOMPARE(actions.mirrorPrompt()->preview.totalDeletions, 250);
        QCOMPARE(actions.mirrorPrompt()->preview.deletions.size(), 200);
        QCOMPARE(actions.mirrorPrompt()->preview.deletions.first(), "old-000.txt");
        QCOMPARE(actions.mirrorPrompt()->destination.id, job.destinations[0].id);
        // Requests to /drive/v3/about are counted as plans: exactly one shows the dropped second
        // request planned nothing.
        QCOMPARE(m_server.requestsTo("/drive/v3/about").size(), 1); // one plan
        QVERIFY(hub.state->coordinator().runs().isEmpty());
        QVERIFY(!hub.state->coordinator().issue());
    }

    // Confirmed, the run goes on from the plan its preview was made from (no second plan), trashes what the
    // person saw, and the destination keeps the Drive folder it wrote to.
    void confirmedRunGoesOnFromThePreviewedPlan()
    {
        test::AppStateHarness hub;
        const BackupJob job = prepare(hub);
        const QString application = seed(m_server, "Marrowvale", FakeGoogleServer::driveRootID, true);
        const QString folder = seed(m_server, "Cloud", application, true);
        const QString old = seed(m_server, "old.txt", folder);
        JobActions& actions = hub.models->jobs();

        // Only old.txt sits in the folder beside nothing else, so the preview must name exactly
        // that file.
        QCoro::waitFor(actions.requestRun(job, job.destinations[0]));
        QVERIFY(actions.mirrorPrompt());
        QCOMPARE(actions.mirrorPrompt()->preview.deletions, QStringList { "old.txt" });
        // The run goes on asynchronously after confirmation, so the rows are polled until one
        // appears and reaches success.
        actions.confirmMirrorRun();
        MV_TRY_COMPARE(hub.rows().size(), size_t(1));
        MV_TRY_COMPARE(hub.rows().front().result, RunResult::success);

        // A second plan would show as a second request to /drive/v3/about.
        QCOMPARE(m_server.requestsTo("/drive/v3/about").size(), 1); // the preview's plan, and no other
        const QJsonObject items = m_server.state()["drive"].toObject()["items"].toObject();
        QCOMPARE(items[old].toObject()["trashed"].toBool(), true);
        const BackupDestination stored = hub.store.job(job.id)->destinations[0];
        // The stored destination keeps the folder id the run wrote to and the account the fake
        // server reported.
        QCOMPARE(stored.googleFolderID, std::optional(folder));
        QCOMPARE(stored.googleAccount, std::optional(QStringLiteral("person@example.com"))); // the server's
    }

    // A failed plan is the coordinator's issue, temporary as the failure says, and neither prompt nor run.
    void failedPlanBecomesTheIssue()
    {
        test::AppStateHarness hub;
        const BackupJob job = prepare(hub);
        // A 403 on listing Drive files makes the plan fail; the checks below show the wording and
        // the temporary flag the coordinator gives that failure.
        m_server.addFaults({ QJsonObject { { "method", "GET" }, { "path", "/drive/v3/files" },
            { "status", 403 }, { "body", "{\"error\":{\"message\":\"Insufficient permissions\"}}" } } });

        QCoro::waitFor(hub.models->jobs().requestRun(job, job.destinations[0]));
        QVERIFY(!hub.models->jobs().mirrorPrompt());
        QVERIFY(hub.state->coordinator().issue());
        QCOMPARE(hub.state->coordinator().issue()->title, "Google Drive is unavailable");
        QCOMPARE(hub.state->coordinator().issue()->message,
            "Google Drive returned HTTP 403. Insufficient permissions");
        QCOMPARE(hub.state->coordinator().issue()->isTemporary, true);
        QVERIFY(hub.state->coordinator().runs().isEmpty());
    }
};

// Runs the suite with a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(tst_AppStateDriveMirror)
#include "tst_AppStateDriveMirror.moc"
