/*
 * Drives GoogleDriveUploader against the fake Google server and checks each upload through the
 * requests in the server's journal. The journal shows the resumable session start, the
 * Content-Range of each chunk PUT, and the single whole-file PUT used when no resume context is
 * given. init gives every test a fresh server state, temporary directory, GoogleResumeStore file
 * and run-wide uploader, and cleanup fails the test if the fake recorded any protocol violation.
 * run passes a context from resume(), which points the uploader at the store under one fixed key,
 * and records every progress value. Fault rules on the server stall, refuse, cut or expire chunks
 * to reach the retry, restart and resume paths.
 */
#include "DriveClientHarness.h"

#include "drive/GoogleDriveRunController.h"
#include "google/GoogleDriveUploader.h"
#include "google/GoogleResumeStore.h"
#include "platform/VolumeLane.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/RecordingSystemLog.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

using namespace mv;
using namespace mv::test;

namespace {

// Session starts and chunk PUTs both use this path; a replace appends the item id to it.
constexpr char uploadPath[] = "/upload/drive/v3/files";
// The store key joins a folder part and the file name with a 0x1f separator; every test stores and
// looks up sessions under this one key.
const QString key = QStringLiteral("folder\x1f") + QStringLiteral("big.bin");

// Gives a fixed byte pattern. i*7 alone would repeat every 256 bytes; adding i/251 shifts it after
// each 251 bytes, so chunks taken from different offsets differ. For i = 251 the byte is (1757 +
// 1) & 0xff = 222.
QByteArray content(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Journal headers are [name, value] pairs; names compare without regard to case, as HTTP header
// names do, and a missing header gives an empty string.
QString headerOf(const QJsonValue& entry, const QString& name)
{
    for (const QJsonValue& pair : entry.toObject().value("headers").toArray()) {
        if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.toArray().at(1).toString();
    }
    return {};
}

} // namespace

class tst_GoogleDriveUpload : public QObject {
    Q_OBJECT

    FakeGoogleServer server;
    // Rebuilt in init for every test, so no test sees another's tokens, files, stored sessions or
    // uploader.
    std::unique_ptr<DriveClientHarness> harness;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<GoogleResumeStore> store;
    // No test advances this clock, so stored sessions do not age during a test.
    ManualClock storeClock;
    RecordingSystemLog log;
    // Every progress value the uploader reported during run, in order; init clears it.
    QList<qint64> progress;
    // One for the test, as a run has one: it keeps its connections between uploads.
    std::unique_ptr<GoogleDriveUploader> runUploader;

    // Builds an uploader aimed at the fake's upload base. The first callback hands out the
    // harness's current access token, and the second asks the fake for a new one, which the
    // uploader uses to renew a refused token.
    GoogleDriveUploader uploader()
    {
        auto token = harness->token;
        return GoogleDriveUploader(
            GoogleEndpoints::at(server.baseUrl()).uploadBase,
            [token]() -> QCoro::Task<QString> {
                const QString current = *token;
                co_return current;
            },
            [this]() -> QCoro::Task<> {
                *harness->token = server.issueAccessToken();
                co_return;
            },
            Clock::system(), VolumeLane::shared());
    }

    // Gives a resume context for this test's store and key, optionally carrying a session URL to
    // continue.
    GoogleUploadResume resume(std::optional<QString> sessionURL = std::nullopt)
    {
        return GoogleUploadResume { store.get(), key, 0, std::nullopt, sessionURL };
    }

    // Uploads under the file's own name into the Drive root through the run-wide uploader,
    // replacing existingID when one is given; each progress value is recorded before the optional
    // extra callback sees it.
    TaskOutcome<UploadedFile> run(const QString& path, std::optional<GoogleUploadResume> context,
        std::optional<QString> existingID = std::nullopt, UploadControl* controller = nullptr,
        std::function<void(qint64)> extra = {})
    {
        return waitForOutcome(runUploader->upload(path, QFileInfo(path).fileName(),
            FakeGoogleServer::driveRootID, existingID, context, controller, [this, extra](qint64 bytes) {
                progress << bytes;
                if (extra)
                    extra(bytes);
            }));
    }

