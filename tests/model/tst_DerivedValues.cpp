/*
 * Table-driven checks of values the model derives instead of storing. They cover status headlines,
 * progress-only changes, destination display paths, last activity, clamped retry settings,
 * effective mode and schedule, enabled destinations, exclusion patterns and run identity. Each
 * _data slot adds rows that Qt Test feeds, one at a time, to the slot of the same name through
 * QFETCH. Q_DECLARE_METATYPE lets the model types serve as columns. day(n) gives fixed UTC
 * instants, so the comparisons do not depend on the local time zone.
 */
#include "model/ActiveRun.h"
#include "model/AggregateStatus.h"
#include "model/BackupJob.h"
#include "model/EffectiveValues.h"
#include "model/EnabledDestination.h"
#include "support/EnumCompare.h"

#include <QtTest>

using namespace mv;

namespace {

// Returns 08:00 UTC on day n of one fixed month, so a larger n is always a later instant.
QDateTime day(int n)
{
    return QDateTime(QDate(2026, 12, n), QTime(8, 0), Qt::UTC);
}

} // namespace

// Without these declarations the custom types and std::optional<qint64> cannot be used as QTest
// columns or QFETCH targets.
Q_DECLARE_METATYPE(mv::AggregateStatus)
Q_DECLARE_METATYPE(mv::BackupDestination)
Q_DECLARE_METATYPE(std::optional<qint64>)

