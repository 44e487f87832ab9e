/*
 * Qt Test suite for the job editor model and the save path behind it. Helpers build local, SSH and
 * Google Drive destinations. `initTestCase` lays down a fixture tree that many data rows point
 * into: a `Documents` source folder holding one file, `drive/backups`, a plain file, and a symlink
 * `linked` to `drive`. Saves go through `JobEditorModel::save` against an `AppStateHarness` and
 * are awaited with `test::waitForOutcome`, so each check sees the finished result. Other tests
 * call `JobSave` and `SourceSizeMeasurement` directly, with no editor in between.
 */
#include "model/ConfigurationStore.h"
#include "model/PathValidation.h"
#include "platform/Bookmark.h"
#include "platform/WorkerPool.h"
#include "support/EnumCompare.h"
#include "support/IntegrationTimeout.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"
#include "support/state/AppStateHarness.h"
#include "ui/models/editors/JobEditorModel.h"
#include "ui/models/editors/JobEditorPresentation.h"
#include "ui/models/editors/JobSave.h"
#include "ui/models/shared/HistoryFeed.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>

using namespace mv;

// These declarations let the three types serve as `QTest` data columns read back with `QFETCH`;
// without them `addColumn<BackupJob>` and the others would not compile.
Q_DECLARE_METATYPE(mv::BackupJob)
Q_DECLARE_METATYPE(mv::BackupDestination)
Q_DECLARE_METATYPE(mv::BackupMode)

namespace {

// A destination at `path` that follows the job's schedule, created with the current time. Its kind
// is not set here, so it keeps whatever `BackupDestination::create` gives; `sharedFolders_data`
// sets the kind explicitly where it matters.
BackupDestination local(const QString& name, const QString& path)
{
    BackupDestination destination = BackupDestination::create(QDateTime::currentDateTimeUtc());
    destination.name = name;
    destination.path = path;
    destination.usesJobSchedule = true;
    return destination;
}

// Host, user and path are fixed, so two of these that differ only in port name the same server
// folder; both `saveRefusals` and `sharedFolders` expect that to count as shared.
BackupDestination ssh(const QString& name, qint64 port)
{
    BackupDestination destination = BackupDestination::create(QDateTime::currentDateTimeUtc());
    destination.name = name;
    destination.kind = DestinationKind::ssh;
    destination.host = QStringLiteral("nas.local");
    destination.user = QStringLiteral("backup");
    destination.port = port;
    destination.path = QStringLiteral("/srv/backups");
    return destination;
}

// The folder name is fixed and only the account varies; `driveIn` in `sharedFolders_data`
// overwrites both the folder name and the account.
BackupDestination drive(const QString& name, const QString& account)
{
    BackupDestination destination = BackupDestination::create(QDateTime::currentDateTimeUtc());
    destination.name = name;
    destination.kind = DestinationKind::googleDrive;
    destination.googleFolderName = QStringLiteral("Marrowvale");
    destination.googleAccount = account;
    return destination;
}

// Reads the raw bytes of `config.json`, so a refused Save can be checked to have left the file
// byte for byte as it was.
QByteArray configFile(const test::AppStateHarness& hub)
{
    return test::TempDir::read(hub.support.filePath(QStringLiteral("config.json")));
}

// Gives each draft a fresh id. It is used where the draft stands for a job not yet stored, unlike
// `JobEditorContext::existing`.
JobEditorContext newContext(const BackupJob& job)
{
    return { QUuid::createUuid(), job, true };
}

// A measurement that waits until the test lets it answer `size`.
struct GatedMeasure {
    // The semaphore sits behind a `shared_ptr` so every copy of the struct shares one gate; the
    // test's `release` unblocks exactly one pending `acquire`.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    qint64 size = 0;

    SourceSizeMeasurement::Measure function() const
    {
        // `gate` and `size` are captured by value: a function taken now keeps today's `size` even
        // if the struct changes later. Each call blocks its worker thread until one release
        // arrives.
        return [gate = gate, size = size](const QString&) -> std::optional<qint64> {
            gate->acquire();
            return size;
        };
    }
};

} // namespace

class tst_JobEditorModel : public QObject {
    Q_OBJECT

    test::TempDir m_files;
    // Absolute path of the `Documents` fixture folder, set in `initTestCase`. Every draft built by
    // `job()` uses it as its source.
    QString m_source;

