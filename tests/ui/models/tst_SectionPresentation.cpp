/*
 * Checks the dashboard's text and colour helpers for jobs, destinations, runs, the log preview and
 * the activity summary against fixed inputs. Small builders make a job with two named
 * destinations, a job made only of named destinations, and run records with fresh ids. All of them
 * are stamped with one fixed UTC instant, so relative times such as Next in 1 hr. come out the
 * same on each run. Table-driven tests pair a _data slot of rows with a slot that fetches them by
 * column name; the rest compare results inline. The log preview tests write real files into a
 * temporary folder and read them back through LogPreview.
 */
#include "support/EnumCompare.h"
#include "support/TempDir.h"
#include "ui/models/dashboard/ActivityListModel.h"
#include "ui/models/dashboard/ActivityPresentation.h"
#include "ui/models/dashboard/ActivitySectionLogic.h"
#include "ui/models/dashboard/DashboardTexts.h"
#include "ui/models/dashboard/DestinationDetailPresentation.h"
#include "ui/models/dashboard/JobListPresentation.h"
#include "ui/models/dashboard/LogPreview.h"
#include "ui/models/shared/ActivityRowPresentation.h"
#include "ui/models/shared/EnumerationPresentation.h"

#include <QtTest>

#include <limits>

using namespace mv;

namespace {

// A fixed instant in UTC, so each relative text (an hour ahead, two hours ago) is measured from
// the same point and does not depend on the clock or the time zone.
const QDateTime now = QDateTime(QDate(2026, 12, 10), QTime(12, 0), Qt::UTC);

// "Docs" from /home/ana/Documents to "Backup SSD" at /media/ssd/docs and "Home NAS" at /mnt/nas/docs.
BackupJob docsJob()
{
    // The job and each destination are created at now; the search tests look through the job's
    // name, its source path, and both destinations' names and paths.
    BackupJob job = BackupJob::create(now);
    job.name = QStringLiteral("Docs");
    job.source.path = QStringLiteral("/home/ana/Documents");
    // Each pair is a destination name and its path as UTF-8 literals, converted below.
    for (const auto& [name, path] :
        { std::pair { "Backup SSD", "/media/ssd/docs" }, { "Home NAS", "/mnt/nas/docs" } }) {
        BackupDestination destination = BackupDestination::create(now);
        destination.name = QString::fromUtf8(name);
        destination.path = QString::fromUtf8(path);
        job.destinations.append(destination);
    }
    return job;
}

// Destinations get only a name; the paths and the job's name keep whatever create gives them.
BackupJob jobNamed(const QStringList& destinationNames)
{
    BackupJob job = BackupJob::create(now);
    for (const QString& name : destinationNames) {
        BackupDestination destination = BackupDestination::create(now);
        destination.name = name;
        job.destinations.append(destination);
    }
    return job;
}

// Each record gets a fresh uuid so the selection tests can tell records apart; startedAt is now,
// and the durations are measured from it.
BackupRunRecord runRecord(RunResult result, qint64 bytes = 0)
{
    BackupRunRecord record;
    record.id = QUuid::createUuid();
    record.startedAt = now;
    record.result = result;
    record.bytesTransferred = bytes;
    return record;
}

// Returns the path of run.log, or an empty string when the file cannot be opened or fewer bytes
// were written; logPreview checks for that before reading.
QString writeLog(const QString& folder, const QByteArray& bytes)
{
    const QString path = folder + QStringLiteral("/run.log");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace

// Each slot builds its own job, destination or record, so no state passes between slots.
class tst_SectionPresentation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Settings says where the program is found, in this desktop's words: a tray, else the dashboard itself.
    void settingsSubtitle_data()
    {
        QTest::addColumn<bool>("iconShown");
        QTest::addColumn<bool>("trayPresent");
        QTest::addColumn<QString>("line");
        QTest::newRow("icon in a tray") << true << true << "Marrowvale lives in the tray";
        QTest::newRow("icon hidden") << false << true << "Marrowvale is showing in the taskbar";
        // Without a tray the icon setting no longer matters: both no-tray rows expect the same
        // line.
        QTest::newRow("no tray") << true << false
                                 << "This desktop has no tray: the dashboard is Marrowvale's window";
        QTest::newRow("no tray, icon hidden")
            << false << false << "This desktop has no tray: the dashboard is Marrowvale's window";
    }
    void settingsSubtitle()
    {
        QFETCH(bool, iconShown);
        QFETCH(bool, trayPresent);
        // QTEST fetches the line column by name and compares it with the helper's result.
        QTEST(mv::settingsSubtitle(iconShown, trayPresent), "line");
    }

    // The jobs search: blanks alone search nothing, a blank typed is matched, any field may hit, case aside.
    void jobSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        QTest::newRow("empty") << "" << true;
        // Spaces and a tab alone count as an empty query and match everything, yet a trailing
        // blank after Docs is kept; only a query that is all blank is ignored.
        QTest::newRow("blanks and a tab only") << "  \t " << true;
        QTest::newRow("name, other case") << "dOCS" << true;
        QTest::newRow("source path") << "ana/doc" << true;
        QTest::newRow("second destination's name") << "home nas" << true;
        QTest::newRow("destination path") << "/media/ssd" << true;
        QTest::newRow("trailing blank kept") << "Docs " << false;
        // The leading space matches the space inside Home NAS, so a blank typed with other text is
        // searched for, not trimmed.
        QTest::newRow("leading blank matched inside a name") << " NAS" << true;
        QTest::newRow("no field") << "Pictures" << false;
        // A line break is not treated as a blank, so it is searched for and found in no field.
        QTest::newRow("line break is not a blank") << "\n" << false;
    }
    void jobSearch()
    {
        QFETCH(QString, query);
        QFETCH(bool, found);
        QCOMPARE(JobListPresentation::matches(docsJob(), query), found);
    }

