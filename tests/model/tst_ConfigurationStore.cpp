/*
 * Exercises ConfigurationStore against real temporary folders and a manual clock: defaults on a
 * missing file, repairs written back at once, damaged or hand-edited files copied aside under
 * numbered names, refusal of links, pipes, folders and support folders not the user's alone,
 * debounced and immediate saves, job edits and exports. Each test makes a fresh TempDir and
 * ManualClock, so a save that waits on a timer happens only when the test advances the clock.
 * Files are compared byte for byte with ConfigurationCoding::encode of the store's configuration,
 * so the store must write exactly that encoding. The mount namespace entered in initTestCase lets
 * the full-disk test mount a small tmpfs; without it that test is skipped.
 */
#include "model/ConfigurationCoding.h"
#include "model/ConfigurationStore.h"
#include "model/FileSystemError.h"
#include "model/IsoDate.h"
#include "support/FileMode.h"
#include "support/ManualClock.h"
#include "support/Mount.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <sys/stat.h>

#include <cstdio>

using namespace mv;
using namespace std::chrono_literals;

namespace {

// Builds a job with one source and two destinations, each carrying run history (last attempt,
// success, result, error, next run) so tests can see which fields a duplicate clears. A
// destination's name is the third slash-separated section of its path: "/mnt/disk/Photos" gives
// "disk", since section 0 is the empty text before the first slash.
BackupJob sampleJob(const QDateTime& now, const QString& name = QStringLiteral("Photos"))
{
    BackupJob job = BackupJob::create(now);
    job.name = name;
    job.source = { QStringLiteral("/home/ada/Photos"), QStringLiteral("Photos"), std::nullopt, std::nullopt };
    job.mode = BackupMode::mirror;
    for (const QString& target : { QStringLiteral("/mnt/disk/Photos"), QStringLiteral("/mnt/nas/Photos") }) {
        // Destinations are dated ten days before `now`, so a duplicate's fresh createdAt can be
        // told from the original's.
        BackupDestination destination = BackupDestination::create(now.addDays(-10));
        destination.name = target.section(QLatin1Char('/'), 2, 2);
        destination.path = target;
        destination.retryLimit = 4;
        destination.lastAttempt = now.addSecs(-60);
        destination.lastSuccess = now.addSecs(-30);
        destination.lastResult = RunResult::success;
        // A stale error left beside a success; the duplicate test checks that it is cleared with
        // the rest of the history.
        destination.lastError = QStringLiteral("earlier trouble");
        destination.nextRun = now.addDays(1);
        job.destinations.append(destination);
    }
    return job;
}

// The file at `path`, 0 for none.
ino_t inodeOf(const QString& path)
{
    // Zero-initialised so no field is read unset; stat follows links, so a link reports its
    // target's inode.
    struct stat info { };
    // Tests compare inodes before and after a save to tell a new file put in place of config.json
    // from one left alone.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A document with one job whose required "source" key was removed: damaged as a whole.
QByteArray documentWithJobMissingSource(const QDateTime& now)
{
    AppConfiguration configuration = AppConfiguration::create(now);
    configuration.jobs = { sampleJob(now) };
    QJsonObject root = QJsonDocument::fromJson(ConfigurationCoding::encode(configuration)).object();
    // Qt JSON values come out as copies, so the job, the array and the root are each written back
    // in turn for the removal to reach the output.
    QJsonArray jobs = root[QStringLiteral("jobs")].toArray();
    QJsonObject job = jobs[0].toObject();
    job.remove(QStringLiteral("source"));
    jobs[0] = job;
    root[QStringLiteral("jobs")] = jobs;
    return QJsonDocument(root).toJson();
}

} // namespace

// Each private slot is one Qt Test case; a slot ending in _data supplies rows to the slot of the
// same name without it. m_canMount records whether initTestCase entered a private mount namespace,
// which only the full-disk test needs.
class tst_ConfigurationStore : public QObject {
    Q_OBJECT

    bool m_canMount = false;

private Q_SLOTS:
    // Before any thread exists: a thread made earlier would stay in the old mount namespace.
    void initTestCase() { m_canMount = test::enterPrivateMountNamespace(); }

    // Construction sets up the support folder, with an owner-only Logs folder, but config.json
    // appears only through a save, and with no edit no save is scheduled.
    void missingFileGivesDefaultsAndWritesNothing()
    {
        test::TempDir support;
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);

        // Defaults must equal a fresh configuration created at the injected clock's time, so the
        // store must stamp them with that clock.
        QVERIFY(store.config() == AppConfiguration::create(clock.now()));
        QVERIFY(!store.loadError());
        QCOMPARE(test::permissionBits(support.path() + "/Logs"), 0700);
        // Five seconds is far past the save delay; a file still missing afterwards shows no save
        // was scheduled.
        clock.advance(5s);
        QVERIFY(!QFile::exists(support.filePath("config.json")));
    }

