/*
 * Tests, run without a GUI, of the functions that turn statuses, counts and run records into the
 * dashboard's words, tints and day groups. Each data-driven test pairs a _data slot, which fills a
 * table one named row at a time, with a slot of the same name that fetches each column and
 * compares the functions' results with it. Two local helpers build bare run records and read back
 * their job names, so the day grouping can be checked by name and order. The slots share no state:
 * each builds its own inputs.
 */
#include "ui/models/dashboard/DashboardTexts.h"
#include "ui/models/dashboard/DestinationDetailPresentation.h"
#include "ui/models/dashboard/HealthPresentation.h"
#include "ui/models/dashboard/SectionDerivations.h"
#include "ui/models/panel/JobCardPresentation.h"

#include <QtTest>

using namespace mv;

// Registering these types with the meta-type system lets QTest::addColumn and QFETCH carry them as
// table columns.
Q_DECLARE_METATYPE(mv::AggregateStatus)
Q_DECLARE_METATYPE(mv::PaletteRole)
Q_DECLARE_METATYPE(mv::StatusKind)

namespace {

// Only the id, the job name and the start are set; every other field keeps its default. The start
// is stored in UTC, so any local day must come from the zone given to groupedDays, not from the
// record.
BackupRunRecord startedAt(const QString& name, const QDateTime& start)
{
    BackupRunRecord record;
    // A fresh id per record keeps records with the same name and start distinct.
    record.id = QUuid::createUuid();
    record.jobName = name;
    record.startedAt = start.toUTC();
    return record;
}

// Keeps the records' order, so a comparison also checks the order within a group.
QStringList names(const std::vector<BackupRunRecord>& records)
{
    QStringList list;
    for (const BackupRunRecord& record : records)
        list.append(record.jobName);
    return list;
}

} // namespace