    // The list keeps configuration order, lists a job once however many fields hit, and hides disabled
    // jobs only when asked.
    void jobFilter()
    {
        // docs and off both have the two destinations whose paths contain docs, so several fields
        // hit for each of them.
        BackupJob docs = docsJob();
        BackupJob off = docsJob();
        off.name = QStringLiteral("Docs archive");
        off.isEnabled = false;
        BackupJob photos = jobNamed({ QStringLiteral("Cloud") });
        photos.name = QStringLiteral("Photos");
        // The configuration order is off, photos, docs; the results must keep this order rather
        // than sort by name.
        const QList<BackupJob> jobs { off, photos, docs };
        const auto names = [](const QList<BackupJob>& shown) {
            QStringList list;
            for (const BackupJob& job : shown)
                list << job.name;
            return list;
        };
        // With disabled jobs shown, both doc jobs are listed once each, in configuration order.
        QCOMPARE(names(JobListPresentation::filtered(jobs, QStringLiteral("doc"), true)),
            (QStringList { "Docs archive", "Docs" }));
        QCOMPARE(names(JobListPresentation::filtered(jobs, QStringLiteral("doc"), false)),
            (QStringList { "Docs" }));
        // A single blank searches nothing, so each enabled job passes, while the disabled one
        // stays hidden.
        QCOMPARE(names(JobListPresentation::filtered(jobs, QStringLiteral(" "), false)),
            (QStringList { "Photos", "Docs" }));
    }

    void destinationSummary_data()
    {
        QTest::addColumn<QStringList>("destinations");
        QTest::addColumn<QString>("summary");
        QTest::newRow("none") << QStringList {} << "No destinations";
        QTest::newRow("one") << QStringList { "SSD" } << "SSD";
        QTest::newRow("two") << QStringList { "SSD", "NAS" } << "SSD, NAS";
        // Past two names the rest are counted: five destinations show the first two names and +3.
        QTest::newRow("five") << QStringList { "A", "B", "C", "D", "E" } << "A, B +3";
        // A lone destination with an empty name reads as No destinations.
        QTest::newRow("only one, unnamed") << QStringList { "" } << "No destinations";
    }
    void destinationSummary()
    {
        QFETCH(QStringList, destinations);
        QFETCH(QString, summary);
        QCOMPARE(JobListPresentation::destinationSummary(jobNamed(destinations)), summary);
    }

    void lastRunLine()
    {
        QCOMPARE(JobListPresentation::lastRunLine(std::nullopt, now), "Never run");
        // Only the prefix is checked; the relative wording after it is left to the date
        // formatting.
        QVERIFY(JobListPresentation::lastRunLine(now.addSecs(-3600), now).startsWith("Last run "));
    }

