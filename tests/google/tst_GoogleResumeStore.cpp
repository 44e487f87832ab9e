/*
 * Tests GoogleResumeStore, which keeps two JSON tables next to each other: digest records in the
 * file it is given and upload session URLs in a sibling "google-resume.sessions.json". Each test
 * writes or reads these files in its own TempDir, drives time through the shared ManualClock and
 * checks what the store reports to the shared RecordingSystemLog. The tests cover how malformed
 * files are copied aside, how lookups match size and modification time, age limits and the record
 * cap, save throttling and flushing, the memory-only mode of an empty path, and how failed saves
 * are logged.
 */
#include "google/GoogleResumeStore.h"
#include "support/FileMode.h"
#include "support/ManualClock.h"
#include "support/RecordingSystemLog.h"
#include "support/TempDir.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace mv;
using namespace mv::test;

namespace {

// A two-part key, folder then path, joined by the \x1f control character, used wherever a key
// needs both parts.
const QString key = QStringLiteral("folder1\x1f") + QStringLiteral("photos/a.jpg");

// Converts to epoch seconds with a millisecond fraction, the form of the "updated" member; 1500 ms
// since the epoch gives 1.5.
double secondsOf(const QDateTime& time)
{
    return time.toMSecsSinceEpoch() / 1000.0;
}

// QDir(path) sorts by name, so the expected list in the corrupt-file test is written in that order
// ('-' sorts before '.').
QStringList corruptCopies(const TempDir& dir)
{
    return QDir(dir.path()).entryList({ QStringLiteral("*.corrupt-*") }, QDir::Files);
}

// Returns an empty object when the file is missing, is not JSON or has no "files" member, so a
// contains() check on it then reads as false.
QJsonObject filesOf(const QString& path)
{
    return QJsonDocument::fromJson(TempDir::read(path)).object().value(QStringLiteral("files")).toObject();
}

} // namespace

// QtTest runs every slot on one instance, so the clock and log persist across tests: a later test
// sees time advanced and lines logged by earlier ones. Every isEmpty() check, and the count of
// three in the last test, depends on no earlier test logging anything.
class tst_GoogleResumeStore : public QObject {
    Q_OBJECT

    ManualClock clock;
    RecordingSystemLog log;