// Qt Test runs each _data slot just before its partner, once per table row.
class tst_SectionDerivations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What each kind of status decides beside its word: whether the job counts on the warnings card, the
    // tint of its row's tile (idle for a job that is off) and of its panel card's folder, and whether a
    // destination's stored error is shown under it.
    void decisionsByKind_data()
    {
        QTest::addColumn<StatusKind>("kind");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<PaletteRole>("rowTint");
        QTest::addColumn<PaletteRole>("folderTint");
        QTest::addColumn<bool>("errorShown");
        using enum StatusKind;
        using P = PaletteRole;
        // Each row is named by the status word of its kind, so a failing row is reported by that
        // word; the arguments are streamed in the order the columns were added.
        const auto row
            = [](StatusKind kind, bool warns, PaletteRole rowTint, PaletteRole folderTint, bool errorShown) {
                  QTest::addRow("%s", qPrintable(DestinationDisplayStatus { kind }.text()))
                      << kind << warns << rowTint << folderTint << errorShown;
              };
        // By this table only failed, offline and needsReview count as warnings and show a stored
        // error; paused and waiting tint the row as a warning but keep an accent folder.
        row(queued, false, P::accent, P::accent, false);
        row(preparing, false, P::accent, P::accent, false);
        row(copying, false, P::accent, P::accent, false);
        row(paused, false, P::warning, P::accent, false);
        row(stopping, false, P::accent, P::accent, false);
        row(waiting, false, P::warning, P::accent, false);
        row(copied, false, P::accent, P::accent, false);
        row(failed, true, P::danger, P::danger, true);
        row(cancelled, false, P::accent, P::accent, false);
        row(off, false, P::accent, P::accent, false);
        row(setUpGoogle, false, P::accent, P::accent, false);
        row(signInNeeded, false, P::accent, P::accent, false);
        row(offline, true, P::offline, P::offline, true);
        row(interrupted, false, P::accent, P::accent, false);
        row(missed, false, P::accent, P::accent, false);
        row(needsReview, true, P::danger, P::danger, true);
        row(notRunYet, false, P::accent, P::accent, false);
        row(ready, false, P::accent, P::accent, false);
        row(upToDate, false, P::accent, P::accent, false);
        row(noDestination, false, P::accent, P::accent, false);
    }
    void decisionsByKind()
    {
        QFETCH(StatusKind, kind);
        QFETCH(bool, warns);
        QFETCH(PaletteRole, rowTint);
        QFETCH(PaletteRole, folderTint);
        QFETCH(bool, errorShown);
        QCOMPARE(countsAsWarning(kind), warns);
        QCOMPARE(jobTint(true, kind), rowTint);
        // A job that is off is idle for every kind, whatever the row says.
        QCOMPARE(jobTint(false, kind), PaletteRole::idle);
        QCOMPARE(JobCardPresentation::folderTint(kind), folderTint);
        // With an error always stored, whether the error line appears depends on the kind alone.
        BackupDestination destination;
        destination.lastError = QStringLiteral("Disk full");
        QCOMPARE(DestinationDetailPresentation::errorLine(destination, kind).has_value(), errorShown);
    }

    // Runs either side of local midnight fall into two days, newest day first, each keeping the given order.
    void dayGroupsFollowLocalMidnight()
    {
        const QTimeZone berlin("Europe/Berlin");
        const auto local = [&](int day, int hour, int minute) {
            return QDateTime(QDate(2026, 12, day), QTime(hour, minute), berlin);
        };
        // 23:50 and 00:10 Berlin time are the same UTC day (22:50 and 23:10 UTC).
        const std::vector<BackupRunRecord> records { startedAt("after midnight", local(10, 0, 10)),
            startedAt("before midnight", local(9, 23, 50)), startedAt("morning", local(9, 8, 0)),
            startedAt("days before", local(2, 12, 0)) };
        // Expected: three groups, newest local day first; 00:10 on the 10th stands alone and the
        // two runs of the 9th keep the order given.
        const std::vector<DayGroup> groups = groupedDays(records, berlin);
        QCOMPARE(groups.size(), 3u);
        // The group's day is the local midnight in the zone passed in, here 00:00 Berlin on 10
        // December.
        QCOMPARE(groups[0].day, local(10, 0, 0));
        QCOMPARE(names(groups[0].records), QStringList { "after midnight" });
        QCOMPARE(groups[1].day, local(9, 0, 0));
        QCOMPARE(names(groups[1].records), (QStringList { "before midnight", "morning" }));
        QCOMPARE(names(groups[2].records), QStringList { "days before" });

        // In UTC the two runs around Berlin's midnight share a day.
        const std::vector<DayGroup> utc = groupedDays(records, QTimeZone::utc());
        QCOMPARE(names(utc[0].records), (QStringList { "after midnight", "before midnight", "morning" }));
        // No records give no groups.
        QVERIFY(groupedDays({}, berlin).empty());
    }

    void healthCardStatuses_data()
    {
        using Kind = AggregateStatus::Kind;
        QTest::addColumn<AggregateStatus>("status");
        QTest::addColumn<PaletteRole>("color");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("pulsing");
        QTest::addColumn<QString>("sideText");
        // Whether an enabled destination runs on its own.
        QTest::addColumn<bool>("automatic");
        // A share of 0.426 reads as 43% both in the title and in the sidebar, so it is rounded to
        // the nearest whole percent, not truncated.
        QTest::newRow("running") << AggregateStatus::running(0.426, "Photos") << PaletteRole::accent
                                 << "arrow.triangle.2.circlepath"
                                 << "Backing up Photos \u00B7 43%"
                                 << "You can close this panel. The backup keeps running." << true
                                 << "Backing up 43%" << true;
        // Without a share, the percent is dropped from both texts rather than shown as zero.
        QTest::newRow("running, no progress")
            << AggregateStatus::running(std::nullopt, "Photos") << PaletteRole::accent
            << "arrow.triangle.2.circlepath"
            << "Backing up Photos"
            << "You can close this panel. The backup keeps running." << true << "Backing up" << true;
        // Paused does not pulse, unlike running: only the two running rows set pulsing.
        QTest::newRow("paused") << AggregateStatus::paused("Photos") << PaletteRole::warning
                                << "pause.circle.fill"
                                << "Photos is paused"
                                << "Resume from the panel or the dashboard." << false << "Paused" << true;
        QTest::newRow("empty") << AggregateStatus::of(Kind::empty) << PaletteRole::idle << "tray"
                               << "Nothing is backed up yet"
                               << "Add a folder to protect it." << false << "No jobs" << true;
        QTest::newRow("ready") << AggregateStatus::of(Kind::ready) << PaletteRole::idle << "shield"
                               << "Ready to back up"
                               << "Run a backup, or leave a schedule to start it." << false << "Ready"
                               << true;
        QTest::newRow("idle") << AggregateStatus::of(Kind::idle) << PaletteRole::success
                              << "checkmark.circle.fill"
                              << "Everything is up to date"
                              << "The next scheduled run will start automatically." << false << "Up to date"
                              << true;
        QTest::newRow("waiting") << AggregateStatus::of(Kind::waiting) << PaletteRole::warning << "clock.fill"
                                 << "Waiting for a destination"
                                 << "The next check runs in a moment." << false << "Waiting" << true;
        QTest::newRow("failed") << AggregateStatus::of(Kind::failed) << PaletteRole::danger
                                << "exclamationmark.triangle.fill"
                                << "A backup needs attention"
                                << "Open Activity to read what happened." << false << "Needs attention"
                                << true;
        QTest::newRow("offline") << AggregateStatus::of(Kind::offline) << PaletteRole::offline
                                 << "bolt.horizontal.circle.fill"
                                 << "A destination is offline"
                                 << "Reconnect the drive or share to continue." << false
                                 << "Destination offline" << true;
        QTest::newRow("disabled") << AggregateStatus::of(Kind::disabled) << PaletteRole::idle
                                  << "minus.circle"
                                  << "All backups are turned off"
                                  << "Turn a job back on to resume backups." << false << "All jobs off"
                                  << true;
        // This row differs from "idle" only in automatic and the hint, so the automatic flag
        // changes the hint text alone.
        QTest::newRow("idle, nothing on a schedule")
            << AggregateStatus::of(Kind::idle) << PaletteRole::success << "checkmark.circle.fill"
            << "Everything is up to date"
            << "No backup runs on a schedule. Start one whenever you like." << false << "Up to date" << false;
    }

    // The health card and the sidebar footer read the same status with the same colours.
    void healthCardStatuses()
    {
        QFETCH(AggregateStatus, status);
        QFETCH(PaletteRole, color);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        QFETCH(bool, pulsing);
        QFETCH(QString, sideText);
        QFETCH(bool, automatic);
        // One colour and one pulsing column feed both the card and the sidebar, so the two cannot
        // disagree on either for any row.
        QCOMPARE(
            healthAppearance(status, automatic), (HealthAppearance { color, symbol, title, hint, pulsing }));
        QCOMPARE(sidebarStatus(status), (SidebarStatus { sideText, color, pulsing }));
    }

    // Singular only for exactly one.
    void overviewSubtitle_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("destinations");
        QTest::addColumn<QString>("text");
        // Each count is pluralised on its own: zero takes the plural, and only the active jobs and
        // destinations change form.
        QTest::newRow("nothing") << 0 << 0 << 0 << "0 active jobs \u00B7 0 total \u00B7 0 destinations";
        QTest::newRow("one of each") << 1 << 1 << 1 << "1 active job \u00B7 1 total \u00B7 1 destination";
        QTest::newRow("one active") << 1 << 2 << 3 << "1 active job \u00B7 2 total \u00B7 3 destinations";
        QTest::newRow("one destination")
            << 0 << 0 << 1 << "0 active jobs \u00B7 0 total \u00B7 1 destination";
    }
    void overviewSubtitle()
    {
        QFETCH(int, active);
        QFETCH(int, total);
        QFETCH(int, destinations);
        QFETCH(QString, text);
        QCOMPARE(mv::overviewSubtitle(active, total, destinations), text);
    }

    // Singular only for exactly one; the failed-runs fact only with failures.
    void countedTexts()
    {
        // The arguments read as active jobs, destinations and failed runs: with no failures there
        // are just the two facts, both in the secondary label colour.
        const QList<HealthFact> none = healthFacts(1, 1, 0);
        QCOMPARE(none,
            (QList<HealthFact> { { "1 active job", PaletteRole::labelSecondary },
                { "1 destination", PaletteRole::labelSecondary } }));
        // One failure adds a third fact in the danger colour, with the singular "run".
        QCOMPARE(healthFacts(3, 0, 1).last(), (HealthFact { "1 failed run", PaletteRole::danger }));
        // Twelve failures leave the destinations fact second, so the failure fact never moves
        // ahead of it.
        QCOMPARE(healthFacts(0, 2, 12).at(1).text, "2 destinations");

        BackupJob job;
        // Only the mode and the number of destinations appear in the summary.
        job.mode = BackupMode::mirror;
        QCOMPARE(jobSummary(job), "0 destinations \u00B7 Mirror");
        // A default-built destination still counts, turning "0 destinations" into "1 destination".
        job.destinations.append(BackupDestination {});
        QCOMPARE(jobSummary(job), "1 destination \u00B7 Mirror");
    }
};

// Runs the slots without widgets, since every function tested here returns plain values.
QTEST_GUILESS_MAIN(tst_SectionDerivations)
#include "tst_SectionDerivations.moc"