    void savedDocumentReadsBackOwnerOnly()
    {
        test::TempDir support;
        test::ManualClock clock;
        AppConfiguration written;
        {
            ConfigurationStore store(support.path(), clock);
            store.addJob(sampleJob(clock.now()));
            QVERIFY(store.saveNow());
            written = store.config();
        }
        // The file must hold exactly the encoding of what the store held, with owner-only mode
        // 0600.
        QCOMPARE(test::TempDir::read(support.filePath("config.json")), ConfigurationCoding::encode(written));
        QCOMPARE(test::permissionBits(support.filePath("config.json")), 0600);
        // An hour later the reopened store must report the same configuration, so loading must not
        // restamp saved values from the clock.
        clock.advance(1h);
        ConfigurationStore reopened(support.path(), clock);
        QVERIFY(reopened.config() == written);
        QVERIFY(!reopened.loadError());
    }

    // A document that reads only after repairs (a repeated job id, a number out of range) is used, repaired,
    // written back at once and reported; the next load finds nothing to repair.
    void repairedDocumentIsSavedOnceAndReported()
    {
        test::TempDir support;
        test::ManualClock clock;
        AppConfiguration original = AppConfiguration::create(clock.now());
        const BackupJob job = sampleJob(clock.now());
        BackupJob twin = sampleJob(clock.now(), QStringLiteral("Twin"));
        // Two jobs with one id: the first keeps it, the second must get a new id and keep its
        // other fields.
        twin.id = job.id;
        original.jobs = { job, twin };
        // Out of range for the setting; the store must cap it at 36500, the value the expected
        // message names.
        original.settings.historyRetentionDays = 4'294'967'297;
        support.write("config.json", ConfigurationCoding::encode(original));

        ConfigurationStore store(support.path(), clock);
        const QList<BackupJob>& jobs = store.config().jobs;
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs[0], job);
        QCOMPARE(jobs[1].name, QStringLiteral("Twin"));
        QVERIFY(jobs[1].id != job.id);
        QCOMPARE(store.config().settings.historyRetentionDays, qint64(36'500));
        QVERIFY(store.loadError());
        QVERIFY2(
            store.loadError()->startsWith(QStringLiteral(
                "Some values in the saved configuration could not be used as they were and were repaired: ")),
            qPrintable(*store.loadError()));
        QVERIFY(store.loadError()->contains(QStringLiteral("jobs[1].id repeated an earlier id")));
        QVERIFY(store.loadError()->contains(
            QStringLiteral("settings.historyRetentionDays was 4294967297 and is now 36500")));
        // The repaired document is written during construction rather than left to a timer, so no
        // save is pending afterwards.
        const QByteArray saved = test::TempDir::read(support.filePath("config.json"));
        QCOMPARE(saved, ConfigurationCoding::encode(store.config()));
        QVERIFY(!store.hasPendingSave());

        // Reopening reads the repaired file cleanly: no error and nothing pending, so repairs are
        // reported only once.
        ConfigurationStore reopened(support.path(), clock);
        QVERIFY(reopened.config() == store.config());
        QVERIFY(!reopened.loadError());
        QVERIFY(!reopened.hasPendingSave());
    }

    // Saves killed before they finished left their temporaries; loading removes those of the store's own
    // documents and nothing else.
    void loadRemovesStaleTemporariesOfItsDocuments()
    {
        test::TempSupportDir support;
        test::ManualClock clock;
        const QByteArray document = ConfigurationCoding::encode(AppConfiguration::create(clock.now()));
        support.write("config.json", document);
        // The first 40 bytes, a document cut short as by a killed save.
        const QByteArray partial = document.left(40);
        // Names the store must take for its own temporaries: one of its document names, including
        // an export, then a dot and six letters.
        for (const char* stale : { "config.json.aBcDeF", "config.json.QWERTY",
                 "Marrowvale-config-2026-12-09T08-21-00Z.json.xyzXYZ" })
            support.write(stale, partial);
        // Kept: a suffix with a digit or of five letters, .bak, other names, a folder, and links
        // even when the suffix would fit.
        QStringList kept { "Logs", "config.json", "config.json.bak", "config.json.abc12d",
            "config.json.abcde", "config.json.linkTo", "folder.json.abcdef", "history.sqlite",
            "link.json.abcdef", "other.json.abcdef" };
        for (const char* other : { "config.json.bak", "config.json.abc12d", "config.json.abcde",
                 "history.sqlite", "other.json.abcdef" })
            support.write(other, partial);
        support.mkdir("folder.json.abcdef");
        QVERIFY(QFile::link(support.filePath("config.json"), support.filePath("link.json.abcdef")));
        QVERIFY(QFile::link(support.filePath("config.json"), support.filePath("config.json.linkTo")));

        ConfigurationStore store(support.path(), clock);
        QVERIFY(!store.loadError());
        // Hidden and system entries are listed too, so a leftover of any kind would show in the
        // comparison.
        QStringList left
            = QDir(support.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        kept.sort();
        QCOMPARE(left, kept);
    }

    // Rows cover bytes that are not JSON, no bytes at all, JSON of the wrong type and a document
    // missing a required key; each must be treated as damaged as a whole.
    void damagedFileIsCopiedAsideAndNeverOverAnEarlierCopy_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        // The clock here only gives a time for the sample document.
        const test::ManualClock clock;
        QTest::newRow("not JSON") << QByteArray("{\"jobs\": [");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("wrong type") << QByteArray("{\"schemaVersion\": \"one\"}");
        QTest::newRow("job without source") << documentWithJobMissingSource(clock.now());
    }

    void damagedFileIsCopiedAsideAndNeverOverAnEarlierCopy()
    {
        QFETCH(QByteArray, damaged);
        test::TempDir support;
        test::ManualClock clock;
        const QString config = support.write("config.json", damaged);
        // Copies are named after the clock's seconds since the epoch, so the test can predict each
        // name.
        const QString stamp = QString::number(clock.now().toSecsSinceEpoch());

        ConfigurationStore first(support.path(), clock);
        const QString firstCopy = support.filePath("config.corrupt-" + stamp + ".json");
        QCOMPARE(first.loadError(),
            "The saved configuration could not be read. A copy was kept at " + firstCopy + ".");
        QVERIFY(first.config().jobs.isEmpty());
        QCOMPARE(test::TempDir::read(firstCopy), damaged);
        QCOMPARE(test::permissionBits(firstCopy), 0600);
        QCOMPARE(test::TempDir::read(config), damaged); // copied, not moved

        // A second damaged load in the same second keeps both copies.
        support.write("config.json", "second damage");
        // Same clock second: the bare stamped name is taken, so the copy gets the suffix -2 and
        // the first copy stays untouched.
        ConfigurationStore second(support.path(), clock);
        const QString secondCopy = support.filePath("config.corrupt-" + stamp + "-2.json");
        QCOMPARE(second.loadError(),
            "The saved configuration could not be read. A copy was kept at " + secondCopy + ".");
        QCOMPARE(test::TempDir::read(secondCopy), QByteArray("second damage"));
        QCOMPARE(test::TempDir::read(firstCopy), damaged);

        // With a copy kept, saving may replace the damaged file.
        QVERIFY(second.saveNow());
        QCOMPARE(test::TempDir::read(config), ConfigurationCoding::encode(second.config()));
    }

    // Each row pairs what stands at config.json with the reason the message must give; the folder
    // row's reason is the system's error text.
    void unreadableFileIsNeverReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << "folder"
                                << "Is a directory";
        QTest::newRow("named pipe") << "pipe"
                                    << "it is not a regular file";
        // To a file of the user's, which the program would otherwise read and then replace.
        QTest::newRow("link") << "link"
                              << "it is a link";
    }