    // Both chunks and status queries are PUTs to the upload path; a session start is never a PUT.
    QJsonArray puts()
    {
        QJsonArray found;
        for (const QJsonValue& entry : server.requestsTo(uploadPath)) {
            if (entry.toObject().value("method").toString() == "PUT")
                found.append(entry);
        }
        return found;
    }
    QStringList contentRanges()
    {
        QStringList ranges;
        for (const QJsonValue& entry : puts())
            ranges << headerOf(entry, "Content-Range");
        return ranges;
    }
    // Counts every non-PUT request whose path begins with the upload path, so both a POST start
    // and the PATCH start of a replace, sent to the path with an id, are counted.
    int sessionStarts()
    {
        int count = 0;
        for (const QJsonValue& entry : server.journal()) {
            const QString method = entry.toObject().value("method").toString();
            if (entry.toObject().value("path").toString().startsWith(uploadPath) && method != "PUT")
                ++count;
        }
        return count;
    }
    // Looked up with the size it was stored with; a lookup with another size would forget it.
    QString storedSession(qint64 size)
    {
        return store->sessionURL(key, size, std::nullopt).value_or(QString());
    }
    // The URL of the one session the fake opened so far.
    QString lastSessionURL()
    {
        const QJsonObject sessions = server.state().value("upload").toObject().value("sessions").toObject();
        // The URL is rebuilt from the fake's session key, placed as the upload_id query item.
        return server.baseUrl().toString()
            + "/upload/drive/v3/files?uploadType=resumable&upload_id=" + sessions.keys().last();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.isRunning()); }
    void init()
    {
        server.reset();
        harness = std::make_unique<DriveClientHarness>(server);
        dir = std::make_unique<TempDir>();
        store = std::make_unique<GoogleResumeStore>(dir->filePath("google-resume.json"), storeClock, log);
        runUploader = std::make_unique<GoogleDriveUploader>(uploader());
        progress.clear();
    }
    // This runs after every test, so any request the fake judged against the protocol fails that
    // test even when its own checks passed.
    void cleanup() { QCOMPARE(server.violations(), QStringList()); }

