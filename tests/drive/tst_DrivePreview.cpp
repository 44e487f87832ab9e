/*
 * Tests the mirror preview, which lists what a mirror run would move to the Drive trash.
 * candidates calls previewOf directly, on a plan from planOf and a RemoteIndex from indexOf, with
 * no network. The other tests go through preview against the fake server, using the token provider
 * and connection that previewAgainstServer sets up. Listing failures must come back as a
 * PreflightFailure that tells the user nothing was deleted.
 */
#include "support/FakeGoogleServer.h"
#include "support/FakeGoogleSuite.h"
#include "support/TaskOutcome.h"

#include "drive/DrivePreview.h"
#include "google/GoogleEndpoints.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QtTest>

#include <memory>

using namespace mv;
using GoogleDriveEngine::RemoteIndex;
using mv::test::FakeGoogleServer;
using mv::test::FakeGoogleSuite;
using PreviewResult = std::expected<GoogleDrivePreview, PreflightFailure>;

namespace {

const QString folderType = QString::fromLatin1(GoogleDriveItem::folderMimeType);

// A mirror plan of the files and the folders above them.
GoogleDrivePlan planOf(const QStringList& files, const QStringList& unreadable = {})
{
    GoogleDrivePlan plan;
    plan.mode = BackupMode::mirror;
    for (const QString& path : files) {
        plan.files.push_back(GoogleLocalFile { path, {}, 1, std::nullopt });
        // Each slash marks an ancestor: "a/b/c.txt" adds "a" at slash 1 and "a/b" at slash 3.
        // indexOf returns -1 after the last slash, which ends the loop, and contains stops shared
        // ancestors from being listed twice.
        for (qsizetype slash = path.indexOf('/'); slash > 0; slash = path.indexOf('/', slash + 1)) {
            if (!plan.directories.contains(path.left(slash)))
                plan.directories << path.left(slash);
        }
    }
    plan.unreadable = unreadable;
    return plan;
}

GoogleDriveItem itemAt(const QString& path)
{
    GoogleDriveItem item;
    // Ids are derived from the path, so each one is distinct. The name is the last path segment,
    // while the index key carries the full path.
    item.id = "id-" + path;
    item.name = path.section('/', -1);
    return item;
}

RemoteIndex indexOf(const QStringList& files, const QStringList& folders = {})
{
    RemoteIndex index;
    for (const QString& path : files)
        index.files.insert(path, itemAt(path));
    for (const QString& path : folders)
        index.folders.insert(path, itemAt(path));
    return index;
}

} // namespace

// What a mirror run would move to the Drive trash.
class tst_DrivePreview : public FakeGoogleSuite {
    Q_OBJECT

    PreviewResult previewAgainstServer(GoogleDrivePlan plan)
    {
        // The fake issues one token, and the shared pointer lets every call of the provider read
        // it.
        auto token = std::make_shared<QString>(m_server.issueAccessToken());
        plan.tokenProvider = [token]() -> QCoro::Task<QString> {
            const QString current = *token;
            co_return current;
        };
        QNetworkAccessManager network;
        // The delay callback completes at once, so the engine's waits take no time.
        const GoogleDriveConnection connection { &network,
            GoogleEndpoints::at(m_server.baseUrl()).driveApiBase,
            [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; } };
        return *test::waitForOutcome(GoogleDriveEngine::preview(plan, connection)).value;
    }

    QString seed(const QString& name, const QString& parent, bool folder = false)
    {
        // Anything that is not a folder is seeded as plain text. The new item's id is returned, so
        // it can serve as a parent.
        return m_server.seedDriveItem(name, parent, folder ? folderType : "text/plain");
    }

private Q_SLOTS:
    void candidates_data()
    {
        QTest::addColumn<QStringList>("planned");
        QTest::addColumn<QStringList>("unreadable");
        QTest::addColumn<QStringList>("driveFiles");
        QTest::addColumn<QStringList>("driveFolders");
        QTest::addColumn<QStringList>("deletions");

        // With nothing extra on Drive there is nothing to delete.
        QTest::newRow("Drive holds only the plan's files and folders")
            << QStringList { "a.txt", "sub/b.txt" } << QStringList {} << QStringList { "a.txt", "sub/b.txt" }
            << QStringList { "sub" } << QStringList {};
        // NFC: "e" and a combining accent read as "é", so "éx.txt" sorts after "é.txt", not before.
        QTest::newRow("extras sorted by path order, a folder before what it holds")
            << QStringList { "keep.txt" } << QStringList {}
            << QStringList { "keep.txt", "z.txt", "b/c.txt", "B.txt", "é.txt", "e\u0301x.txt" }
            << QStringList { "b", "empty" }
            << QStringList { "B.txt", "b/", "b/c.txt", "empty/", "z.txt", "é.txt", "e\u0301x.txt" };
        // A Drive item of the other kind at a source path is deleted, together with a folder's
        // contents. That covers the folder dir-to-file and its e.txt, and the file file-to-dir.
        // For "both" only the folder goes, since the file matches; folder entries end in "/".
        QTest::newRow("items of the other kind at the source's paths")
            << QStringList { "dir-to-file", "file-to-dir/g.txt", "both" } << QStringList {}
            << QStringList { "file-to-dir", "dir-to-file/e.txt", "both" }
            << QStringList { "dir-to-file", "both" }
            << QStringList { "both/", "dir-to-file/", "dir-to-file/e.txt", "file-to-dir" };
        // An unreadable path protects itself and everything below it (locked, locked/x.txt,
        // locked/deep), and also keeps the folders above it (sub). lockedOut.txt only shares a
        // prefix, so it goes, as do sub/other.txt and the empty folder "gone".
        QTest::newRow("nothing at or below an unreadable source path, nor a folder that holds one")
            << QStringList {} << QStringList { "locked", "sub/file.txt" }
            << QStringList { "locked", "locked/x.txt", "locked/deep/y.txt", "lockedOut.txt", "sub/file.txt",
                   "sub/other.txt" }
            << QStringList { "locked", "locked/deep", "sub", "gone" }
            << QStringList { "gone/", "lockedOut.txt", "sub/other.txt" };
    }