    // A job with a real source folder and the given destinations.
    BackupJob job(
        const QList<BackupDestination>& destinations, BackupMode mode = BackupMode::incremental) const
    {
        // The job is named `Documents` after its source folder. All other fields keep their
        // `BackupJob::create` defaults apart from destinations and mode.
        BackupJob job = BackupJob::create(QDateTime::currentDateTimeUtc());
        job.name = QStringLiteral("Documents");
        job.source.path = m_source;
        job.destinations = destinations;
        job.mode = mode;
        return job;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The fixture tree is built once for the whole suite; tests that need more folders create
        // them under the same `TempDir`.
        m_source = m_files.mkdir(QStringLiteral("Documents"));
        m_files.write(QStringLiteral("Documents/a.txt"), "alpha");
        m_files.mkdir(QStringLiteral("drive/backups"));
        m_files.write(QStringLiteral("notes.txt"), "a file");
        // The `linked` symlink to `drive` backs the "through a link" row. The `QVERIFY` stops the
        // whole suite if a link cannot be made.
        QVERIFY(QFile::link(
            m_files.filePath(QStringLiteral("drive")), m_files.filePath(QStringLiteral("linked"))));
    }

    // Each row gives a draft, whether the mirror box is ticked, and the single message Save must
    // show.
    void saveRefusals_data()
    {
        QTest::addColumn<BackupJob>("draft");
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<QString>("message");
        const QString backups = m_files.filePath(QStringLiteral("drive/backups"));
        const BackupDestination fine = local(QStringLiteral("Backup Drive"), backups);

        BackupJob lineBreaks = job({ fine });
        // Save refuses this name, although `saveEnabled` counts a lone `"\n"` as a name for
        // enabling the button.
        lineBreaks.name = QStringLiteral("\n \n");
        QTest::newRow("name of line breaks") << lineBreaks << true << "Give this backup a name.";
        BackupJob missing = job({ fine });
        missing.source.path = m_files.filePath(QStringLiteral("gone"));
        QTest::newRow("missing source")
            << missing << true << "The source folder is not available. Choose it again.";
        BackupJob file = job({ fine });
        file.source.path = m_files.filePath(QStringLiteral("notes.txt"));
        QTest::newRow("source is a file")
            << file << true << "The source folder is not available. Choose it again.";
        // A job with no destinations at all is refused before any per-destination check runs.
        QTest::newRow("no destination") << job({}) << true << "Add at least one destination.";
        QTest::newRow("mirror not confirmed") << job({ fine }, BackupMode::mirror) << false
                                              << "Confirm that mirror can delete files at the destination.";
        QTest::newRow("empty destination path") << job({ local(QStringLiteral("Backup Drive"), {}) }) << true
                                                << "Backup Drive: Choose a destination folder.";
        // Nothing under `usb` is ever created, so the path lies on no available drive.
        QTest::newRow("drive not there") << job(
            { local(QStringLiteral("Backup Drive"), m_files.filePath(QStringLiteral("usb/stick/backups"))) })
                                         << true << "Backup Drive: The destination drive is not available.";
        QTest::newRow("inside the source")
            << job({ local(QStringLiteral("Backup Drive"), m_source + QStringLiteral("/copies")) }) << true
            << "Backup Drive: The source and destination overlap.";
        QTest::newRow("the source itself") << job({ local(QStringLiteral("Backup Drive"), m_source) }) << true
                                           << "Backup Drive: The source and destination are the same folder.";
        // The second path differs only by a trailing slash. The message quotes that spelling with
        // its slash, not the normalised one.
        QTest::newRow("same folder twice")
            << job({ fine, local(QStringLiteral("Destination 2"), backups + QStringLiteral("/")) }) << true
            << "Two destinations point at the same folder: " + backups + "/.";
        QTest::newRow("same server folder, other port")
            << job({ ssh(QStringLiteral("NAS"), 22), ssh(QStringLiteral("NAS 2"), 2222) }) << true
            << "Two destinations point at the same server folder.";
        // The refusal holds even though the two destinations use different accounts.
        QTest::newRow("same drive folder, other account")
            << job({ drive(QStringLiteral("Drive"), QStringLiteral("a@example.com")),
                   drive(QStringLiteral("Drive 2"), QStringLiteral("b@example.com")) })
            << true << "Two destinations point at the same Google Drive folder.";
        // Only the first failing destination is reported: `Second` has an empty path, and `Third`,
        // the source folder itself, goes unmentioned.
        QTest::newRow("first of three bad destinations")
            << job({ fine, local(QStringLiteral("Second"), {}), local(QStringLiteral("Third"), m_source) })
            << true << "Second: Choose a destination folder.";
    }