    // The facts under a destination: the schedule that applies, the last success, and the next run only
    // for a scheduled destination.
    void destinationFacts_data()
    {
        QTest::addColumn<bool>("usesJobSchedule");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QStringList>("facts");
        // The destination's own daily schedule at 09:00 applies, so its stored next run one hour
        // ahead shows as Next in 1 hr.; the middle-dot entries are separate parts between the
        // facts.
        QTest::newRow("own daily schedule, never succeeded")
            << false << false
            << QStringList { "Daily at 09:00", "\u00B7", "No successful run", "\u00B7", "Next in 1 hr." };
        // With the job's manual schedule, the next-run part is dropped even though nextRun is set,
        // and a success two hours ago replaces No successful run.
        QTest::newRow("job's manual schedule hides a stored next run")
            << true << true << QStringList { "Manual", "\u00B7", "Last success 2 hr. ago" };
    }
    void destinationFacts()
    {
        QFETCH(bool, usesJobSchedule);
        QFETCH(bool, succeeded);
        QFETCH(QStringList, facts);
        BackupJob job = docsJob();
        // The job is manual and the destination is daily, so usesJobSchedule alone decides which
        // schedule the facts show.
        job.schedule.kind = ScheduleKind::manual;
        BackupDestination& destination = job.destinations[0];
        destination.usesJobSchedule = usesJobSchedule;
        destination.schedule.kind = ScheduleKind::daily;
        destination.schedule.hour = 9;
        destination.schedule.minute = 0;
        destination.nextRun = now.addSecs(3600);
        if (succeeded)
            destination.lastSuccess = now.addSecs(-7200);
        QCOMPARE(DestinationDetailPresentation::factsLine(job, destination, now), facts);
    }