    void candidates()
    {
        QFETCH(QStringList, planned);
        QFETCH(QStringList, unreadable);
        QFETCH(QStringList, driveFiles);
        QFETCH(QStringList, driveFolders);
        QFETCH(QStringList, deletions);
        const GoogleDrivePreview preview
            = GoogleDriveEngine::previewOf(planOf(planned, unreadable), indexOf(driveFiles, driveFolders));
        QCOMPARE(preview.deletions, deletions);
        // totalDeletions counts every candidate. With fewer than 200 candidates it equals the
        // length of the named list.
        QCOMPARE(preview.totalDeletions, deletions.size());
    }

    // Against the server: items below the destination folder only, an excluded source file counts, and so
    // does a folder the source lacks, with what it holds; at most 200 are named of 251.
    void previewListsDrive()
    {
        const QString folder = seed("Cloud copy", FakeGoogleServer::driveRootID, true);
        const QString sub = seed("sub", folder, true);
        seed("kept.txt", folder);
        seed("excluded.tmp", sub);
        // elsewhere.txt sits beside the destination folder, not inside it, so it is never counted.
        seed("elsewhere.txt", FakeGoogleServer::driveRootID);
        QJsonArray extras;
        for (int i = 0; i < 249; ++i)
            extras.append(QJsonObject { { "name", QString("extra-%1.txt").arg(i, 3, 10, QChar('0')) },
                { "mimeType", "text/plain" }, { "parents", QJsonArray { folder } } });
        // The 249 extras plus "sub/" and "sub/excluded.tmp" make 251, since kept.txt is planned.
        m_server.seedDriveItems(extras);
        // A page cap of 100 forces the listing across several pages.
        m_server.setKnobs({ { "drive.pageSizeCap", 100 } });

        GoogleDrivePlan plan = planOf({ "kept.txt" });
        plan.folderID = folder;
        const PreviewResult preview = previewAgainstServer(plan);
        QVERIFY2(preview, preview ? "" : qPrintable(preview.error().combined()));
        QCOMPARE(preview->totalDeletions, 251);
        QCOMPARE(preview->deletions.size(), 200);
        // Only the first 200 in sort order are named, extra-000 to extra-199.
        QCOMPARE(preview->deletions.first(), "extra-000.txt");
        QCOMPARE(preview->deletions.last(), "extra-199.txt");
        QVERIFY(!preview->deletions.contains("sub/")); // sorts after the 200 shown
        const QJsonArray listings = m_server.requestsTo("/drive/v3/files");
        QVERIFY(!listings.isEmpty());
        // The preview only reads, so every listing request must be a GET.
        for (const QJsonValue& request : listings)
            QCOMPARE(request["method"].toString(), "GET");
    }

    void listingFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");

        QTest::newRow("refused") << "403"
                                 << "Google Drive returned HTTP 403. Insufficient permissions";
        QTest::newRow("too many items")
            << "synthetic"
            << "The Drive folder listing has more than 250,000 items and cannot be indexed safely.";
    }

    void listingFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        // A 403 on GET carrying the fake's error body, whose message the failure quotes.
        if (fault == "403")
            m_server.addFaults({ QJsonObject { { "method", "GET" }, { "status", 403 },
                { "body", "{\"error\":{\"message\":\"Insufficient permissions\"}}" } } });
        else
            m_server.setKnobs({ { "drive.synthetic", 260'000 } });
        GoogleDrivePlan plan = planOf({});
        plan.folderID = FakeGoogleServer::driveRootID;
        const PreviewResult preview = previewAgainstServer(plan);
        QVERIFY(!preview);
        // Both causes give the same title, recovery and symbol, and neither is marked temporary.
        QCOMPARE(preview.error(),
            PreflightFailure(
                "Mirror preview failed", message, QString("Nothing was deleted."), false, "cloud"));
    }
};

QTEST_GUILESS_MAIN(tst_DrivePreview)
#include "tst_DrivePreview.moc"