    // Each check in its place; a refused Save shows its message and writes nothing, and the draft stays.
    void saveRefusals()
    {
        QFETCH(BackupJob, draft);
        QFETCH(bool, acknowledged);
        QFETCH(QString, message);
        test::AppStateHarness hub;
        // A stored job, so the check can confirm that the job list after the refusal still holds
        // exactly this one.
        const BackupJob stored
            = hub.addJob(QStringLiteral("Stored"), { { QStringLiteral("ssd"), BackupMode::incremental } });
        hub.build();
        // Flushed to disk first, so `before` captures the saved file and any later write would
        // show up as a difference.
        QVERIFY(hub.store.saveNow());
        const QByteArray before = configFile(hub);

        JobEditorModel model(newContext(draft));
        model.setMirrorAcknowledged(acknowledged);
        QCOMPARE(test::waitForOutcome(model.save(hub.context())).value, false);
        QCOMPARE(model.errorMessage(), message);
        // A refused Save leaves the draft exactly as it was handed in; nothing is trimmed or
        // filled in.
        QCOMPARE(model.draft(), draft);
        QCOMPARE(hub.store.config().jobs, QList<BackupJob> { stored });
        // Beyond leaving the config unchanged in memory, no deferred save may be queued either.
        QVERIFY(!hub.store.hasPendingSave());
        QCOMPARE(configFile(hub), before);
    }

    // A new job is added with what only Save fills in; the history reloads and notifications are asked for.
    void saveAddsNewJob()
    {
        test::AppStateHarness hub;
        hub.build();
        // The trailing slash is dropped on save; the stored path is compared without it further
        // down.
        BackupDestination daily = local(QStringLiteral("Backup Drive"), m_files.filePath("drive/backups/"));
        BackupDestination manual = local(QStringLiteral("Shelf"), m_files.filePath("drive/shelf"));
        // This destination has its own manual schedule, so Save gives it no next run.
        manual.usesJobSchedule = false;
        manual.schedule.kind = ScheduleKind::manual;
        BackupJob draft = job({ daily, manual });
        // Surrounding spaces and the tab are trimmed, and the saved name is plain `Documents`.
        draft.name = QStringLiteral("  Documents\t");
        // An empty display name is filled in from the source folder's name on save.
        draft.source.displayName.clear();
        draft.schedule.kind = ScheduleKind::daily;
        QSignalSpy history(&hub.context().history, &HistoryFeed::changed);

        JobEditorModel model(newContext(draft));
        // Taken just before Save, so the daily next run computed from it matches the one Save
        // computes.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QCOMPARE(test::waitForOutcome(model.save(hub.context())).value, true);
        QVERIFY(!model.errorMessage());
        QCOMPARE(hub.store.config().jobs.size(), 1);
        const BackupJob saved = hub.store.config().jobs.first();
        QCOMPARE(saved.name, "Documents");
        QCOMPARE(saved.source.displayName, "Documents");
        QVERIFY(saved.source.bookmark);
        QCOMPARE(Bookmark::resolve(*saved.source.bookmark), m_source);
        QVERIFY(saved.source.volumeIdentity);
        const BackupDestination& first = saved.destinations[0];
        QCOMPARE(first.path, m_files.filePath("drive/backups"));
        QCOMPARE(Bookmark::resolve(first.bookmark.value()), first.path);
        QVERIFY(first.volumeIdentity && first.volumeName);
        QVERIFY(first.nextRun);
        QCOMPARE(first.nextRun, draft.schedule.nextRun(before, QTimeZone::systemTimeZone()));
        // A folder still to be made has no bookmark yet, but its drive is known.
        const BackupDestination& second = saved.destinations[1];
        // `drive/shelf` was never created, so no bookmark can be made for it. It lies on the same
        // drive as the first, so it gets the same volume identity.
        QVERIFY(!second.bookmark);
        QCOMPARE(second.volumeIdentity, first.volumeIdentity);
        QVERIFY(!second.nextRun);
        // The history reload and the notification request arrive after Save's outcome, hence the
        // retrying checks.
        MV_TRY_VERIFY(!history.isEmpty());
        MV_TRY_VERIFY(hub.state->notifications().authorized());
    }