    void unreadableFileIsNeverReplaced()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        test::TempDir support;
        test::TempDir outside;
        test::ManualClock clock;
        const QString config = support.filePath("config.json");
        const QString usersFile = outside.write("notes.txt", "the user's own notes");
        // The folder row writes a file inside config.json, making it a non-empty folder.
        if (kind == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(config).constData(), 0600), 0);
        else if (kind == "link")
            QVERIFY(QFile::link(usersFile, config));
        else
            support.write("config.json/keep.txt", "not ours to remove");

        ConfigurationStore store(support.path(), clock);
        // The same message must stand after a failed save: while the file stays unreadable, edits
        // are held in memory only.
        const QString message = "The saved configuration “" + config + "” could not be read: " + reason
            + ". It was left as it is, and changes made now will not be saved.";
        QCOMPARE(store.loadError(), message);
        store.addJob(sampleJob(clock.now()));
        // Past the save delay, so a debounced save would also have run; saveNow then fails
        // outright.
        clock.advance(1s);
        QVERIFY(!store.saveNow());
        QCOMPARE(store.loadError(), message);

        // lstat, not stat, so the entry itself is checked and a link is not followed.
        struct stat info { };
        QCOMPARE(::lstat(QFile::encodeName(config).constData(), &info), 0);
        QVERIFY(kind == "pipe"   ? S_ISFIFO(info.st_mode)
                : kind == "link" ? S_ISLNK(info.st_mode)
                                 : S_ISDIR(info.st_mode));
        // No damaged copy is made: the file was not read as a document at all.
        QVERIFY(QDir(support.path()).entryList({ "config.corrupt-*" }).isEmpty());
        // The user's file behind the link keeps its bytes, so nothing was written through the
        // link.
        QCOMPARE(test::TempDir::read(usersFile), QByteArray("the user's own notes"));
    }

    // A link put where the document or an export is written later is refused, and the file it leads to is
    // left as it was.
    void saveNeverWritesThroughALink_data()
    {
        QTest::addColumn<bool>("exported"); // else saved
        QTest::newRow("config.json") << false;
        QTest::newRow("export") << true;
    }

    void saveNeverWritesThroughALink()
    {
        QFETCH(bool, exported);
        test::TempDir support;
        test::TempDir outside;
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        // The export name is the clock's ISO time with colons turned into dashes, so the link sits
        // exactly where the export will be written.
        const QString name = exported
            ? "Marrowvale-config-" + QString(isoDateText(clock.now())).replace(':', '-') + ".json"
            : QStringLiteral("config.json");
        const QString path = support.filePath(name);
        const QString usersFile = outside.write("notes.txt", "the user's own notes");
        QVERIFY(QFile::link(usersFile, path));
        store.addJob(sampleJob(clock.now()));

        const QString failure = "“" + path + "” could not be written: it is a link.";
        if (exported) {
            // exportConfiguration reports failure by throwing FileSystemError, while saveNow
            // returns false and puts the text into loadError.
            try {
                store.exportConfiguration();
                QFAIL("no error thrown");
            } catch (const FileSystemError& error) {
                QCOMPARE(error.description(), failure);
            }
        } else {
            QVERIFY(!store.saveNow());
            QCOMPARE(store.loadError(), "The configuration could not be saved: " + failure);
        }
        // The link itself remains; the store neither follows nor removes it.
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(test::TempDir::read(usersFile), QByteArray("the user's own notes"));
    }

    // A support folder another user made, or may change, could hold any document (with any program as
    // rsync) and would let them read every job saved there: nothing is read from it or written to it, not
    // even the removal of stale temporaries, and the person is told where and why.
    void supportFolderNotTheUsersAloneIsNeitherReadNorWritten_data()
    {
        QTest::addColumn<bool>("otherUser"); // else writable by everyone
        QTest::addColumn<QString>("why");
        QTest::newRow("another user's") << true << "belongs to another user";
        QTest::newRow("others may change it") << false << "may be changed by other users";
    }

    void supportFolderNotTheUsersAloneIsNeitherReadNorWritten()
    {
        QFETCH(bool, otherUser);
        QFETCH(QString, why);
        test::TempDir parent;
        test::ManualClock clock;
        const QString support = parent.mkdir("support");
        AppConfiguration planted = AppConfiguration::create(clock.now());
        planted.jobs = { sampleJob(clock.now()) };
        // The planted document names a program placed in the parent folder; the store must not
        // take up this document.
        planted.settings.rsyncPath = parent.write("planted-rsync", "#!/bin/sh\n");
        parent.write("support/config.json", ConfigurationCoding::encode(planted));
        // A stale temporary that the load would otherwise remove; it must survive here.
        parent.write("support/config.json.aBcDeF", "a stale temporary");
        // Either the folder goes to another user, or its mode lets everyone write to it.
        if (otherUser)
            MV_GIVE_TO_OTHER_USER(support);
        else
            QCOMPARE(::chmod(QFile::encodeName(support).constData(), 0777), 0);
        // Snapshot of every entry's bytes, compared at the end to show nothing was written or
        // removed, the stale temporary included.
        const auto contents = [&] {
            QMap<QString, QByteArray> files;
            for (const QString& name : QDir(support).entryList(
                     QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                files.insert(name, test::TempDir::read(support + "/" + name));
            return files;
        };
        const QMap<QString, QByteArray> before = contents();

        // The early reading must report the file as missing and decode nothing, although
        // config.json exists, because the folder is refused before any read.
        ConfigurationStore::Reading early = ConfigurationStore::read(support, clock.now());
        QVERIFY(early.contents.state == ConfigurationFile::Contents::State::missing);
        QVERIFY(!early.decoded);
        // The store built from that reading, as at launch, must still refuse the folder and fall
        // back to defaults.
        ConfigurationStore store(support, std::move(early), clock);
        QVERIFY(store.config() == AppConfiguration::create(clock.now()));
        const QString message = "Nothing is read from or saved in “" + support + "”: it " + why
            + ", and Marrowvale keeps its files only in a folder that is yours alone.";
        QCOMPARE(store.loadError(), message);

        store.addJob(sampleJob(clock.now(), "Music"));
        clock.advance(1s);
        QVERIFY(!store.saveNow());
        QCOMPARE(store.loadError(), message);
        // Export is refused too, with the same message, thrown rather than returned.
        try {
            store.exportConfiguration();
            QFAIL("no error thrown");
        } catch (const FileSystemError& error) {
            QCOMPARE(error.description(), message);
        }
        QCOMPARE(contents(), before);
    }

    void supportFolderThatCannotBeMadeGivesDefaultsAndFailedSaves()
    {
        test::TempDir support;
        test::ManualClock clock;
        // A regular file at the support path keeps the folder from being made.
        const QString blocked = support.write("not-a-folder", "x");

        ConfigurationStore store(blocked, clock);
        QVERIFY(store.config() == AppConfiguration::create(clock.now()));
        // Failing to make the folder at load is not reported; the failure shows only when a save
        // tries to write.
        QVERIFY(!store.loadError());

        store.addJob(sampleJob(clock.now()));
        // 250 ms after the edit the debounced save runs and fails with the system's text for an
        // existing entry.
        clock.advance(250ms);
        QCOMPARE(store.loadError(),
            "The configuration could not be saved: The folder “" + blocked
                + "” could not be created: File exists.");
        QCOMPARE(test::TempDir::read(blocked), QByteArray("x"));
    }

    void damagedFileThatCannotBeCopiedIsNeverReplaced()
    {
        test::TempDir support;
        test::ManualClock clock;
        const QString stamp = QString::number(clock.now().toSecsSinceEpoch());
        // Every name a copy could take in this second is already used by an earlier copy.
        support.write("config.corrupt-" + stamp + ".json", "earlier");
        // The bare name and suffixes -2 through -1000 are all taken, so the store finds no free
        // name for a copy.
        for (int n = 2; n <= 1000; ++n)
            support.write(QStringLiteral("config.corrupt-%1-%2.json").arg(stamp).arg(n), "earlier");
        const QString config = support.write("config.json", "{ damaged");

        ConfigurationStore store(support.path(), clock);
        QVERIFY(store.loadError()->contains("no copy of it could be kept"));
        store.addJob(sampleJob(clock.now()));
        clock.advance(1s);
        // Without a copy the damaged file must not be replaced: the save fails and both files keep
        // their bytes.
        QVERIFY(!store.saveNow());
        QCOMPARE(test::TempDir::read(config), QByteArray("{ damaged"));
        QCOMPARE(test::TempDir::read(support.filePath("config.corrupt-" + stamp + ".json")),
            QByteArray("earlier"));
    }

    // config.json edited by hand while the program runs is not lost at the next save: it is kept aside,
    // and the store says where. A file edited again after that is kept again; one left alone is not; and
    // when no copy can be made the edited file stays and nothing is saved over it.
    void fileEditedByHandIsKeptAside()
    {
        test::TempDir support;
        test::ManualClock clock;
        const QString config = support.filePath("config.json");
        const QString stamp = QString::number(clock.now().toSecsSinceEpoch());
        ConfigurationStore store(support.path(), clock);
        store.addJob(sampleJob(clock.now()));
        // The store now knows config.json as it wrote it, which is how it later notices an outside
        // change.
        QVERIFY(store.saveNow());
        QVERIFY(!store.loadError());

        const QByteArray edited = "{ \"edited\": \"by hand\" }";
        // Rewritten behind the store's back, as by an editor.
        support.write("config.json", edited);
        store.addJob(sampleJob(clock.now(), "Letters"));
        QVERIFY(store.saveNow());
        // The copy is named after the document, ".edited-" and the clock's epoch seconds.
        const QString kept = support.filePath("config.json.edited-" + stamp);
        QCOMPARE(test::TempDir::read(kept), edited);
        QCOMPARE(test::permissionBits(kept), 0600);
        QCOMPARE(store.loadError().value_or(QString()),
            "\u201c" + config
                + "\u201d was changed outside Marrowvale while it was running. Marrowvale saved "
                  "its own settings in its place and kept the changed file at "
                + kept + "; to use it, quit Marrowvale and put it back as config.json.");
        // A fresh store reads the two jobs saved over the edit, so the store's own configuration
        // took the file's place.
        QCOMPARE(ConfigurationStore(support.path(), clock).config().jobs.size(), 2);

        // The store's own writes are no edits.
        store.addJob(sampleJob(clock.now(), "Music"));
        // After the store's own save there is still only one edited copy: its write is not taken
        // for an edit.
        QVERIFY(store.saveNow());
        QCOMPARE(QDir(support.path()).entryList({ "config.json.edited-*" }),
            QStringList { QFileInfo(kept).fileName() });

        support.write("config.json", "{ again }");
        store.addJob(sampleJob(clock.now(), "Films"));
        // A second edit in the same second is kept under the suffix -2.
        QVERIFY(store.saveNow());
        QCOMPARE(test::TempDir::read(kept + "-2"), QByteArray("{ again }"));

        // No copy can be made: the edit stays and nothing is saved over it.
        for (int n = 3; n <= 1000; ++n)
            support.write(QStringLiteral("config.json.edited-%1-%2").arg(stamp).arg(n), "earlier");
        // With -3 through -1000 already taken, this third edit cannot be copied.
        support.write("config.json", "{ third }");
        store.addJob(sampleJob(clock.now(), "Books"));
        // The save fails, the message says why, and the edited file keeps its bytes.
        QVERIFY(!store.saveNow());
        QVERIFY(store.loadError()->contains("no copy of it could be kept"));
        QCOMPARE(test::TempDir::read(config), QByteArray("{ third }"));
    }

    void burstOfEditsGivesOneDebouncedWrite()
    {
        test::TempDir support;
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        const QString config = support.filePath("config.json");

        // Each addJob restarts the save delay, so edits 100 ms apart never let it expire.
        for (int i = 0; i < 10; ++i) {
            store.addJob(sampleJob(clock.now(), QString::number(i)));
            clock.advance(100ms);
            QVERIFY(!QFile::exists(config));
        }
        // After the last edit 100 + 149 = 249 ms have passed, so nothing is written yet; one more
        // millisecond reaches 250 ms and the single write happens.
        clock.advance(149ms);
        QVERIFY(!QFile::exists(config));
        clock.advance(1ms);
        QCOMPARE(test::TempDir::read(config), ConfigurationCoding::encode(store.config()));
        QCOMPARE(store.config().jobs.size(), 10);

        // No alarm stays after that write: with the file removed, ten more seconds bring no
        // rewrite.
        QFile::remove(config);
        clock.advance(10s);
        QVERIFY(!QFile::exists(config));
    }

    // A large document takes long to write: saving changes leaves config.json alone while it holds the
    // document as the store read or wrote it, and writes it again after an edit, or when the file was
    // replaced or removed meanwhile. Saving now writes in any case.
    void savingWritesOnlyWhatTheFileDoesNotHold_data()
    {
        // Each row names what happens between load and saveChanges and whether config.json must
        // then be rewritten.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("written");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("a save") << "save" << false;
        QTest::newRow("an edit") << "edit" << true;
        QTest::newRow("the same document set") << "set" << true;
        QTest::newRow("the file replaced") << "replace" << true;
        QTest::newRow("the file removed") << "remove" << true;
    }

    void savingWritesOnlyWhatTheFileDoesNotHold()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, written);
        test::TempDir support;
        test::ManualClock clock;
        AppConfiguration stored = AppConfiguration::create(clock.now());
        stored.jobs = { sampleJob(clock.now()) };
        // Not in the form the store writes: a rewritten file shows.
        const QByteArray compact
            = QJsonDocument::fromJson(ConfigurationCoding::encode(stored)).toJson(QJsonDocument::Compact);
        const QString config = support.write("config.json", compact);
        ConfigurationStore store(support.path(), clock);
        QVERIFY(store.config() == stored);

        // After its own save the store knows the file in its written form, so saveChanges has
        // nothing left to do.
        if (meanwhile == "save") {
            store.addJob(sampleJob(clock.now(), "Music"));
            QVERIFY(store.saveNow());
            QVERIFY(test::TempDir::read(config) != compact);
        } else if (meanwhile == "edit") {
            store.addJob(sampleJob(clock.now(), "Music"));
        } else if (meanwhile == "set") {
            // Setting an equal configuration still counts as a change and must force a write.
            store.setConfig(store.config());
        } else if (meanwhile == "replace") {
            // Written beside it first, as an editor saves: a freed inode could come back for the new file.
            const QString beside = support.write("config.json.new", compact);
            QCOMPARE(
                std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(config).constData()), 0);
        } else if (meanwhile == "remove") {
            QVERIFY(QFile::remove(config));
        }
        // A write puts a new file in place of the one there.
        const ino_t before = inodeOf(config);
        // The bytes before saving, or empty when the file was removed.
        const QByteArray held = before ? test::TempDir::read(config) : QByteArray();

        // saveChanges writes only when the configuration changed or the file no longer holds what
        // the store last read or wrote; a new inode shows a write happened.
        QVERIFY(store.saveChanges());
        QCOMPARE(inodeOf(config) != before, written);
        QCOMPARE(test::TempDir::read(config), written ? ConfigurationCoding::encode(store.config()) : held);
        QVERIFY(!store.loadError());

        const ino_t saved = inodeOf(config);
        QVERIFY(store.saveNow());
        // saveNow rewrites even an unchanged file, so the inode changes.
        QVERIFY(inodeOf(config) != saved);
        // Right after saveNow the file holds what the store wrote, so saveChanges leaves it as it
        // is.
        QVERIFY(store.saveChanges());
        QCOMPARE(test::TempDir::read(config), ConfigurationCoding::encode(store.config()));
    }

    // Ids and dates a document lacks are made up as it is read; the first save writes them, so that the next
    // launch reads the same ones.
    void madeUpIdsAreSavedAtTheFirstSave()
    {
        test::TempDir support;
        test::ManualClock clock;
        // The job has no ids or dates; reading makes them up, and since the file lacks them,
        // saveChanges must write it.
        const QString config = support.write("config.json",
            R"({"jobs": [{"name": "Docs", "source": {"path": "/home/ana", "displayName": "ana"}}]})");
        ConfigurationStore store(support.path(), clock);
        QVERIFY(store.saveChanges());
        const QByteArray written = test::TempDir::read(config);
        QCOMPARE(written, ConfigurationCoding::encode(store.config()));

        ConfigurationStore reopened(support.path(), clock);
        QCOMPARE(reopened.config().jobs.first().id, store.config().jobs.first().id);
        const ino_t kept = inodeOf(config);
        // The reopened store read ids that the file holds, so its saveChanges leaves the file, and
        // its inode, alone.
        QVERIFY(reopened.saveChanges());
        QCOMPARE(inodeOf(config), kept);
    }

    // The launch reads config.json before it knows that no other instance runs; the instance before it may
    // still save as it ends. A reading older than the file is read again, and the last save is kept.
    void readingAheadOfTheStoreFollowsALaterSave()
    {
        test::TempDir support;
        test::ManualClock clock;
        AppConfiguration saved = AppConfiguration::create(clock.now());
        saved.jobs = { sampleJob(clock.now()) };
        const QString config = support.write("config.json", ConfigurationCoding::encode(saved));
        // Read before any store exists, as at launch.
        ConfigurationStore::Reading early = ConfigurationStore::read(support.path(), clock.now());
        QCOMPARE(early.decoded->value().configuration.jobs.size(), 1);

        saved.jobs.append(sampleJob(clock.now(), "Music"));
        // Removed and written anew, so the later save is a different file from the one read.
        QVERIFY(QFile::remove(config));
        support.write("config.json", ConfigurationCoding::encode(saved));
        // The store finds its reading older than the file, reads again and keeps the later
        // document with two jobs.
        ConfigurationStore store(support.path(), std::move(early), clock);
        QVERIFY(store.config() == saved);
        QVERIFY(!store.loadError());
    }

    void saveNowWritesAtOnceAndCancelsThePendingSave()
    {
        test::TempDir support;
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        const QString config = support.filePath("config.json");

        store.addJob(sampleJob(clock.now()));
        clock.advance(100ms);
        // 100 ms into the 250 ms delay the save is still pending.
        QVERIFY(store.hasPendingSave());
        QVERIFY(store.saveNow());
        QVERIFY(QFile::exists(config));
        QVERIFY(!store.hasPendingSave());

        QFile::remove(config);
        clock.advance(10s);
        QVERIFY(!QFile::exists(config));
        // The pending debounce was cancelled, not just made harmless: no alarm remains on the
        // clock.
        QCOMPARE(clock.pendingAlarms(), 0);
    }

    void failedSaveKeepsItsMessageAfterALaterSuccess()
    {
        test::TempDir parent;
        test::ManualClock clock;
        const QString folder = parent.filePath("support");
        // Construction makes the support folder, which the test then removes.
        ConfigurationStore store(folder, clock);

        // A file takes the folder's place, then goes away again.
        QVERIFY(QDir(folder).removeRecursively());
        // A plain file takes the folder's name, so making the folder fails.
        parent.write("support", "x");
        QVERIFY(!store.saveNow());
        const QString message = "The configuration could not be saved: The folder “" + folder
            + "” could not be created: File exists.";
        QCOMPARE(store.loadError(), message);

        QVERIFY(QFile::remove(folder));
        // A later success does not clear the message; it stays after the save that followed it.
        QVERIFY(store.saveNow());
        QCOMPARE(store.loadError(), message);
    }

    // On a full disk the saved document stays as it was, whole, and every failed save is told again.
    void saveOnAFullDiskKeepsTheSavedDocument()
    {
        if (!m_canMount)
            QSKIP("a full folder needs a mount");
        test::TempDir support;
        test::ManualClock clock;
        // A 64 KiB tmpfs, owner-only so the store accepts it as the support folder.
        auto disk = test::Mount::tmpfs(support.path(), "size=64k,mode=0700");
        ConfigurationStore store(support.path(), clock);
        store.addJob(sampleJob(clock.now()));
        QVERIFY(store.saveNow());
        const QString config = support.filePath("config.json");
        const QByteArray saved = test::TempDir::read(config);
        // Counts loadErrorChanged emissions from here on.
        QSignalSpy told(&store, &ConfigurationStore::loadErrorChanged);

        disk.fill();
        store.addJob(sampleJob(clock.now(), "Music"));
        QVERIFY(!store.saveNow());
        QVERIFY(!store.saveNow());
        QCOMPARE(store.loadError(),
            "The configuration could not be saved: “" + config
                + "” could not be written: No space left on device.");
        // Two failed saves give two signals although the message text is the same both times.
        QCOMPARE(told.size(), 2);
        QCOMPARE(test::TempDir::read(config), saved);
        // Only config.json remains: no temporary from the failed writes is left behind.
        QCOMPARE(QDir(support.path()).entryList(QDir::Files), QStringList { "config.json" });
    }

    void jobEditsStampAndSave()
    {
        test::TempDir support;
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        // Counts changed emissions for every edit below.
        QSignalSpy changes(&store, &ConfigurationStore::changed);
        const BackupJob a = sampleJob(clock.now(), "A");
        const BackupJob b = sampleJob(clock.now(), "B");

        store.addJob(a);
        store.addJob(b);
        store.addJob(a); // no check for an existing id
        BackupJob renamed = a;
        renamed.name = "A renamed";
        // replaceJob changes only the first job with that id, leaving the later duplicate as "A".
        store.replaceJob(renamed);
        QCOMPARE(store.config().jobs.size(), 3);
        QCOMPARE(store.config().jobs[0].name, "A renamed");
        QCOMPARE(store.config().jobs[2].name, "A");
        QCOMPARE(store.job(a.id)->name, "A renamed");

        const BackupJob c = sampleJob(clock.now(), "C");
        // An unknown id is appended as a new job.
        store.replaceJob(c);
        QCOMPARE(store.config().jobs.last().name, "C");

        // Every job with the id goes: the list [A renamed, B, A, C] becomes [B, C].
        store.deleteJob(a.id);
        QCOMPARE(store.config().jobs.size(), 2);
        QCOMPARE(store.config().jobs[0].name, "B");
        QCOMPARE(store.config().jobs[1].name, "C");
        QVERIFY(!store.job(a.id));
        // Six edits, six signals: three adds, two replaces and one delete.
        QCOMPARE(changes.count(), 6);

        clock.advance(1s);
        const QDateTime before = store.config().updatedAt;
        // Deleting an unknown id still stamps updatedAt with the clock and schedules a save.
        store.deleteJob(QUuid::createUuid());
        QCOMPARE(store.config().jobs.size(), 2);
        QCOMPARE(store.config().updatedAt, clock.now());
        QVERIFY(store.config().updatedAt != before);
        // 250 ms later the scheduled save has written the file.
        clock.advance(250ms);
        QCOMPARE(test::TempDir::read(support.filePath("config.json")),
            ConfigurationCoding::encode(store.config()));
    }

    void duplicateMakesAFreshCopy()
    {
        test::TempDir support;
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        // Dated thirty days back, so the copy's fresh createdAt shows.
        const BackupJob original = sampleJob(clock.now().addDays(-30));
        store.addJob(original);
        clock.advance(1h);

        const auto copy = store.duplicateJob(original.id);
        QVERIFY(copy);
        QCOMPARE(store.config().jobs.size(), 2);
        QVERIFY(store.config().jobs.last() == *copy);
        // " Copy" is appended to the name.
        QCOMPARE(copy->name, "Photos Copy");
        QVERIFY(copy->id != original.id && !copy->id.isNull());
        QCOMPARE(copy->createdAt, clock.now());
        QVERIFY(copy->source == original.source);
        QVERIFY(copy->mode == original.mode);
        QCOMPARE(copy->destinations.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const BackupDestination& fresh = copy->destinations[i];
            // Each destination must equal the original's except for a new id, a fresh createdAt
            // and cleared run history.
            BackupDestination expected = original.destinations[i];
            QVERIFY(fresh.id != expected.id && !fresh.id.isNull());
            expected.id = fresh.id;
            expected.createdAt = clock.now();
            expected.lastAttempt = expected.lastSuccess = expected.nextRun = std::nullopt;
            expected.lastResult = std::nullopt;
            expected.lastError = std::nullopt;
            QVERIFY(fresh == expected);
        }

        // Copying a copy appends another " Copy" rather than numbering.
        QCOMPARE(store.duplicateJob(copy->id)->name, "Photos Copy Copy");

        clock.advance(1s);
        const AppConfiguration before = store.config();
        // Unknown id: nothing is returned and the configuration, updatedAt included, stays as it
        // was although the clock moved on.
        QVERIFY(!store.duplicateJob(QUuid::createUuid()));
        QVERIFY(store.config() == before);
    }

    void updateDestinationChangesOnlyAnExistingDestination()
    {
        test::TempDir support;
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        const BackupJob job = sampleJob(clock.now());
        store.addJob(job);
        QVERIFY(store.saveNow());
        clock.advance(1s);

        const auto markFailed = [](BackupDestination& d) { d.lastResult = RunResult::failed; };
        // Unknown destination, then unknown job: the callback does not run, updatedAt keeps the
        // time of the save a second ago, and nothing is scheduled.
        store.updateDestination(job.id, QUuid::createUuid(), markFailed);
        store.updateDestination(QUuid::createUuid(), job.destinations[0].id, markFailed);
        QCOMPARE(store.config().updatedAt, clock.now().addSecs(-1));
        QVERIFY(!store.hasPendingSave());

        // Only the matching destination changes; its job's other destination keeps its result.
        store.updateDestination(job.id, job.destinations[1].id, markFailed);
        QVERIFY(store.config().jobs[0].destinations[0].lastResult == RunResult::success);
        QVERIFY(store.config().jobs[0].destinations[1].lastResult == RunResult::failed);
        QCOMPARE(store.config().updatedAt, clock.now());
        QVERIFY(store.hasPendingSave());
    }

    void exportWritesTheDocumentUnderATimeStampedName()
    {
        test::TempDir support;
        test::ManualClock clock;
        ConfigurationStore store(support.path(), clock);
        store.addJob(sampleJob(clock.now()));

        // The returned path is the file written, owner-only, in the support folder.
        const QString path = store.exportConfiguration();
        QCOMPARE(path, support.filePath("Marrowvale-config-2026-12-09T08-21-00Z.json"));
        QCOMPARE(test::TempDir::read(path), ConfigurationCoding::encode(store.config()));
        QCOMPARE(test::permissionBits(path), 0600);

        clock.advance(500ms); // same second: the later export replaces the earlier one
        store.addJob(sampleJob(clock.now(), "Second"));
        QCOMPARE(store.exportConfiguration(), path);
        QCOMPARE(test::TempDir::read(path), ConfigurationCoding::encode(store.config()));

        // A file where the folder was.
        QVERIFY(QDir(support.path()).removeRecursively());
        // A file in the folder's place makes the export throw rather than return a path.
        QVERIFY(QFile(support.path()).open(QIODevice::WriteOnly));
        QVERIFY_THROWS_EXCEPTION(FileSystemError, store.exportConfiguration());
        // The blocking file is removed again before the test ends.
        QVERIFY(QFile::remove(support.path()));
    }
};

// Runs the cases without a GUI application; the moc include brings in the meta-object code for the
// Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(tst_ConfigurationStore)
#include "tst_ConfigurationStore.moc"