    // Chunks are 1048576 bytes, so 2500000 bytes go as 0-1048575, 1048576-2097151 and
    // 2097152-2499999. An empty file, and any file without a resume context, is sent in one PUT
    // with no Content-Range, so its list holds one empty string.
    void sendsTheFileInChunks_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("withResume");
        QTest::addColumn<QStringList>("ranges");
        QTest::addColumn<bool>("sessionKept"); // while it goes out: only an upload of several pieces keeps it
        QTest::newRow("empty file") << qint64(0) << true << QStringList { QString() } << false;
        QTest::newRow("one whole chunk")
            << qint64(1048576) << true << QStringList { "bytes 0-1048575/1048576" } << false;
        QTest::newRow("one byte over")
            << qint64(1048577) << true
            << QStringList { "bytes 0-1048575/1048577", "bytes 1048576-1048576/1048577" } << true;
        QTest::newRow("three chunks")
            << qint64(2500000) << true
            << QStringList { "bytes 0-1048575/2500000", "bytes 1048576-2097151/2500000",
                   "bytes 2097152-2499999/2500000" }
            << true;
        QTest::newRow("no resume context") << qint64(2500000) << false << QStringList { QString() } << false;
    }
    // Drive ends up with the same bytes, the chunks were hashed as they were read, and a finished session
    // leaves no record behind.
    void sendsTheFileInChunks()
    {
        QFETCH(qint64, size);
        QFETCH(bool, withResume);
        QFETCH(QStringList, ranges);
        QFETCH(bool, sessionKept);
        const QByteArray bytes = content(size);
        const QString path = dir->write("big.bin", bytes);
        bool sessionSeen = false;

        // The extra callback notes whether the store held a session at any progress report, that
        // is, while the upload was still under way.
        const auto outcome = run(path, withResume ? std::optional(resume()) : std::nullopt, std::nullopt,
            nullptr, [&](qint64) { sessionSeen = sessionSeen || !storedSession(size).isEmpty(); });

        QCOMPARE(failureOf(outcome), QString());
        const QString md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
        QCOMPARE(outcome.value->item.md5Checksum, std::optional<QString>(md5));
        // readMD5, the digest of what was read, is given only when a resume context was passed and
        // the file is not empty.
        QCOMPARE(outcome.value->readMD5, withResume && size > 0 ? std::optional(md5) : std::nullopt);
        QVERIFY(!outcome.value->changedWhileSending);
        QCOMPARE(sessionSeen, sessionKept);
        // The store's file is written only by uploads of several pieces, and it stays after they
        // finish even though their session is removed from it.
        QCOMPARE(QFile::exists(store->sessionPath()), sessionKept);
        QCOMPARE(contentRanges(), ranges);
        const QJsonArray starts = server.requestsTo(uploadPath);
        QCOMPARE(headerOf(starts.at(0), "X-Upload-Content-Length"), QString::number(size));
        // Without a Content-Range the file went whole, so its Content-Length is the full size.
        if (ranges.first().isEmpty())
            QCOMPARE(headerOf(puts().at(0), "Content-Length"), QString::number(size));
        // Progress never reports more than the size, and with a resume context and a non-empty
        // file it ends exactly at the size.
        QVERIFY(progress.isEmpty() || progress.last() <= size);
        if (withResume && size > 0)
            QCOMPARE(progress.last(), size);
        QCOMPARE(storedSession(size), QString());
        // However many chunks there are, the upload opens one session.
        QCOMPARE(sessionStarts(), 1);
    }

    // A 308 answer is no redirect and no reason to close: the session start, every chunk and the next
    // file's upload all travel on the one keep-alive connection, as the journal's connection ids show.
    void oneConnectionCarriesSuccessiveUploads_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("withResume");
        QTest::newRow("three chunks") << qint64(2500000) << true;
        QTest::newRow("one chunk") << qint64(10000) << true;
        QTest::newRow("whole file") << qint64(2500000) << false;
    }
    // Two uploads of the same file run back to back, and every request either makes to the upload
    // path must carry the same connection id.
    void oneConnectionCarriesSuccessiveUploads()
    {
        QFETCH(qint64, size);
        QFETCH(bool, withResume);
        const QString path = dir->write("big.bin", content(size));

        for (int upload = 0; upload < 2; ++upload)
            QCOMPARE(failureOf(run(path, withResume ? std::optional(resume()) : std::nullopt)), QString());

        QSet<int> connections;
        for (const QJsonValue& entry : server.journal()) {
            if (entry.toObject().value("path").toString().startsWith(uploadPath))
                connections.insert(entry.toObject().value("connection").toInt());
        }
        QCOMPARE(sessionStarts(), 2);
        QCOMPARE(connections.size(), 1);
    }

    // Only the last suffix picks the type, so e.tar.gz is gzip, while a missing or unknown suffix
    // gives application/octet-stream. The type appears in both the session start's
    // X-Upload-Content-Type and the PUT's Content-Type.
    void mimeTypeFollowsTheLastExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("text") << "notes.txt"
                              << "text/plain";
        QTest::newRow("last suffix only") << "e.tar.gz"
                                          << "application/gzip";
        QTest::newRow("no extension") << "README"
                                      << "application/octet-stream";
        QTest::newRow("unknown extension") << "data.zzqx"
                                           << "application/octet-stream";
    }
    void mimeTypeFollowsTheLastExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        const QString path = dir->write(name, "hello");

        const auto outcome = run(path, resume());

        QCOMPARE(failureOf(outcome), QString());
        QCOMPARE(outcome.value->item.mimeType, type);
        QCOMPARE(headerOf(server.requestsTo(uploadPath).at(0), "X-Upload-Content-Type"), type);
        QCOMPARE(headerOf(puts().at(0), "Content-Type"), type);
    }

    // The fake refuses "parents" on a replace as a violation.
    void replacesAnExistingFileByPatch()
    {
        const QJsonArray seeded
            = server.seedDriveItems({ QJsonObject { { "name", "old.txt" }, { "mimeType", "text/plain" } } });
        const QString id = seeded.at(0).toObject().value("id").toString();
        const QString path = dir->write("new.txt", "new content");

        // Passing the seeded id makes the upload a replace: the item keeps its id and takes the
        // new file's name.
        const auto outcome = run(path, resume(), id);

        QCOMPARE(failureOf(outcome), QString());
        QCOMPARE(outcome.value->item.id, id);
        QCOMPARE(outcome.value->item.name, QString("new.txt"));
        // The start of a replace goes to the upload path followed by the item id.
        const QJsonObject start = server.requestsTo(QString(uploadPath) + "/" + id).at(0).toObject();
        QCOMPARE(start.value("method").toString(), QString("PATCH"));
    }

    // A stored session is asked where it stands before anything is sent.
    void continuesAStoredSession_data()
    {
        QTest::addColumn<QJsonArray>("statusFault");
        QTest::addColumn<int>("expiredStatus");
        QTest::addColumn<bool>("newSession");
        QTest::addColumn<QString>("firstRange");
        QTest::newRow("continues where Drive stopped")
            << QJsonArray() << 0 << false << "bytes 1048576-2097151/2500000";
        // A 308 with no Range means Drive holds nothing, so the upload starts again from byte 0 in
        // the same session.
        QTest::newRow("308 without Range restarts in the session") << QJsonArray { QJsonObject {
            { "method", "PUT" }, { "header", QJsonObject { { "Content-Range", "bytes */2500000" } } },
            { "status", 308 }, { "times", 1 } } } << 0 << false << "bytes 0-1048575/2500000";
        // A confirmed range past the file's 2500000 bytes leads to a new session that starts from
        // byte 0.
        QTest::newRow("Range beyond the size") << QJsonArray { QJsonObject { { "method", "PUT" },
            { "header", QJsonObject { { "Content-Range", "bytes */2500000" } } }, { "status", 308 },
            { "headers", QJsonObject { { "Range", "bytes=0-99999999" } } }, { "times", 1 } } }
                                               << 0 << true << "bytes 0-1048575/2500000";
        // A stored session that answers 404 or 410 is gone, so a new one starts from byte 0.
        QTest::newRow("session gone 404") << QJsonArray() << 404 << true << "bytes 0-1048575/2500000";
        QTest::newRow("session gone 410") << QJsonArray() << 410 << true << "bytes 0-1048575/2500000";
    }
    void continuesAStoredSession()
    {
        QFETCH(QJsonArray, statusFault);
        QFETCH(int, expiredStatus);
        QFETCH(bool, newSession);
        QFETCH(QString, firstRange);
        const QByteArray bytes = content(2500000);
        const QString path = dir->write("big.bin", bytes);
        // The first attempt stops after one chunk: its record stays for the next.
        server.addFaults(
            { QJsonObject { { "method", "PUT" }, { "nth", 2 }, { "times", 1 }, { "status", 503 } } });
        QCOMPARE(failureOf(run(path, resume())).isEmpty(), false);
        const QString saved = storedSession(2500000);
        QVERIFY(!saved.isEmpty());
        // The first attempt's faults are dropped before the row's own are added, so the second run
        // meets only the row's faults.
        server.control("DELETE", "faults");
        server.addFaults(statusFault);
        if (expiredStatus)
            server.control("POST", "upload/expire", QJsonObject { { "status", expiredStatus } });
        // Counts taken here let the checks below look only at the second run's requests.
        const int before = puts().size();
        const int startsBefore = sessionStarts();

        const auto outcome = run(path, resume(saved));

        QCOMPARE(failureOf(outcome), QString());
        QCOMPARE(outcome.value->item.md5Checksum,
            std::optional<QString>(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
        // What Drive held already was read here too, so the digest covers the whole file.
        QCOMPARE(outcome.value->readMD5, outcome.value->item.md5Checksum);
        // The second run's first PUT is the status query, and the PUT after it carries the first
        // chunk of data, whose range depends on the row.
        QCOMPARE(headerOf(puts().at(before), "Content-Range"), QString("bytes */2500000"));
        QCOMPARE(headerOf(puts().at(before + 1), "Content-Range"), firstRange);
        QCOMPARE(sessionStarts(), startsBefore + (newSession ? 1 : 0));
        // A finished upload removes its stored session.
        QCOMPARE(storedSession(2500000), QString());
    }

    // A finished session answers its item: no byte is sent and the progress jumps to the size once.
    void finishedStoredSessionSendsNothing()
    {
        const QString path = dir->write("big.bin", content(1500000));
        QCOMPARE(failureOf(run(path, resume())), QString());
        const QString finished = lastSessionURL();
        // The finished upload removed its record, so the URL is stored again to look like a
        // session left behind by an earlier run.
        store->storeSessionURL(finished, key, 1500000, std::nullopt);
        const int before = puts().size();
        progress.clear();

        const auto outcome = run(path, resume(finished));

        QCOMPARE(failureOf(outcome), QString());
        // After the earlier run, only the status query was sent.
        QCOMPARE(contentRanges().mid(before), QStringList { "bytes */1500000" });
        QCOMPARE(progress, QList<qint64> { 1500000 });
        QCOMPARE(storedSession(1500000), QString());
    }

    void invalidStoredURLStartsANewSession()
    {
        const QString path = dir->write("big.bin", content(10));
        // A stored URL that does not parse is dropped and a new session started; the ten bytes go
        // in one chunk as 0-9.
        const auto outcome = run(path, resume(QStringLiteral("::not a url")));
        QCOMPARE(failureOf(outcome), QString());
        QCOMPARE(contentRanges(), QStringList { "bytes 0-9/10" });
    }

    void chunkAnswers_data()
    {
        QTest::addColumn<QJsonArray>("faults");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("starts");
        // Answers the second chunk's PUT, the given number of times, with a 308 that confirms only
        // the first chunk, so that chunk makes no headway.
        const auto stall = [](int times) {
            return QJsonObject { { "method", "PUT" }, { "nth", 2 }, { "times", times }, { "status", 308 },
                { "headers", QJsonObject { { "Range", "bytes=0-1048575" } } } };
        };
        // Three answers without headway are retried, while a fourth fails with the message below;
        // either way only one session is opened.
        QTest::newRow("three stalls tolerated") << QJsonArray { stall(3) } << QString() << 1;
        QTest::newRow("the fourth stall fails")
            << QJsonArray { stall(4) }
            << "Google Drive returned HTTP 308. Google Drive kept rejecting this upload position." << 1;
        QTest::newRow("confirmed less is sent again")
            << QJsonArray { QJsonObject { { "method", "PUT" }, { "nth", 2 }, { "times", 1 },
                   { "status", 308 }, { "headers", QJsonObject { { "Range", "bytes=0-1048575" } } } } }
            << QString() << 1;
        // One 404 on a chunk opens one new session and the upload completes; a 404 on the first
        // two PUTs fails with kind sessionExpired after two starts.
        QTest::newRow("session gone once") << QJsonArray {
            QJsonObject { { "method", "PUT" }, { "nth", 2 }, { "times", 1 }, { "status", 404 } }
        } << QString() << 2;
        QTest::newRow("session gone twice")
            << QJsonArray { QJsonObject { { "method", "PUT" }, { "times", 2 }, { "status", 404 } } }
            << "sessionExpired" << 2;
    }
    void chunkAnswers()
    {
        QFETCH(QJsonArray, faults);
        QFETCH(QString, failure);
        QFETCH(int, starts);
        const QByteArray bytes = content(3000000);
        const QString path = dir->write("big.bin", bytes);
        server.addFaults(faults);

        const auto outcome = run(path, resume());

        // sessionExpired is the name of an error kind, not a message, so that row is checked on
        // the thrown GoogleDriveError.
        if (failure == "sessionExpired") {
            QVERIFY(outcome.error);
            try {
                std::rethrow_exception(outcome.error);
            } catch (const GoogleDriveError& error) {
                QCOMPARE(error.kind(), GoogleDriveError::Kind::sessionExpired);
            }
        } else {
            QCOMPARE(failureOf(outcome), failure);
        }
        if (failure.isEmpty())
            QCOMPARE(outcome.value->item.md5Checksum,
                std::optional<QString>(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
        QCOMPARE(sessionStarts(), starts);
    }

    void bytesConfirmedBelowWhatWasSentAreSentAgain_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QStringList>("ranges");
        // Drive confirms 0-786431 after the second chunk, so sending goes back to 786432: the next
        // chunk runs 786432-1835007 (786432 + 1048576 - 1), then 1835008-2499999.
        QTest::newRow("a file of several pieces")
            << qint64(2500000)
            << QJsonObject { { "method", "PUT" }, { "nth", 2 }, { "times", 1 }, { "status", 308 },
                   { "headers", QJsonObject { { "Range", "bytes=0-786431" } } } }
            << QStringList { "bytes 0-1048575/2500000", "bytes 1048576-2097151/2500000",
                   "bytes 786432-1835007/2500000", "bytes 1835008-2499999/2500000" };
        // Read whole and closed with its opening: the rest goes again from what was read.
        QTest::newRow("a file sent in one request")
            << qint64(600000) << QJsonObject { { "method", "PUT" }, { "times", 1 }, { "keep", 262144 } }
            << QStringList { "bytes 0-599999/600000", "bytes 262144-599999/600000" };
    }

    // Drive may keep less than it was sent (it rounds down to whole 256 KiB blocks): the rest goes again,
    // and the progress goes down with it.
    void bytesConfirmedBelowWhatWasSentAreSentAgain()
    {
        QFETCH(qint64, size);
        QFETCH(QJsonObject, fault);
        QFETCH(QStringList, ranges);
        server.addFaults({ fault });
        const QByteArray bytes = content(size);
        const QString path = dir->write("big.bin", bytes);

        const auto outcome = run(path, resume());

        QCOMPARE(failureOf(outcome), QString());
        QCOMPARE(outcome.value->item.md5Checksum,
            std::optional<QString>(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
        QCOMPARE(outcome.value->readMD5, outcome.value->item.md5Checksum); // bytes sent twice count once
        QCOMPARE(contentRanges(), ranges);
        // adjacent_find with greater finds a report larger than the one after it, which shows
        // progress went down when bytes were sent again.
        QVERIFY(
            std::adjacent_find(progress.begin(), progress.end(), std::greater<qint64>()) != progress.end());
    }

    // The digest of what was read is the digest of what Drive got, even when the file is rewritten in place
    // while its pieces go out and are read ahead: each piece is sent from the buffer that was hashed.
    void whatIsHashedIsWhatIsSent()
    {
        // 3500000 bytes make four chunks, so pieces remain to be read after the rewrite.
        const QByteArray bytes = content(3500000);
        const QString path = dir->write("big.bin", bytes);
        QByteArray rewritten = bytes;
        std::reverse(rewritten.begin(), rewritten.end());
        bool rewrote = false;
        const auto outcome = run(path, resume(), std::nullopt, nullptr, [&](qint64 sent) {
            // The file is rewritten once, at the first report of at least one chunk sent.
            if (rewrote || sent < 1048576)
                return;
            rewrote = true;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite)); // in place: no truncation, no new inode
            QCOMPARE(file.write(rewritten), qint64(rewritten.size()));
        });
        QCOMPARE(failureOf(outcome), QString());
        QVERIFY(rewrote);
        // The uploader notices the rewrite, yet it reports the digest of the bytes it read and
        // sent; that digest matches Drive's and not the reversed content's.
        QVERIFY(outcome.value->changedWhileSending);
        QVERIFY(outcome.value->readMD5);
        QCOMPARE(outcome.value->readMD5, outcome.value->item.md5Checksum);
        const QString md5Rewritten = QCryptographicHash::hash(rewritten, QCryptographicHash::Md5).toHex();
        QVERIFY(outcome.value->readMD5 != md5Rewritten);
    }

    void aShrinkingFileFailsAndKeepsItsSession()
    {
        const QString path = dir->write("big.bin", content(2500000));
        // After the first chunk, the file is cut to 1000 bytes, below what was already sent.
        const auto outcome = run(path, resume(), std::nullopt, nullptr, [path](qint64 bytes) {
            if (bytes >= 1048576)
                QFile::resize(path, 1000);
        });
        QCOMPARE(failureOf(outcome),
            "The file “" + path
                + "” could not be read while it was being uploaded: it became shorter than when its upload "
                  "began.");
        // The session stays stored so that a later upload can continue it.
        QVERIFY(!storedSession(2500000).isEmpty());
    }

    // A session start refused for its token asks for a new token once, then gives up.
    void sessionStartRenewsARefusedTokenOnce_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<QString>("failure");
        QTest::newRow("renewed") << 1 << QString();
        QTest::newRow("refused again") << 2 << "Google Drive authorization failed. Invalid Credentials";
    }
    void sessionStartRenewsARefusedTokenOnce()
    {
        QFETCH(int, refusals);
        QFETCH(QString, failure);
        const QString path = dir->write("small.txt", "hello");
        // Refuses the session start with a 401 once or twice; between the two starts, the uploader
        // renews the token through the callback given in uploader().
        server.addFaults({ QJsonObject { { "method", "POST" }, { "path", uploadPath }, { "times", refusals },
            { "status", 401 }, { "body", R"({"error":{"code":401,"message":"Invalid Credentials"}})" } } });

        const auto outcome = run(path, resume());

        QCOMPARE(failureOf(outcome), failure);
        // Both rows make two starts, the first refused; only when the second start succeeds is the
        // single PUT sent.
        QCOMPARE(sessionStarts(), 2);
        QCOMPARE(puts().size(), failure.isEmpty() ? 1 : 0);
    }

    // The whole-file path: a refusal carries the raw body, and a run cancelled already sends nothing.
    void wholeFileFailures()
    {
        const QString path = dir->write("small.txt", "hello");
        server.addFaults({ QJsonObject {
            { "method", "PUT" }, { "times", 1 }, { "status", 403 }, { "body", "quota exceeded" } } });
        // With no resume context the file goes whole, and the 403 body is quoted as it came.
        QCOMPARE(
            failureOf(run(path, std::nullopt)), QString("Google Drive returned HTTP 403. quota exceeded"));

        // A controller cancelled before the run makes the upload fail without sending a PUT.
        GoogleDriveRunController cancelled;
        cancelled.cancel();
        const int before = puts().size();
        QCOMPARE(failureOf(run(path, std::nullopt, std::nullopt, &cancelled)),
            QString("The Google Drive transfer was cancelled."));
        QCOMPARE(puts().size(), before);
    }

    // A stored session whose file went to the trash is no finished upload: the file is sent again.
    void aTrashedItemIsUploadedAgain()
    {
        const QByteArray bytes = content(20);
        const QString path = dir->write("big.bin", bytes);
        const auto first = run(path, resume());
        QCOMPARE(failureOf(first), QString());
        const QString finished = lastSessionURL();
        GoogleDriveClient client = harness->client();
        // The uploaded item is trashed while its finished session URL is kept.
        QCOMPARE(failureOf(waitForOutcome(client.trash(first.value->item.id))), QString());

        const auto outcome = run(path, resume(finished));

        QCOMPARE(failureOf(outcome), QString());
        // The finished session answers with an item that is in the trash, so the file goes again
        // in a new session and gets a new id.
        QVERIFY(outcome.value->item.id != first.value->item.id);
        QCOMPARE(sessionStarts(), 2);
    }

    // A pause holds the upload between chunks; a cancel then ends it without sending another.
    void pauseHoldsAndCancelEnds()
    {
        const QString path = dir->write("big.bin", content(2500000));
        GoogleDriveRunController controller;
        GoogleDriveUploader client = uploader();
        bool pausedOnce = false;
        std::optional<TaskOutcome<UploadedFile>> outcome;
        // The coroutine starts at once and stores the upload's outcome when it ends, so the test
        // can act on the controller while the upload is suspended.
        auto task = [&]() -> QCoro::Task<> {
            auto capturing = detail::capture(client.upload(path, "big.bin", FakeGoogleServer::driveRootID,
                std::nullopt, resume(), &controller, [&](qint64 bytes) {
                    // The upload is paused once, at the first report of at least one chunk sent.
                    if (bytes >= 1048576 && !pausedOnce) {
                        pausedOnce = true;
                        controller.pause();
                    }
                }));
            outcome = co_await capturing;
        }();
        // The first chunk goes out, and the pause takes hold before the second one.
        MV_TRY_VERIFY(pausedOnce);
        MV_TRY_COMPARE(puts().size(), 1);
        // Letting events run while paused still produces no outcome: the upload is held, not
        // ended.
        QCoreApplication::processEvents();
        QCOMPARE(outcome.has_value(), false);
        // Cancelling the paused upload ends it without another PUT, with kind cancelled, and keeps
        // its session for later.
        controller.cancel();
        MV_TRY_VERIFY(outcome.has_value());
        QCOMPARE(puts().size(), 1);
        QVERIFY(outcome->error);
        try {
            std::rethrow_exception(outcome->error);
        } catch (const GoogleDriveError& error) {
            QCOMPARE(error.kind(), GoogleDriveError::Kind::cancelled);
        }
        QVERIFY(!storedSession(2500000).isEmpty());
    }

    // A cut chunk leaves the session for a later process, which goes on from what Drive confirmed.
    void aCutChunkIsResumedByALaterUploader()
    {
        const QByteArray bytes = content(2500000);
        const QString path = dir->write("big.bin", bytes);
        // Closes the connection on the second PUT and again on the attempt after it, so the first
        // run fails after one chunk with its session stored.
        server.addFaults(
            { QJsonObject { { "method", "PUT" }, { "nth", 2 }, { "times", 2 }, { "close", true } } });
        QVERIFY(!failureOf(run(path, resume())).isEmpty());
        const QString saved = storedSession(2500000);
        QVERIFY(!saved.isEmpty());

        // A new store read from the same file and a new uploader start over as a later process
        // would, knowing only what was saved to disk.
        store = std::make_unique<GoogleResumeStore>(dir->filePath("google-resume.json"), storeClock, log);
        runUploader = std::make_unique<GoogleDriveUploader>(uploader());
        const auto outcome = run(path, resume(store->sessionURL(key, 2500000, std::nullopt)));

        QCOMPARE(failureOf(outcome), QString());
        QCOMPARE(outcome.value->item.md5Checksum,
            std::optional<QString>(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
        // No new session was opened: the later uploader went on in the stored one from what Drive
        // had confirmed.
        QCOMPARE(sessionStarts(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_GoogleDriveUpload)
#include "tst_GoogleDriveUpload.moc"