    // An existing job is replaced where it stands; one deleted meanwhile comes back at the end.
    void saveReplacesExistingJob()
    {
        test::AppStateHarness hub;
        const BackupJob first
            = hub.addJob(QStringLiteral("First"), { { QStringLiteral("ssd"), BackupMode::incremental } });
        const BackupJob second
            = hub.addJob(QStringLiteral("Second"), { { QStringLiteral("usb"), BackupMode::mirror } });
        hub.build();

        // `existing` is used here, so Save replaces the job with the same id instead of adding a
        // new one.
        JobEditorModel model(JobEditorContext::existing(first));
        model.setName(QStringLiteral("Renamed"));
        QCOMPARE(test::waitForOutcome(model.save(hub.context())).value, true);
        QCOMPARE(hub.store.config().jobs.size(), 2);
        QCOMPARE(hub.store.config().jobs[0].name, "Renamed");
        QCOMPARE(hub.store.config().jobs[0].id, first.id);

        // Deleting the job under an open editor makes the next Save append it after `Second`
        // rather than refuse.
        hub.store.deleteJob(first.id);
        QCOMPARE(test::waitForOutcome(model.save(hub.context())).value, true);
        QCOMPARE(hub.store.config().jobs.size(), 2);
        QCOMPARE(hub.store.config().jobs[0].id, second.id);
        QCOMPARE(hub.store.config().jobs[1].id, first.id);
    }

    // A bookmark of the folder a destination pointed at before its path changed is not kept: runs would
    // otherwise follow it to the old folder.
    void staleBookmarkIsDropped()
    {
        // `old` exists and gets a real bookmark; `moved` is never created.
        const QString old = m_files.mkdir(QStringLiteral("drive/old"));
        const QString moved = m_files.filePath(QStringLiteral("drive/new"));
        const std::optional<QByteArray> oldBookmark = Bookmark::create(old);
        QVERIFY(oldBookmark);
        // A bookmark that resolves to a folder other than the given path is dropped, giving
        // `nullopt`.
        QCOMPARE(JobSave::bookmarkFor(moved, oldBookmark), std::nullopt);
        // A trailing slash alone does not make the paths differ, so the bookmark is kept.
        QCOMPARE(JobSave::bookmarkFor(old + QStringLiteral("/"), oldBookmark).has_value(), true);

        BackupDestination destination = local(QStringLiteral("Backup Drive"), moved);
        destination.bookmark = oldBookmark;
        // `committed` applies the same rule to each destination, so the stale bookmark is gone
        // from the saved job.
        const BackupJob saved
            = JobSave::committed(job({ destination }), QDateTime::currentDateTimeUtc(), QTimeZone::utc());
        QVERIFY(!saved.destinations[0].bookmark);
    }