class tst_DerivedValues : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void headline_data()
    {
        QTest::addColumn<AggregateStatus>("status");
        QTest::addColumn<QString>("expected");
        using Kind = AggregateStatus::Kind;
        // 0.426 rounds to 43%, 1.25 shows as 125% without capping, and an unknown fraction drops
        // both the separator and the percentage.
        QTest::newRow("running") << AggregateStatus::running(0.426, "Photos")
                                 << QStringLiteral("Backing up Photos \u00B7 43%");
        QTest::newRow("running, no progress")
            << AggregateStatus::running(std::nullopt, "Photos") << "Backing up Photos";
        QTest::newRow("running past the end")
            << AggregateStatus::running(1.25, "Photos") << QStringLiteral("Backing up Photos \u00B7 125%");
        QTest::newRow("paused") << AggregateStatus::paused("Photos") << "Photos is paused";
        QTest::newRow("empty") << AggregateStatus::of(Kind::empty) << "Nothing is backed up yet";
        QTest::newRow("ready") << AggregateStatus::of(Kind::ready) << "Ready to back up";
        QTest::newRow("idle") << AggregateStatus::of(Kind::idle) << "Everything is up to date";
        QTest::newRow("waiting") << AggregateStatus::of(Kind::waiting) << "Waiting for a destination";
        QTest::newRow("failed") << AggregateStatus::of(Kind::failed) << "A backup needs attention";
        QTest::newRow("offline") << AggregateStatus::of(Kind::offline) << "A destination is offline";
        QTest::newRow("disabled") << AggregateStatus::of(Kind::disabled) << "All backups are turned off";
    }

    void headline()
    {
        QFETCH(AggregateStatus, status);
        QFETCH(QString, expected);
        QCOMPARE(status.headline(), expected);
    }

    // What views take on their next frame: a running backup's share that moved, never a change a person is
    // told of at once.
    void differsOnlyInProgress_data()
    {
        QTest::addColumn<AggregateStatus>("before");
        QTest::addColumn<AggregateStatus>("after");
        QTest::addColumn<bool>("expected");
        // Only a changed fraction for the same running job counts, including going from unknown to
        // known; another job name, pausing or finishing does not.
        const AggregateStatus photos = AggregateStatus::running(0.42, "Photos");
        QTest::newRow("the share moves") << photos << AggregateStatus::running(0.43, "Photos") << true;
        QTest::newRow("the share becomes known")
            << AggregateStatus::running(std::nullopt, "Photos") << photos << true;
        QTest::newRow("another job") << photos << AggregateStatus::running(0.43, "Notes") << false;
        QTest::newRow("paused") << photos << AggregateStatus::paused("Photos") << false;
        QTest::newRow("ended") << photos << AggregateStatus::of(AggregateStatus::Kind::idle) << false;
    }

    void differsOnlyInProgress()
    {
        QFETCH(AggregateStatus, before);
        QFETCH(AggregateStatus, after);
        QFETCH(bool, expected);
        QCOMPARE(after.differsOnlyInProgress(before), expected);
    }

    void displayPath_data()
    {
        QTest::addColumn<BackupDestination>("destination");
        QTest::addColumn<QString>("expected");
        BackupDestination local;
        local.path = "/media/disk/Backups";
        QTest::newRow("local") << local << "/media/disk/Backups";
        BackupDestination ssh;
        ssh.kind = DestinationKind::ssh;
        ssh.user = "backup";
        ssh.host = "h";
        ssh.path = "/srv/b";
        // SSH destinations show user@host:path, and the "user@" part is left out when the user is
        // empty.
        QTest::newRow("ssh") << ssh << "backup@h:/srv/b";
        ssh.user.clear();
        QTest::newRow("ssh without user") << ssh << "h:/srv/b";
        BackupDestination drive;
        drive.kind = DestinationKind::googleDrive;
        drive.name = "Photos";
        // When signed out, the display falls back to the destination name because no folder name
        // is set.
        QTest::newRow("drive, signed out")
            << drive << QStringLiteral("Google Drive \u00B7 not signed in / Photos");
        drive.googleAccount = "me@example.com";
        drive.googleFolderName = "Archive";
        QTest::newRow("drive") << drive << QStringLiteral("Google Drive \u00B7 me@example.com / Archive");
        drive.googleAccount = "";
        // An account set to the empty string is printed as it is, leaving two spaces, and is not
        // treated as signed out.
        QTest::newRow("drive, empty account") << drive << QStringLiteral("Google Drive \u00B7  / Archive");
    }

    void displayPath()
    {
        QFETCH(BackupDestination, destination);
        QFETCH(QString, expected);
        QCOMPARE(destination.displayPath(), expected);
    }

    void lastActivityPrefersEachDestinationsSuccess()
    {
        BackupJob job;
        // With no destinations there is no activity at all.
        QCOMPARE(job.lastActivity(), std::nullopt);

        BackupDestination failedLater;
        failedLater.lastSuccess = day(1);
        failedLater.lastAttempt = day(2);
        job.destinations = { failedLater, BackupDestination() };
        // Within a destination, a success wins over a later attempt, so day(1) is used and not
        // day(2), and a destination with neither time adds nothing.
        QCOMPARE(job.lastActivity(), std::optional(day(1)));

        BackupDestination attemptedOnly;
        attemptedOnly.lastAttempt = day(3);
        job.destinations.append(attemptedOnly);
        // A destination with only an attempt contributes that attempt, and the latest value across
        // destinations wins.
        QCOMPARE(job.lastActivity(), std::optional(day(3)));
    }

    void retryValues_data()
    {
        QTest::addColumn<std::optional<qint64>>("limit");
        QTest::addColumn<std::optional<qint64>>("delay");
        QTest::addColumn<qint64>("settingsAttempts");
        QTest::addColumn<qint64>("settingsDelay");
        QTest::addColumn<qint64>("expectedLimit");
        QTest::addColumn<qint64>("expectedDelay");
        const std::optional<qint64> none;
        // The destination's own values override the settings. The limit is clamped to the range 0
        // to 5 (9 becomes 5, -1 becomes 0) and the delay is raised to at least 5 seconds. Settings
        // are clamped the same way: 12 becomes 5 and 0 becomes 5.
        QTest::newRow("settings apply") << none << none << 3LL << 30LL << 3LL << 30LL;
        QTest::newRow("own values win")
            << std::optional<qint64>(1) << std::optional<qint64>(10) << 3LL << 30LL << 1LL << 10LL;
        QTest::newRow("own limit above 5") << std::optional<qint64>(9) << none << 3LL << 30LL << 5LL << 30LL;
        QTest::newRow("own limit negative")
            << std::optional<qint64>(-1) << none << 3LL << 30LL << 0LL << 30LL;
        QTest::newRow("own delay short") << none << std::optional<qint64>(2) << 3LL << 30LL << 3LL << 5LL;
        QTest::newRow("settings out of range") << none << none << 12LL << 0LL << 5LL << 5LL;
    }

    void retryValues()
    {
        QFETCH(std::optional<qint64>, limit);
        QFETCH(std::optional<qint64>, delay);
        QFETCH(qint64, settingsAttempts);
        QFETCH(qint64, settingsDelay);
        QFETCH(qint64, expectedLimit);
        QFETCH(qint64, expectedDelay);
        BackupDestination destination;
        destination.retryLimit = limit;
        destination.retryDelaySeconds = delay;
        AppSettings settings;
        settings.retryAttempts = settingsAttempts;
        settings.retryDelaySeconds = settingsDelay;
        QCOMPARE(effectiveRetryLimit(destination, settings), expectedLimit);
        QCOMPARE(effectiveRetryDelaySeconds(destination, settings), expectedDelay);
    }

    void modeAndScheduleFollowTheJobUnlessOverridden()
    {
        BackupJob job;
        job.mode = BackupMode::mirror;
        job.schedule.kind = ScheduleKind::hourly;
        BackupDestination destination;
        destination.schedule.kind = ScheduleKind::daily;
        // Without an override the job's mode applies, but the destination keeps its own schedule
        // until usesJobSchedule is set.
        QCOMPARE(effectiveMode(job, destination), BackupMode::mirror);
        QCOMPARE(effectiveSchedule(job, destination).kind, ScheduleKind::daily);

        destination.modeOverride = BackupMode::versioned;
        destination.usesJobSchedule = true;
        QCOMPARE(effectiveMode(job, destination), BackupMode::versioned);
        QCOMPARE(effectiveSchedule(job, destination).kind, ScheduleKind::hourly);
    }

    // What the schedule and "run everything" go over: a switched-off job hides its enabled destinations, and
    // the order is the configuration's.
    void enabledDestinationsSkipWhatIsSwitchedOff()
    {
        // Builds a job whose destinations are named after the job with a one-based index, such as
        // "a1", each enabled according to the list.
        const auto job = [](const QString& name, bool enabled, const QList<bool>& destinationsEnabled) {
            BackupJob made;
            made.name = name;
            made.isEnabled = enabled;
            for (qsizetype i = 0; i < destinationsEnabled.size(); ++i) {
                BackupDestination destination;
                destination.name = name + QString::number(i + 1);
                destination.isEnabled = destinationsEnabled[i];
                made.destinations.append(destination);
            }
            return made;
        };
        const QList<BackupJob> jobs { job("a", true, { true, false, true }), job("b", false, { true }),
            job("c", true, {}), job("d", true, { false, true }) };
        QStringList names;
        for (const auto& [owner, destination] : enabledDestinations(jobs))
            names << owner.name + u'/' + destination.name;
        // Job b's enabled destination is dropped because b is off, c adds nothing, and the order
        // follows the list of jobs.
        QCOMPARE(names, (QStringList { "a/a1", "a/a3", "d/d2" }));
    }

    void exclusionPatternsKeepCustomEntriesAsStored()
    {
        TransferOptions options;
        // The defaults are four patterns, and choosing only caches replaces them with ".cache/".
        QCOMPARE(
            options.exclusionPatterns(), (QStringList { ".DS_Store", ".git/", "node_modules/", "*.tmp" }));
        options.builtInExclusions = { BuiltInExclusion::caches };
        options.customExclusions = { " *.log", "*.log", "*.log" };
        // Custom entries are appended exactly as stored, with no trimming of the leading space and
        // no removal of duplicates.
        QCOMPARE(options.exclusionPatterns(), (QStringList { ".cache/", " *.log", "*.log", "*.log" }));
    }

    void activeRunIdentityAndEquality()
    {
        const QUuid job("6a1f0c6e-3b7d-4f0e-9a55-0d9e3c2b1a10");
        const QUuid destination("b2c4e6f8-0a1b-4c3d-8e5f-7a9b1c2d3e4f");
        ActiveRun run { { job, destination }, "Photos", "Disk", "/home/me/Photos", "/media/disk", {} };
        // The ID is the job UUID and then the destination UUID, each upper-case and without
        // braces, joined by a hyphen.
        QCOMPARE(run.id(), "6A1F0C6E-3B7D-4F0E-9A55-0D9E3C2B1A10-B2C4E6F8-0A1B-4C3D-8E5F-7A9B1C2D3E4F");

        ActiveRun faster = run;
        faster.progress.bytesPerSecond = 1;
        // Equality also compares progress, but the ID depends only on the key, so a view can match
        // the same run across progress updates.
        QVERIFY(faster != run);
        QCOMPARE(faster.id(), run.id());
        // Keys compare both UUIDs, so the same job with another destination is a different run.
        QVERIFY((RunKey { job, destination }) != (RunKey { job, job }));
    }
};

QTEST_GUILESS_MAIN(tst_DerivedValues)
#include "tst_DerivedValues.moc"