    void destinationErrorLine_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<bool>("shown");
        // Only the failed, offline and needs-review statuses show the stored error; up to date and
        // cancelled hide it.
        QTest::newRow("failed") << int(StatusKind::failed) << true << true;
        QTest::newRow("offline") << int(StatusKind::offline) << true << true;
        QTest::newRow("needs review") << int(StatusKind::needsReview) << true << true;
        QTest::newRow("up to date keeps it hidden") << int(StatusKind::upToDate) << true << false;
        // Without a stored error nothing is shown, even for a status that would allow it.
        QTest::newRow("offline without an error") << int(StatusKind::offline) << false << false;
        QTest::newRow("cancelled keeps it hidden") << int(StatusKind::cancelled) << true << false;
    }
    void destinationErrorLine()
    {
        QFETCH(int, status);
        QFETCH(bool, hasError);
        QFETCH(bool, shown);
        BackupDestination destination = BackupDestination::create(now);
        if (hasError)
            destination.lastError = QStringLiteral("Disk full");
        // The status column is an int in the table and is cast back to StatusKind here.
        const std::optional<QString> line
            = DestinationDetailPresentation::errorLine(destination, StatusKind(status));
        QCOMPARE(line.has_value(), shown);
        if (shown)
            QCOMPARE(*line, "Disk full");
    }

    // Counts are singular for one.
    void destinationCounts_data()
    {
        QTest::addColumn<qint64>("destinations");
        QTest::addColumn<qint64>("jobs");
        QTest::addColumn<QString>("line");
        QTest::newRow("several") << qint64(4) << qint64(3) << "4 destinations across 3 jobs";
        QTest::newRow("one of each") << qint64(1) << qint64(1) << "1 destination across 1 job";
        // Singular and plural are chosen separately for destinations and for jobs.
        QTest::newRow("one job") << qint64(2) << qint64(1) << "2 destinations across 1 job";
    }
    void destinationCounts()
    {
        QFETCH(qint64, destinations);
        QFETCH(qint64, jobs);
        QFETCH(QString, line);
        QCOMPARE(DestinationDetailPresentation::countsLine(destinations, jobs), line);
    }

    void destinationTexts()
    {
        QCOMPARE(kindTitle(DestinationKind::googleDrive), "Google Drive");
        QCOMPARE(kindTitle(DestinationKind::ssh), "SSH");
    }

    void resultAndTriggerLabels()
    {
        // A successful run is labelled Copied, the same word as the completed phase.
        const QList<std::pair<RunResult, QString>> results { { RunResult::running, "Running" },
            { RunResult::success, "Copied" }, { RunResult::failed, "Failed" },
            { RunResult::cancelled, "Cancelled" }, { RunResult::interrupted, "Interrupted" },
            { RunResult::missed, "Missed" }, { RunResult::skipped, "Skipped" } };
        for (const auto& [result, label] : results)
            QCOMPARE(ActivityPresentation::resultLabel(result), label);
        // A run started because a destination was mounted is labelled Destination available.
        const QList<std::pair<RunTrigger, QString>> triggers { { RunTrigger::manual, "Manual" },
            { RunTrigger::schedule, "Schedule" }, { RunTrigger::onMount, "Destination available" },
            { RunTrigger::retry, "Retry" }, { RunTrigger::restore, "Restore" } };
        for (const auto& [trigger, label] : triggers)
            QCOMPARE(ActivityPresentation::triggerLabel(trigger), label);
    }

    // A run's chip says what it did: a success that only deleted (a mirror run whose source lost files)
    // did not copy. A restore's arrow points from the backup it read.
    void chipAndArrow_data()
    {
        QTest::addColumn<RunResult>("result");
        QTest::addColumn<RunTrigger>("trigger");
        QTest::addColumn<qint64>("copied");
        QTest::addColumn<qint64>("updated");
        QTest::addColumn<qint64>("deleted");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("arrow");
        const QString towards = QStringLiteral("\u2192");
        QTest::newRow("copied") << RunResult::success << RunTrigger::manual << qint64(3) << qint64(0)
                                << qint64(0) << "Copied" << towards;
        QTest::newRow("copied and deleted") << RunResult::success << RunTrigger::schedule << qint64(3)
                                            << qint64(0) << qint64(486) << "Copied" << towards;
        QTest::newRow("updated only") << RunResult::success << RunTrigger::manual << qint64(0) << qint64(2)
                                      << qint64(0) << "Copied" << towards;
        // A success reads Deleted only when nothing was copied or updated and something was
        // deleted; a failure keeps Failed whatever it deleted.
        QTest::newRow("deleted only") << RunResult::success << RunTrigger::manual << qint64(0) << qint64(0)
                                      << qint64(486) << "Deleted" << towards;
        QTest::newRow("failed after deleting") << RunResult::failed << RunTrigger::manual << qint64(0)
                                               << qint64(0) << qint64(4) << "Failed" << towards;
        // A restore flips the arrow to point left, from the backup towards the source.
        QTest::newRow("restore") << RunResult::success << RunTrigger::restore << qint64(1) << qint64(0)
                                 << qint64(0) << "Copied" << QStringLiteral("\u2190");
    }
    void chipAndArrow()
    {
        QFETCH(RunResult, result);
        QFETCH(RunTrigger, trigger);
        QFETCH(qint64, copied);
        QFETCH(qint64, updated);
        QFETCH(qint64, deleted);
        QFETCH(QString, chip);
        QFETCH(QString, arrow);
        BackupRunRecord record = runRecord(result);
        record.trigger = trigger;
        record.filesCopied = copied;
        record.filesUpdated = updated;
        record.filesDeleted = deleted;
        QCOMPARE(ActivityPresentation::chipLabel(record), chip);
        QCOMPARE(ActivityRowPresentation::routeArrow(record), arrow);
        // In the row texts, the arrow, the destination name and the chip sit at indices 1 to 3, so
        // mid(1, 3) checks both their values and their order.
        QCOMPARE(activityRowTexts(record).mid(1, 3), (QStringList { arrow, record.destinationName, chip }));
    }

    void byteCountText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Zero and negative counts both read No data.
        QTest::newRow("zero") << qint64(0) << "No data";
        QTest::newRow("negative") << qint64(-5) << "No data";
        QTest::newRow("one byte") << qint64(1) << "1 byte";
        // Units are decimal: 999,999,999 bytes rounds to 1,000 MB without stepping up to GB, and
        // 1,000,000,000 bytes is 1 GB.
        QTest::newRow("just under a gigabyte") << qint64(999'999'999) << "1,000 MB";
        QTest::newRow("a gigabyte") << qint64(1'000'000'000) << "1 GB";
        // GB is the largest unit, so 2.5 trillion bytes reads 2,500 GB.
        QTest::newRow("beyond a terabyte stays in GB") << qint64(2'500'000'000'000) << "2,500 GB";
    }
    void byteCountText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ActivityPresentation::byteCountText(bytes), text);
    }

    // The counts, with the deleted part only when something was deleted; the row joins with commas, the
    // inspector with middle dots.
    void fileCounts_data()
    {
        QTest::addColumn<qint64>("deleted");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("inspector");
        // The same counts are joined two ways; 0 updated is kept, while 0 deleted is left out.
        QTest::newRow("none deleted") << qint64(0) << "3 copied, 0 updated"
                                      << "3 copied \u00B7 0 updated";
        QTest::newRow("two deleted") << qint64(2) << "3 copied, 0 updated, 2 deleted"
                                     << "3 copied \u00B7 0 updated \u00B7 2 deleted";
    }
    void fileCounts()
    {
        QFETCH(qint64, deleted);
        QFETCH(QString, row);
        QFETCH(QString, inspector);
        BackupRunRecord record = runRecord(RunResult::success);
        record.filesCopied = 3;
        record.filesUpdated = 0;
        record.filesDeleted = deleted;
        QCOMPARE(ActivityPresentation::rowFileCounts(record), row);
        QCOMPARE(ActivityPresentation::fileSummary(record), inspector);
    }

    // The fact line ends with the duration once the run ended; an end before the start counts as none.
    void factLine()
    {
        // A running record has no end, so the fact line holds the trigger, the amount and the
        // counts but no duration; zero bytes reads No data.
        BackupRunRecord record = runRecord(RunResult::running);
        record.trigger = RunTrigger::onMount;
        QCOMPARE(ActivityPresentation::factLine(record),
            (QStringList { "Destination available", "\u00B7", "No data", "\u00B7", "0 copied, 0 updated" }));
        // With an end 61 seconds after the start, one more separator and the duration 1m 1s follow
        // from index 5.
        record.endedAt = now.addSecs(61);
        QCOMPARE(ActivityPresentation::factLine(record).mid(5), (QStringList { "\u00B7", "1m 1s" }));
        // An end 30 seconds before the start counts as no time elapsed and reads 0s.
        record.endedAt = now.addSecs(-30);
        QCOMPARE(ActivityPresentation::durationText(record), QString("0s"));
    }

    void errorColours()
    {
        // Only a success gets the muted roles, tertiary in the row and secondary in the inspector;
        // each other result, running included, uses danger.
        QCOMPARE(
            int(ActivityPresentation::rowErrorColor(RunResult::success)), int(PaletteRole::labelTertiary));
        QCOMPARE(int(ActivityPresentation::inspectorErrorColor(RunResult::success)),
            int(PaletteRole::labelSecondary));
        for (RunResult result : { RunResult::failed, RunResult::cancelled, RunResult::interrupted,
                 RunResult::missed, RunResult::skipped, RunResult::running }) {
            QCOMPARE(int(ActivityPresentation::rowErrorColor(result)), int(PaletteRole::danger));
            QCOMPARE(int(ActivityPresentation::inspectorErrorColor(result)), int(PaletteRole::danger));
        }
        BackupRunRecord record = runRecord(RunResult::failed);
        // A null summary on a failed record yields no error summary at all rather than an empty
        // one.
        record.errorSummary = QString();
        QVERIFY(!ActivityPresentation::errorSummary(record));
    }

    // The preview: the last 16,000 bytes, decoded leniently, redacted, then the last 60 lines.
    void logPreview_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("tail");
        QByteArray lines;
        for (int i = 1; i <= 70; ++i)
            lines += "line " + QByteArray::number(i) + "\n";
        QStringList last60;
        for (int i = 12; i <= 70; ++i)
            last60 << QStringLiteral("line %1").arg(i);
        last60 << QString();
        QTest::newRow("short log, last 60 pieces, the final empty one counted") << lines << last60.join('\n');
        // The value after token= is replaced by bullets; the rest of the line and its break are
        // kept.
        QTest::newRow("secret masked")
            << QByteArray("connect token=abc ok\n") << "connect token=\u2022\u2022\u2022 ok\n";
        // An empty log reads as an empty string, not as a placeholder.
        QTest::newRow("empty file") << QByteArray() << "";
        // "é" is C3 A9; a window that starts on its A9 shows one replacement character and the rest intact.
        const QByteArray cut = "\xC3\xA9" + QByteArray(LogPreview::windowBytes - 1, 'x');
        // The input is windowBytes + 1 bytes, so the window of the last windowBytes starts one
        // byte in; the run of x is a single line, well within the 60-line limit.
        QTest::newRow("window starts inside a character")
            << cut << QStringLiteral("\uFFFD") + QString(LogPreview::windowBytes - 1, 'x');
    }
    void logPreview()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, tail);
        test::TempDir folder;
        // A failed write returns an empty path; the check stops the test there instead of reading
        // a file that was never written.
        const QString path = writeLog(folder.path(), log);
        QVERIFY(!path.isEmpty());
        QCOMPARE(LogPreview::tail(path), tail);
    }

    void logPreviewWithoutFile()
    {
        test::TempDir folder;
        // No path, and a path to a file that does not exist, both give an empty string.
        QCOMPARE(LogPreview::tail(std::nullopt), QString());
        QCOMPARE(LogPreview::tail(folder.path() + "/gone.log"), QString());
    }

    // Only the loaded runs are summed; failures turn the count red; a damaged total never wraps.
    void summary()
    {
        // With no records there are zero runs and Zero bytes, and the secondary colour because
        // there is no failure to mark.
        const ActivitySectionLogic::Summary empty = ActivitySectionLogic::summary({});
        QCOMPARE(empty.runs, 0);
        QCOMPARE(empty.transferred, "Zero bytes");
        QCOMPARE(int(empty.failedColor), int(PaletteRole::labelSecondary));

        // The sum 1,500 - 9,000 + 500 + 0 is -7,000; the expected Zero bytes matches that signed
        // sum floored at zero, not the 2,000 of the positive records alone.
        const ActivitySectionLogic::Summary mixed = ActivitySectionLogic::summary(
            { runRecord(RunResult::success, 1500), runRecord(RunResult::failed, -9000),
                runRecord(RunResult::success, 500), runRecord(RunResult::skipped) });
        // All four records count as runs, but only the two successes count as copied and only the
        // failure as failed; the skipped run is in neither count.
        QCOMPARE(mixed.runs, 4);
        QCOMPARE(mixed.copied, 2);
        QCOMPARE(mixed.failed, 1);
        QCOMPARE(int(mixed.failedColor), int(PaletteRole::danger));
        QCOMPARE(mixed.transferred, "Zero bytes");

        // Two totals of max - 10 would overflow qint64; the expected text equals the text for max
        // itself, so the sum stops at the maximum instead of wrapping negative.
        const qint64 huge = std::numeric_limits<qint64>::max() - 10;
        QCOMPARE(ActivitySectionLogic::summary(
                     { runRecord(RunResult::success, huge), runRecord(RunResult::success, huge) })
                     .transferred,
            ActivitySectionLogic::summary(
                { runRecord(RunResult::success, std::numeric_limits<qint64>::max()) })
                .transferred);
        // A count of zero days takes the plural.
        QCOMPARE(ActivitySectionLogic::historyKeptText(0), "History kept for 0 days");
    }

    void selectionAfterLoad()
    {
        const std::vector<BackupRunRecord> records { runRecord(RunResult::success),
            runRecord(RunResult::failed) };
        // The previous selection is kept when its id is still loaded; an unknown or absent id
        // falls back to the first record, and an empty list gives no selection.
        QCOMPARE(ActivitySectionLogic::selectionAfterLoad(records, records[1].id), records[1].id);
        QCOMPARE(ActivitySectionLogic::selectionAfterLoad(records, QUuid::createUuid()), records[0].id);
        QCOMPARE(ActivitySectionLogic::selectionAfterLoad(records, std::nullopt), records[0].id);
        QCOMPARE(ActivitySectionLogic::selectionAfterLoad({}, records[0].id), std::nullopt);
        // Only the empty string gives the first-backup message; a single blank already gives the
        // no-match one, unlike the jobs search, where blanks alone search nothing.
        QCOMPARE(ActivitySectionLogic::emptyMessage(""), "Runs appear here after the first backup.");
        QCOMPARE(ActivitySectionLogic::emptyMessage(" "), "No runs match this search and filter.");
    }
};

// Runs the slots under a core application with no GUI.
QTEST_GUILESS_MAIN(tst_SectionPresentation)
#include "tst_SectionPresentation.moc"