    void saveEnabled_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hasSource");
        QTest::addColumn<bool>("hasDestination");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("complete") << "Documents" << true << true << true;
        // Spaces, a tab and a non-breaking space all count as blank, so Save stays disabled.
        QTest::newRow("spaces and tabs only") << " \t\u00A0 " << true << true << false;
        // A lone line break enables Save, yet Save itself refuses it (see the "name of line
        // breaks" row).
        QTest::newRow("line breaks count") << "\n" << true << true << true;
        QTest::newRow("no source") << "Documents" << false << true << false;
        QTest::newRow("no destination") << "Documents" << true << false << false;
    }

    void saveEnabled()
    {
        QFETCH(QString, name);
        QFETCH(bool, hasSource);
        QFETCH(bool, hasDestination);
        QFETCH(bool, enabled);
        // `/b` need not exist: enabling Save depends only on a destination being present, not on
        // its folder.
        BackupJob draft
            = job(hasDestination ? QList { local("Backup Drive", "/b") } : QList<BackupDestination> {});
        draft.name = name;
        // Clearing the whole source is what "no source" means for `isValid`.
        if (!hasSource)
            draft.source = {};
        QCOMPARE(JobEditorModel(newContext(draft)).isValid(), enabled);
    }

    void mirrorAcknowledgement_data()
    {
        QTest::addColumn<BackupMode>("opened");
        // Each value is either a `BackupMode` cast to `int` or `-1`, which the test replays as
        // ticking the mirror box.
        QTest::addColumn<QList<int>>("choices"); // modes chosen in turn; -1 ticks the box
        QTest::addColumn<bool>("acknowledged");
        using enum BackupMode;
        // A job opened as mirror counts as already acknowledged.
        QTest::newRow("opened as mirror") << mirror << QList<int> {} << true;
        QTest::newRow("mirror job, versioned then mirror")
            << mirror << QList { int(versioned), int(mirror) } << true;
        // Switching to mirror asks for the tick.
        QTest::newRow("incremental job, mirror") << incremental << QList { int(mirror) } << false;
        QTest::newRow("ticked") << incremental << QList { int(mirror), -1 } << true;
        // Leaving mirror and choosing it again asks for the tick again.
        QTest::newRow("ticked, versioned, mirror")
            << incremental << QList { int(mirror), -1, int(versioned), int(mirror) } << false;
        // Choosing mirror again while already in mirror also clears the tick.
        QTest::newRow("mirror pressed again")
            << incremental << QList { int(mirror), -1, int(mirror) } << false;
        // Outside mirror, `mirrorAcknowledged` reports true, so only mirror needs the box.
        QTest::newRow("versioned") << incremental << QList { int(mirror), int(versioned) } << true;
    }

    void mirrorAcknowledgement()
    {
        QFETCH(BackupMode, opened);
        QFETCH(QList<int>, choices);
        QFETCH(bool, acknowledged);
        JobEditorModel model(JobEditorContext::existing(job({ local("Backup Drive", "/b") }, opened)));
        for (const int choice : choices) {
            if (choice < 0)
                model.setMirrorAcknowledged(true);
            else
                model.chooseMode(static_cast<BackupMode>(choice));
        }
        QCOMPARE(model.mirrorAcknowledged(), acknowledged);
        // Every other field is complete, so whether the draft is valid follows the acknowledgement
        // alone.
        QCOMPARE(model.isValid(), acknowledged);
    }

    void sourceNaming_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("named");
        // Only the exact default name or an empty name is replaced by the folder's name. A
        // different case, a trailing blank, spaces only, or a name of the user's own stays.
        QTest::newRow("New Backup") << "New Backup"
                                    << "Documents";
        QTest::newRow("empty") << ""
                               << "Documents";
        QTest::newRow("other case") << "new backup"
                                    << "new backup";
        QTest::newRow("trailing blank") << "New Backup "
                                        << "New Backup ";
        QTest::newRow("spaces") << "   "
                                << "   ";
        QTest::newRow("own name") << "Taxes"
                                  << "Taxes";
    }

    // A chosen folder names the job only while it is unnamed, and becomes the whole source.
    void sourceNaming()
    {
        QFETCH(QString, name);
        QFETCH(QString, named);
        BackupJob draft = job({});
        draft.name = name;
        // The old source carries a stale bookmark and volume identity; all of them must be
        // replaced, not merged.
        draft.source = { QStringLiteral("/old"), QStringLiteral("old"), QByteArray("stale"),
            QStringLiteral("dev:1:2") };
        JobEditorModel model(JobEditorContext::existing(draft));
        // Given with a trailing slash, which the model strips.
        model.setSource(m_source + QStringLiteral("/"));
        // The new source appears in the draft only after the model has finished with the chosen
        // folder, hence the retrying check.
        MV_TRY_COMPARE(model.draft().source.path, m_source);
        QCOMPARE(model.draft().name, named);
        const BackupSource& source = model.draft().source;
        QCOMPARE(source.path, m_source);
        QCOMPARE(source.displayName, "Documents");
        QCOMPARE(Bookmark::resolve(source.bookmark.value()), m_source);
        // The volume identity is worked out again for the new folder; the stale value `dev:1:2`
        // must not survive.
        QVERIFY(source.volumeIdentity && source.volumeIdentity != "dev:1:2");
    }

    // Patterns are trimmed, kept once and exactly; the field empties only when one was added.
    void customPatterns()
    {
        JobEditorModel model(newContext(job({})));
        const auto add = [&model](const QString& typed) {
            model.setCustomPattern(typed);
            model.addPattern();
        };
        add(QStringLiteral("  *.psd  "));
        QCOMPARE(model.draft().options.customExclusions, QStringList { "*.psd" });
        QCOMPARE(model.customPattern(), "");
        // The count of five covers the custom pattern together with the built-in exclusions the
        // new draft starts with. It drops to zero only once both are gone.
        QCOMPARE(exclusionCount(model.draft().options), 5);
        // A duplicate is not added; a blank entry is neither added nor cleared from the field.
        add(QStringLiteral("*.psd"));
        add(QStringLiteral(" \n "));
        QCOMPARE(model.draft().options.customExclusions, QStringList { "*.psd" });
        QCOMPARE(model.customPattern(), " \n ");
        // Patterns are compared exactly, so `*.PSD` is kept alongside `*.psd`.
        add(QStringLiteral("*.PSD"));
        QCOMPARE(model.draft().options.customExclusions, (QStringList { "*.psd", "*.PSD" }));
        model.removePattern(QStringLiteral("*.psd"));
        QCOMPARE(model.draft().options.customExclusions, QStringList { "*.PSD" });
        for (const BuiltInExclusion exclusion : allCases<BuiltInExclusion>())
            model.setExclusion(exclusion, false);
        model.removePattern(QStringLiteral("*.PSD"));
        QCOMPARE(exclusionCount(model.draft().options), 0);
    }

    // Each mode says what it keeps; a versioned job's old snapshots go on a drive or share and stay on an
    // SSH server, and the description says so for both.
    void modeDescriptions_data()
    {
        QTest::addColumn<BackupMode>("mode");
        QTest::addColumn<QString>("description");
        QTest::newRow("incremental")
            << BackupMode::incremental
            << "Copies new and changed files. Nothing at the destination is ever deleted.";
        QTest::newRow("mirror") << BackupMode::mirror
                                << "Makes the destination match the source. Extra files at the destination "
                                   "are deleted.";
        QTest::newRow("versioned")
            << BackupMode::versioned
            << "Keeps dated snapshots so earlier versions can be restored. On a drive or share, snapshots "
               "beyond the retention count are removed; on an SSH server, none is.";
    }
    void modeDescriptions()
    {
        QFETCH(BackupMode, mode);
        QFETCH(QString, description);
        // Compares the free function's text with each row's, character for character.
        QCOMPARE(modeDescription(mode), description);
    }

    void bandwidthChoices_data()
    {
        QTest::addColumn<std::optional<qint64>>("stored");
        QTest::addColumn<std::optional<int>>("shown");
        QTest::newRow("none") << std::optional<qint64>() << std::optional(0);
        // Stored limits are in KB/s: 1024 maps to choice 1 and 10240 to choice 3.
        QTest::newRow("1 MB/s") << std::optional<qint64>(1024) << std::optional(1);
        QTest::newRow("10 MB/s") << std::optional<qint64>(10240) << std::optional(3);
        // A stored value that matches no offered choice gives no index at all.
        QTest::newRow("2048 is no choice") << std::optional<qint64>(2048) << std::optional<int>();
        // No limit and a stored 0 both show as choice 0, Off.
        QTest::newRow("a stored 0 shows Off") << std::optional<qint64>(0) << std::optional(0);
    }

    void bandwidthChoices()
    {
        QFETCH(std::optional<qint64>, stored);
        QFETCH(std::optional<int>, shown);
        QCOMPARE(bandwidthChoiceIndex(stored), shown);
        JobEditorModel model(newContext(job({})));
        // A non-zero value is stored as given, while 0 is stored as no limit.
        model.setBandwidthLimit(5120);
        QCOMPARE(model.draft().options.bandwidthLimitKBps, 5120);
        model.setBandwidthLimit(0);
        QCOMPARE(model.draft().options.bandwidthLimitKBps, std::nullopt);
    }

    // Adding proposes a name and the job's schedule; the destination editor's answer replaces or appends.
    void destinationEdits()
    {
        BackupJob draft = job({});
        draft.schedule.kind = ScheduleKind::weekly;
        JobEditorModel model(newContext(draft));
        // The spy counts 11 emissions: the four adds before the edit, the cancel, three saves, the
        // edit, its save, and the final add. Enabling and removing a destination emit none.
        QSignalSpy opened(&model, &JobEditorModel::destinationEditorChanged);
        model.addDestination();
        QVERIFY(model.destinationEditor());
        const DestinationEditorContext first = *model.destinationEditor();
        QVERIFY(first.isNew);
        QCOMPARE(first.destination.name, "Backup Drive");
        QVERIFY(first.destination.usesJobSchedule);
        QCOMPARE(first.destination.schedule, draft.schedule);
        // A proposed destination starts with port 22, retention 5, enabled, no mode override and
        // no bookmark.
        QCOMPARE(first.destination.port, 22);
        QCOMPARE(first.destination.retention, 5);
        QVERIFY(
            first.destination.isEnabled && !first.destination.modeOverride && !first.destination.bookmark);
        // The proposal stays out of the draft until the editor's Save comes back.
        QVERIFY(model.draft().destinations.isEmpty());

        model.destinationCancelled();
        QVERIFY(!model.destinationEditor());
        model.addDestination();
        QCOMPARE(model.destinationEditor()->destination.name, "Backup Drive");
        // Each add proposes a fresh id, so a cancelled proposal is never reused.
        QVERIFY(model.destinationEditor()->id != first.id);
        model.destinationSaved(model.destinationEditor()->destination);
        model.addDestination();
        // The proposed name follows the number of destinations: `Backup Drive` first, then
        // `Destination N`.
        QCOMPARE(model.destinationEditor()->destination.name, "Destination 2");
        model.destinationSaved(model.destinationEditor()->destination);
        model.addDestination();
        model.destinationSaved(model.destinationEditor()->destination);
        QCOMPARE(model.draft().destinations.size(), 3);

        const QUuid second = model.draft().destinations[1].id;
        model.editDestination(second);
        QVERIFY(!model.destinationEditor()->isNew);
        BackupDestination changed = model.destinationEditor()->destination;
        changed.name = QStringLiteral("Shelf");
        // A saved destination whose id is already in the draft replaces that entry in place; the
        // count stays at three.
        model.destinationSaved(changed);
        QCOMPARE(model.draft().destinations[1].name, "Shelf");
        QCOMPARE(model.draft().destinations.size(), 3);

        model.setDestinationEnabled(second, false);
        QVERIFY(!model.draft().destinations[1].isEnabled);
        model.removeDestination(second);
        QCOMPARE(model.draft().destinations.size(), 2);
        model.addDestination();
        // With two destinations left after the removal, the next proposal is named `Destination
        // 3`.
        QCOMPARE(model.destinationEditor()->destination.name, "Destination 3");
        QCOMPARE(opened.size(), 11);
    }

    void sharedFolders_data()
    {
        QTest::addColumn<BackupDestination>("first");
        QTest::addColumn<BackupDestination>("second");
        QTest::addColumn<bool>("shared");
        const QString backups = m_files.filePath(QStringLiteral("drive/backups"));
        // Each helper starts from a base destination and overwrites only the fields a row varies.
        const auto folder = [](const QString& path, DestinationKind kind = DestinationKind::local) {
            BackupDestination destination = local(QStringLiteral("Folder"), path);
            destination.kind = kind;
            return destination;
        };
        const auto server = [](const QString& host, const QString& user, const QString& path) {
            BackupDestination destination = ssh(QStringLiteral("NAS"), 22);
            destination.host = host;
            destination.user = user;
            destination.path = path;
            return destination;
        };
        const auto driveIn = [](const QString& folderName, const std::optional<QString>& account) {
            BackupDestination destination = drive(QStringLiteral("Drive"), {});
            destination.googleFolderName = folderName;
            destination.googleAccount = account;
            return destination;
        };
        const BackupDestination nas = server("nas.local", "backup", "/srv/backups");

        QTest::newRow("same folder") << folder(backups) << folder(backups) << true;
        QTest::newRow("trailing slash") << folder(backups) << folder(backups + "/") << true;
        QTest::newRow("inside") << folder(backups) << folder(backups + "/photos") << true;
        QTest::newRow("around") << folder(backups + "/photos") << folder(backups) << true;
        // Containment is checked per path component, so `backups-old` is not inside `backups`.
        QTest::newRow("name that only begins alike") << folder(backups) << folder(backups + "-old") << false;
        // A network share and a local folder with the same path count as one folder.
        QTest::newRow("share and drive path alike")
            << folder(backups, DestinationKind::network) << folder(backups) << true;
        // The path through the symlink resolves into `backups`, so the two nest.
        QTest::newRow("through a link")
            << folder(m_files.filePath("linked/backups/photos")) << folder(backups) << true;
        QTest::newRow("sibling folders")
            << folder(backups) << folder(m_files.filePath(QStringLiteral("drive/other"))) << false;
        QTest::newRow("server, other port") << nas << ssh(QStringLiteral("NAS"), 2222) << true;
        // Host names are compared ignoring case and brackets, and the trailing slash is ignored.
        QTest::newRow("server host spelled otherwise")
            << nas << server("[NAS.Local]", "backup", "/srv/backups/") << true;
        QTest::newRow("server folder inside")
            << nas << server("nas.local", "backup", "/srv/backups/a") << true;
        // A server's root folder contains every folder on that host.
        QTest::newRow("server root holds all") << nas << server("nas.local", "backup", "/") << true;
        QTest::newRow("other server") << nas << server("nas.example.com", "backup", "/srv/backups") << false;
        QTest::newRow("other server folder") << nas << server("nas.local", "backup", "/srv/backup") << false;
        // An absolute path is the same folder whichever user logs in.
        QTest::newRow("other user, same absolute folder")
            << nas << server("nas.local", "admin", "/srv/backups") << true;
        // Paths starting with `~` differ between users, but for one user `~` contains `~/copies`.
        QTest::newRow("home folders of two users")
            << server("nas.local", "backup", "~/copies") << server("nas.local", "admin", "~/copies") << false;
        QTest::newRow("home folder of one user")
            << server("nas.local", "backup", "~/copies") << server("nas.local", "backup", "~") << true;
        // A server path never matches a folder on this computer, even with the same text.
        QTest::newRow("server path and local path") << nas << folder(QStringLiteral("/srv/backups")) << false;
        // Accounts are compared ignoring case, folder names by exact case.
        QTest::newRow("drive, same folder and account")
            << driveIn("Backups", "me@example.com") << driveIn("Backups", "Me@Example.com") << true;
        QTest::newRow("drive, other account")
            << driveIn("Backups", "me@example.com") << driveIn("Backups", "you@example.com") << false;
        // An account not yet known is treated as possibly the same account.
        QTest::newRow("drive, account not known yet")
            << driveIn("Backups", std::nullopt) << driveIn("Backups", "you@example.com") << true;
        QTest::newRow("drive, other folder")
            << driveIn("Backups", "me@example.com") << driveIn("backups", "me@example.com") << false;
        // An empty folder name stands for the destination's name, here `Drive`.
        QTest::newRow("drive, folder named by the destination")
            << driveIn({}, "me@example.com") << driveIn("Drive", "me@example.com") << true;
    }

    // When two destinations write into one folder: the rule is symmetric.
    void sharedFolders()
    {
        QFETCH(BackupDestination, first);
        QFETCH(BackupDestination, second);
        QFETCH(bool, shared);
        QCOMPARE(JobSave::sharesFolder(first, second), shared);
        // Both orders are checked because the rule must not depend on which destination comes
        // first.
        QCOMPARE(JobSave::sharesFolder(second, first), shared);
    }

    // Only the answer for the folder asked about last is shown; an unusable folder is not measured.
    void sizeOfEarlierSourceIsDiscarded()
    {
        GatedMeasure slow { .size = 111 };
        // `slow` is captured by value, but the copy shares its semaphore, so releasing it later
        // unblocks this measurement.
        SourceSizeMeasurement measurement([slow](const QString& path) -> std::optional<qint64> {
            if (path.endsWith(QStringLiteral("Documents")))
                return slow.function()(path);
            return 222;
        });
        measurement.measure(m_source);
        QVERIFY(measurement.isLoading());
        // Asking about another folder supersedes the blocked request; its immediate answer of 222
        // is the one shown.
        measurement.measure(m_files.filePath(QStringLiteral("drive")));
        MV_TRY_COMPARE(measurement.size(), 222);
        QVERIFY(!measurement.isLoading());
        QSignalSpy changes(&measurement, &SourceSizeMeasurement::changed);
        // Lets the stale `Documents` measurement finish while a newer request, for the file, is
        // pending.
        slow.gate->release();
        measurement.measure(m_files.filePath(QStringLiteral("notes.txt")));
        QVERIFY(measurement.isLoading());
        // The slow answer arrives after all and changes nothing; the file is no folder to measure.
        QVERIFY(WorkerPool::instance().waitForDone(10000));
        MV_TRY_VERIFY(!measurement.isLoading());
        // Delivers the queued results before the final checks.
        QCoreApplication::processEvents();
        // The file is not measured, so no size is shown, and the late 111 is not shown either.
        QCOMPARE(measurement.size(), std::nullopt);
        // Both changes belong to the request for the file; the late answer for `Documents` adds
        // none.
        QCOMPARE(changes.size(), 2);
    }
};

// The moc include is needed because `Q_OBJECT` is declared in this .cpp rather than in a header.
QTEST_MAIN(tst_JobEditorModel)
#include "tst_JobEditorModel.moc"