    QString recordsPath(const TempDir& dir) const
    {
        // Only this path is handed to the store; the sessions file beside it is found by the store
        // itself.
        return dir.filePath(QStringLiteral("google-resume.json"));
    }
    QString sessionsPath(const TempDir& dir) const
    {
        return dir.filePath(QStringLiteral("google-resume.sessions.json"));
    }

private Q_SLOTS:
    void undecodableFilesAreCopiedAsideAndStartEmpty_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("decodes");
        // A fresh ManualClock's reading, printed with three decimals, keeps every row's "updated"
        // current so that age pruning plays no part in these rows.
        const QByteArray now = QByteArray::number(secondsOf(ManualClock().now()), 'f', 3);
        // "X":"A" is a placeholder the test swaps for "md5" in the records file and "url" in the
        // sessions file. A null or missing "modified" is accepted, but a non-integer or textual
        // size, or a missing value or "updated", rejects the whole file.
        QTest::newRow("empty table") << QByteArray("{}") << true;
        QTest::newRow("modified null")
            << QByteArray("{\"size\":7,\"modified\":null,\"X\":\"A\",\"updated\":" + now + "}") << true;
        QTest::newRow("modified missing")
            << QByteArray("{\"size\":7,\"X\":\"A\",\"updated\":" + now + "}") << true;
        QTest::newRow("fractional size")
            << QByteArray("{\"size\":10.5,\"X\":\"A\",\"updated\":" + now + "}") << false;
        QTest::newRow("size as text")
            << QByteArray("{\"size\":\"7\",\"X\":\"A\",\"updated\":" + now + "}") << false;
        QTest::newRow("string member missing") << QByteArray("{\"size\":7,\"updated\":" + now + "}") << false;
        QTest::newRow("updated missing") << QByteArray("{\"size\":7,\"X\":\"A\"}") << false;
        // An empty row stands for a document with no "files" member at all.
        QTest::newRow("no files member") << QByteArray() << false;
    }
    // Both files, each with its own corrupt-copy name; a record with no time matches only a file with none.
    void undecodableFilesAreCopiedAsideAndStartEmpty()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, decodes);
        const TempDir dir;
        // Builds a whole file: no row gives "{}", the "{}" row gives an empty table, and any other
        // row is placed under key "k" with the placeholder filled in.
        const auto document = [&](const char* member, const char* value) {
            if (record.isEmpty())
                return QByteArray("{}");
            if (record == "{}")
                return QByteArray("{\"files\":{}}");
            QByteArray body = record;
            body.replace("\"X\":\"A\"", QByteArray("\"") + member + "\":\"" + value + "\"");
            return QByteArray("{\"files\":{\"k\":") + body + "}}";
        };
        const QByteArray records = document("md5", "0123456789abcdef0123456789abcdef");
        const QByteArray sessions = document("url", "http://127.0.0.1:1/upload?upload_id=x");
        dir.write(QStringLiteral("google-resume.json"), records);
        dir.write(QStringLiteral("google-resume.sessions.json"), sessions);

        GoogleResumeStore store(recordsPath(dir), clock, log);

        // An empty table decodes but holds no entry, so only the other decodable rows find "k".
        const bool hasRecord = decodes && record != "{}";
        QCOMPARE(store.md5(QStringLiteral("k"), 7, std::nullopt).has_value(), hasRecord);
        // The stored entries carry no modification time, so a lookup that gives one never matches.
        QCOMPARE(store.md5(QStringLiteral("k"), 7, clock.now()).has_value(), false);
        QCOMPARE(store.sessionURL(QStringLiteral("k"), 7, std::nullopt).has_value(), hasRecord);
        // Corrupt copies are stamped with the clock's whole seconds.
        const QString stamp = QString::number(clock.now().toSecsSinceEpoch());
        if (decodes) {
            QVERIFY(corruptCopies(dir).isEmpty());
        } else {
            QCOMPARE(corruptCopies(dir),
                QStringList({ "google-resume-sessions.corrupt-" + stamp + ".json",
                    "google-resume.corrupt-" + stamp + ".json" }));
            QCOMPARE(TempDir::read(dir.filePath("google-resume.corrupt-" + stamp + ".json")), records);
            QCOMPARE(
                TempDir::read(dir.filePath("google-resume-sessions.corrupt-" + stamp + ".json")), sessions);
            // The copy keeps the restrictive 0600 mode that the store uses for its own files.
            QCOMPARE(permissionBits(dir.filePath("google-resume.corrupt-" + stamp + ".json")), 0600);
            // Left in place until the next save replaces it.
            QCOMPARE(TempDir::read(recordsPath(dir)), records);
        }
        QVERIFY(log.lines().isEmpty());
    }

    void sessionLookupMatchesSizeAndTime_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("shiftMs");
        QTest::addColumn<bool>("noTime");
        QTest::addColumn<bool>("returned");
        QTest::newRow("same") << qint64(100) << 0 << false << true;
        QTest::newRow("0.25 s later") << qint64(100) << 250 << false << true;
        QTest::newRow("0.25 s earlier") << qint64(100) << -250 << false << true;
        QTest::newRow("0.5 s later") << qint64(100) << 500 << false << false;
        QTest::newRow("other size") << qint64(101) << 0 << false << false;
        QTest::newRow("no time against a time") << qint64(100) << 0 << true << false;
    }
    void sessionLookupMatchesSizeAndTime()
    {
        QFETCH(qint64, size);
        QFETCH(int, shiftMs);
        QFETCH(bool, noTime);
        QFETCH(bool, returned);
        const TempDir dir;
        // The time carries 120 ms so that the shifts in the data rows land on fractional seconds.
        const QDateTime modified = QDateTime(QDate(2026, 11, 2), QTime(10, 0, 0, 120), Qt::UTC);
        const QString url = QStringLiteral("http://127.0.0.1:9/upload/drive/v3/files?upload_id=abc");
        {
            // This store is destroyed before the next one is built, so the lookup below reads what
            // was written to disk.
            GoogleResumeStore store(recordsPath(dir), clock, log);
            store.storeSessionURL(url, key, 100, modified);
        }
        QCOMPARE(permissionBits(sessionsPath(dir)), 0600);
        GoogleResumeStore store(recordsPath(dir), clock, log);
        // Shifts of 250 ms either way still match; 500 ms and a size off by one do not.
        const auto lookedUp = noTime ? std::optional<QDateTime>() : std::optional(modified.addMSecs(shiftMs));

        QCOMPARE(store.sessionURL(key, size, lookedUp), returned ? std::optional(url) : std::nullopt);
        // A refused session is forgotten, on disk too; a returned one stays.
        QCOMPARE(filesOf(sessionsPath(dir)).contains(key), returned);
        // After a refusal, even the exact size and time find nothing, because the entry is already
        // gone.
        QCOMPARE(store.sessionURL(key, 100, modified).has_value(), returned);
    }

    void agesAreBoundedForLookupAndPrune_data()
    {
        QTest::addColumn<int>("ageAdjust");
        QTest::addColumn<bool>("sessionSurvivesLoad");
        QTest::addColumn<bool>("sessionReturned");
        QTest::addColumn<bool>("recordKept");
        QTest::newRow("exactly the limit") << 0 << true << false << true;
        QTest::newRow("a second younger") << -1 << true << true << true;
        QTest::newRow("a second older") << 1 << false << false << false;
    }
    // A session exactly 6 days old survives pruning but is no longer handed out; a record exactly 45 days
    // old is kept.
    void agesAreBoundedForLookupAndPrune()
    {
        QFETCH(int, ageAdjust);
        QFETCH(bool, sessionSurvivesLoad);
        QFETCH(bool, sessionReturned);
        QFETCH(bool, recordKept);
        const TempDir dir;
        const double now = secondsOf(clock.now());
        const auto document = [](const char* member, double updated) {
            return QByteArray("{\"files\":{\"k\":{\"size\":5,\"") + member
                + "\":\"v\",\"updated\":" + QByteArray::number(updated, 'f', 3) + "}}}";
        };
        // Each entry is dated the lifetime plus ageAdjust seconds before now; at an adjustment of
        // 0 its age equals the lifetime exactly.
        dir.write(QStringLiteral("google-resume.sessions.json"),
            document("url", now - GoogleResumeStore::sessionLifetime - ageAdjust));
        dir.write(QStringLiteral("google-resume.json"),
            document("md5", now - GoogleResumeStore::recordLifetime - ageAdjust));

        GoogleResumeStore store(recordsPath(dir), clock, log);

        QCOMPARE(store.md5(QStringLiteral("k"), 5, std::nullopt).has_value(), recordKept);
        // Storing an unrelated session forces the sessions file to be saved, which shows on disk
        // whether the load pruned "k".
        store.storeSessionURL(
            QStringLiteral("http://127.0.0.1:9/other"), QStringLiteral("other"), 1, std::nullopt);
        QCOMPARE(filesOf(sessionsPath(dir)).contains("k"), sessionSurvivesLoad);
        QCOMPARE(store.sessionURL(QStringLiteral("k"), 5, std::nullopt).has_value(), sessionReturned);
    }

    void recordsAreCappedDroppingTheOldest()
    {
        const TempDir dir;
        const double now = secondsOf(clock.now());
        // Written by hand, piece by piece into one buffer: a QJsonObject this large takes minutes to build.
        QByteArray document = "{\"files\":{";
        // Writes recordCap + 1 entries, with entry i dated i seconds ago, so entry recordCap is
        // the single oldest.
        for (int i = 0; i <= GoogleResumeStore::recordCap; ++i) {
            document += i ? ",\"" : "\"";
            document += QByteArray::number(i);
            document += "\":{\"size\":1,\"md5\":\"d41d8cd98f00b204e9800998ecf8427e\",\"updated\":";
            document += QByteArray::number(now - i, 'f', 3);
            document += '}';
        }
        dir.write(QStringLiteral("google-resume.json"), document + "}}");

        GoogleResumeStore store(recordsPath(dir), clock, log);
        // Overwrites the existing key "0"; as the process's first digest this is saved at once,
        // and the save keeps only recordCap entries by dropping entry recordCap.
        store.storeMD5(
            QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("0"), 1, std::nullopt);

        const QJsonObject saved = filesOf(recordsPath(dir));
        QCOMPARE(saved.size(), GoogleResumeStore::recordCap);
        QVERIFY(!saved.contains(QString::number(GoogleResumeStore::recordCap)));
        QVERIFY(saved.contains(QString::number(GoogleResumeStore::recordCap - 1)));
    }

    // The first digest of a process is saved at once, later ones within 10 s only at the flush.
    void recordSavesAreThrottledAndFlushed()
    {
        const TempDir dir;
        const QDateTime modified = QDateTime(QDate(2026, 10, 1), QTime(9, 0, 0, 500), Qt::UTC);
        GoogleResumeStore store(recordsPath(dir), clock, log);

        // An empty digest leaves nothing to write, so even a flush creates no file.
        store.storeMD5(QString(), key, 10, modified);
        store.flushRecords();
        QVERIFY(!QFile::exists(recordsPath(dir)));

        // The first real digest is written immediately, with mode 0600.
        store.storeMD5(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), key, 10, modified);
        QCOMPARE(filesOf(recordsPath(dir)).size(), 1);
        QCOMPARE(permissionBits(recordsPath(dir)), 0600);

        clock.advance(std::chrono::seconds(3));
        // Three seconds later falls inside the 10 s throttle window, so the file still holds one
        // entry until the flush.
        store.storeMD5(
            QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"), QStringLiteral("second"), 20, std::nullopt);
        QCOMPARE(filesOf(recordsPath(dir)).size(), 1);
        store.flushRecords();
        const QJsonObject saved = filesOf(recordsPath(dir));
        QCOMPARE(saved.size(), 2);
        // An entry stored with no modification time is saved without a "modified" member.
        QVERIFY(!saved.value("second").toObject().contains("modified"));

        GoogleResumeStore reloaded(recordsPath(dir), clock, log);
        QCOMPARE(reloaded.md5(key, 10, modified), std::optional<QString>("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
        // The same key with size 11 instead of 10 misses, so the size is part of the match.
        QCOMPARE(reloaded.md5(key, 11, modified), std::nullopt);
        QCOMPARE(reloaded.md5(QStringLiteral("second"), 20, std::nullopt),
            std::optional<QString>("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
        QVERIFY(log.lines().isEmpty());
    }

    void removingAMissingSessionWritesNothing()
    {
        const TempDir dir;
        GoogleResumeStore store(recordsPath(dir), clock, log);
        store.storeSessionURL(QStringLiteral("http://127.0.0.1:9/s"), key, 1, std::nullopt);
        // The file is deleted so that any later write shows up as its reappearance.
        QFile::remove(sessionsPath(dir));

        // Removing an absent key saves nothing, so the file stays missing.
        store.removeSession(QStringLiteral("other"));
        QVERIFY(!QFile::exists(sessionsPath(dir)));
        // Removing a present key rewrites the file, here with an empty table.
        store.removeSession(key);
        QCOMPARE(filesOf(sessionsPath(dir)).size(), 0);
    }

    void memoryOnlyStoreNeverWrites()
    {
        const TempDir dir;
        // An empty path keeps both tables in memory only: lookups work and the directory stays
        // empty.
        GoogleResumeStore store(QString(), clock, log);
        store.storeSessionURL(QStringLiteral("http://127.0.0.1:9/s"), key, 1, std::nullopt);
        store.storeMD5(QStringLiteral("cccccccccccccccccccccccccccccccc"), key, 1, std::nullopt);
        store.flushRecords();

        QCOMPARE(store.sessionURL(key, 1, std::nullopt), std::optional<QString>("http://127.0.0.1:9/s"));
        QCOMPARE(store.md5(key, 1, std::nullopt), std::optional<QString>("cccccccccccccccccccccccccccccccc"));
        QVERIFY(QDir(dir.path()).isEmpty());
        QVERIFY(log.lines().isEmpty());
    }

    // A failed save is one log line; the tables stay in memory and the next digest tries again.
    void saveFailuresAreLoggedAndRetried()
    {
        const TempDir dir;
        const QString blocker = dir.write(QStringLiteral("blocker"), "a file where a folder should be");
        // The path lies beneath a regular file, so every save must fail.
        GoogleResumeStore store(QDir(blocker).filePath(QStringLiteral("google-resume.json")), clock, log);

        store.storeSessionURL(QStringLiteral("http://127.0.0.1:9/s"), key, 1, std::nullopt);
        store.storeMD5(QStringLiteral("dddddddddddddddddddddddddddddddd"), key, 1, std::nullopt);
        // Only one second passes, inside the 10 s throttle, yet the second digest is still written
        // at once because the earlier save failed.
        clock.advance(std::chrono::seconds(1));
        store.storeMD5(QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"), key, 1, std::nullopt);

        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith("Google Drive upload sessions could not be saved: "));
        QVERIFY(lines[1].startsWith("Google Drive resume records could not be saved: "));
        // Each failure logs one line; the repeated attempt produces the same text as the first.
        QCOMPARE(lines[2], lines[1]);
        QCOMPARE(store.sessionURL(key, 1, std::nullopt), std::optional<QString>("http://127.0.0.1:9/s"));
        QCOMPARE(store.md5(key, 1, std::nullopt), std::optional<QString>("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"));
    }
};

// Generates a main() that runs the test object without a GUI application.
QTEST_GUILESS_MAIN(tst_GoogleResumeStore)
#include "tst_GoogleResumeStore.moc"
