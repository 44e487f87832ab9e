/*
 * Tests for SchedulerService, driven by a ManualClock and a ConfigurationStore kept in a fresh
 * temporary support folder for each test. Each test fills the store with jobs and destinations,
 * builds a scheduler over the same store and clock, and sets its callbacks (onRunDue, onMissed,
 * onStateChanged). It then calls tick, start or reschedule and checks what the callbacks were
 * told, the nextRun held in memory, and the nextRun in config.json once the clock has moved past
 * the store's delayed save. The whole case runs in the Berlin zone so that daily and hourly slots
 * cross the clock changes.
 */
#include "coordination/SchedulerService.h"
#include "model/ConfigurationCoding.h"
#include "model/ConfigurationStore.h"
#include "model/IsoDate.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QtTest>

#include <ctime>

using namespace mv;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(mv::BackupSchedule)
Q_DECLARE_METATYPE(mv::ScheduleKind)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Unwraps the parse result with value(), so every literal passed here has to be a date
// parseIsoDate accepts.
QDateTime at(const char* text)
{
    return parseIsoDate(QString::fromLatin1(text)).value();
}

// The default hour and minute make a daily schedule run at 02:00 local time. In December Berlin is
// UTC+1, so that slot is 01:00Z.
BackupSchedule scheduleOf(ScheduleKind kind, qint64 hour = 2, qint64 minute = 0)
{
    BackupSchedule schedule;
    schedule.kind = kind;
    schedule.hour = hour;
    schedule.minute = minute;
    return schedule;
}

// Starts from BackupJob::create(now) so the job has its own fresh id, then replaces its name and
// its destinations.
BackupJob jobWith(const QString& name, QList<BackupDestination> destinations, const QDateTime& now)
{
    BackupJob job = BackupJob::create(now);
    job.name = name;
    job.destinations = std::move(destinations);
    return job;
}

// The path is made from the name under /backups/. An empty nextRun means the destination has no
// stored slot yet.
BackupDestination destinationWith(const QString& name, const BackupSchedule& schedule,
    std::optional<QDateTime> nextRun, const QDateTime& now)
{
    BackupDestination destination = BackupDestination::create(now);
    destination.name = name;
    destination.path = QStringLiteral("/backups/") + name;
    destination.schedule = schedule;
    destination.nextRun = std::move(nextRun);
    return destination;
}

// What the callbacks were told, in order, as short lines a failure prints readably.
struct Calls {
    QStringList lines;

    // Replaces both callbacks. A test that wants to act on onRunDue too has to copy this handler
    // first and call it from its own, as tickWalksACopyOfTheJobs does.
    void attach(SchedulerService& scheduler)
    {
        scheduler.onRunDue = [this](const QUuid&, const QUuid& destinationID, RunTrigger trigger) {
            // The destination is named through the names map, because onRunDue passes only ids.
            lines << QStringLiteral("due %1 %2").arg(nameOf(destinationID), toString(trigger));
        };
        scheduler.onMissed
            = [this](const BackupJob&, const BackupDestination& destination, const QDateTime& due) {
                  // onMissed passes the destination itself, so its own name is used, with the due
                  // time as ISO text.
                  lines << QStringLiteral("missed %1 %2").arg(destination.name, isoDateText(due));
              };
    }

    // Each test fills this with the ids it expects. An id the map lacks prints as "?", which makes
    // a stray call easy to see.
    QHash<QUuid, QString> names;
    QString nameOf(const QUuid& id) const { return names.value(id, QStringLiteral("?")); }
};

} // namespace

// m_support is optional so that init can make a fresh folder for each test function and cleanup
// can delete it.
class tst_SchedulerService : public QObject {
    Q_OBJECT

    std::optional<test::TempDir> m_support;

    // Decodes what is actually on disk. Comparing it with store.config() shows whether the store's
    // delayed save has happened yet.
    AppConfiguration savedConfiguration() const
    {
        const QByteArray bytes = test::TempDir::read(m_support->filePath("config.json"));
        return ConfigurationCoding::decode(bytes, QDateTime::currentDateTimeUtc()).value();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Schedules are reckoned in the user's zone; this one changes its clocks twice a year.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library reread TZ after qputenv, so local-time conversions in this
        // process use Berlin.
        tzset();
    }

    void init() { m_support.emplace(); }
    void cleanup() { m_support.reset(); }

    // Lateness decides between running, a missed record and both; the new nextRun is the first quarter after
    // now, whatever the lateness, and reaches config.json once the debounce has passed.
    void latenessDecides_data()
    {
        // The number of seconds before now at which nextRun is stored.
        QTest::addColumn<std::optional<qint64>>("lateness"); // none: no nextRun stored yet
        QTest::addColumn<QStringList>("expected");
        const QString due = QStringLiteral("due Disk schedule");
        const auto missed = [](const char* at) { return QStringLiteral("missed Disk ") + QLatin1String(at); };
        // With no nextRun, the tick only computes and stores one. Nothing is run or recorded as
        // missed, but a save is still pending.
        QTest::newRow("no nextRun yet") << std::optional<qint64>() << QStringList {};
        QTest::newRow("on time") << std::optional<qint64>(0) << QStringList { due };
        QTest::newRow("4 minutes late") << std::optional<qint64>(240) << QStringList { due };
        // 300 seconds still counts as on time. One second more adds a missed record for the stored
        // time, here 08:15:59Z, before the run.
        QTest::newRow("exactly 5 minutes late") << std::optional<qint64>(300) << QStringList { due };
        QTest::newRow("5 minutes and a second late")
            << std::optional<qint64>(301) << QStringList { missed("2026-12-09T08:15:59Z"), due };
        QTest::newRow("20 minutes late")
            << std::optional<qint64>(1200) << QStringList { missed("2026-12-09T08:01:00Z"), due };
        // At 6 hours late the missed record comes with a run. At 7 hours (01:21Z) only the missed
        // record remains, and nothing runs.
        QTest::newRow("exactly 6 hours late")
            << std::optional<qint64>(21600) << QStringList { missed("2026-12-09T02:21:00Z"), due };
        QTest::newRow("7 hours late, after a night asleep")
            << std::optional<qint64>(25200) << QStringList { missed("2026-12-09T01:21:00Z") };
    }
    void latenessDecides()
    {
        QFETCH(std::optional<qint64>, lateness);
        QFETCH(QStringList, expected);
        const QDateTime now = at("2026-12-09T08:21:00Z");
        test::ManualClock clock(now);
        ConfigurationStore store(m_support->path(), clock);
        std::optional<QDateTime> nextRun;
        // Without a lateness, nextRun stays empty.
        if (lateness)
            nextRun = now.addSecs(-*lateness);
        const BackupDestination disk
            = destinationWith("Disk", scheduleOf(ScheduleKind::everyFifteenMinutes), nextRun, now);
        store.addJob(jobWith("Documents", { disk }, now));
        // Writes the starting state, so that config.json holds the old nextRun for the check made
        // before the debounce.
        QVERIFY(store.saveNow());

        SchedulerService scheduler(store, clock);
        Calls calls;
        calls.names.insert(disk.id, disk.name);
        calls.attach(scheduler);
        QStringList saveState;
        // Records whether a save was already pending when the scheduler reported its change. The
        // expectation is one "save pending", meaning the store is changed before the callback
        // fires.
        scheduler.onStateChanged
            = [&] { saveState << (store.hasPendingSave() ? "save pending" : "no save"); };

        scheduler.tick(now);

        QCOMPARE(calls.lines, expected);
        QCOMPARE(saveState, QStringList { "save pending" });
        // The first quarter hour after 08:21 is 08:30. This holds for every row, whatever the
        // lateness.
        const QDateTime nextQuarter = at("2026-12-09T08:30:00Z");
        QCOMPARE(store.config().jobs[0].destinations[0].nextRun, std::optional(nextQuarter));
        // Before the clock moves, the file still holds the old nextRun, which is empty for the "no
        // nextRun yet" row.
        QCOMPARE(savedConfiguration().jobs[0].destinations[0].nextRun, nextRun);
        // 250ms on the test clock is enough for the store's pending save to be written.
        clock.advance(250ms);
        QCOMPARE(savedConfiguration().jobs[0].destinations[0].nextRun, std::optional(nextQuarter));
    }

    // Only an enabled destination of an enabled job whose effective schedule is timed is looked at; every
    // other keeps its nextRun, however old, and nothing is saved.
    void onlyTimedEnabledDestinationsRun_data()
    {
        QTest::addColumn<bool>("jobEnabled");
        QTest::addColumn<bool>("destinationEnabled");
        QTest::addColumn<bool>("usesJobSchedule");
        QTest::addColumn<ScheduleKind>("jobKind");
        QTest::addColumn<ScheduleKind>("ownKind");
        QTest::addColumn<bool>("runs");
        const auto hourly = ScheduleKind::hourly;
        const auto manual = ScheduleKind::manual;
        const auto onMount = ScheduleKind::onMount;
        // The effective kind is jobKind when usesJobSchedule is set, and ownKind otherwise. Only
        // the rows that end up hourly and have both switches on run. Manual and onMount are never
        // timed.
        QTest::newRow("own hourly") << true << true << false << manual << hourly << true;
        QTest::newRow("job's hourly over own manual") << true << true << true << hourly << manual << true;
        QTest::newRow("own manual over job's hourly") << true << true << false << hourly << manual << false;
        QTest::newRow("job's onMount over own hourly") << true << true << true << onMount << hourly << false;
        QTest::newRow("own onMount") << true << true << false << hourly << onMount << false;
        QTest::newRow("disabled job") << false << true << false << hourly << hourly << false;
        QTest::newRow("disabled destination") << true << false << false << hourly << hourly << false;
    }
    void onlyTimedEnabledDestinationsRun()
    {
        QFETCH(bool, jobEnabled);
        QFETCH(bool, destinationEnabled);
        QFETCH(bool, usesJobSchedule);
        QFETCH(ScheduleKind, jobKind);
        QFETCH(ScheduleKind, ownKind);
        QFETCH(bool, runs);
        const QDateTime now = at("2026-12-09T08:21:00Z");
        test::ManualClock clock(now);
        ConfigurationStore store(m_support->path(), clock);
        // A slot 30 days old is far past the lateness at which a run is still made, so a run here
        // yields only a missed record.
        const QDateTime old = now.addDays(-30);
        BackupDestination disk = destinationWith("Disk", scheduleOf(ownKind), old, now);
        disk.isEnabled = destinationEnabled;
        disk.usesJobSchedule = usesJobSchedule;
        BackupJob job = jobWith("Documents", { disk }, now);
        job.isEnabled = jobEnabled;
        job.schedule = scheduleOf(jobKind);
        store.addJob(job);
        QVERIFY(store.saveNow());

        SchedulerService scheduler(store, clock);
        Calls calls;
        calls.names.insert(disk.id, disk.name);
        calls.attach(scheduler);
        int stateChanges = 0;
        scheduler.onStateChanged = [&] { ++stateChanges; };
        scheduler.tick(now);

        if (runs) {
            // The missed record carries the stored time, 30 days before now. The next hourly slot
            // after 08:21Z is 09:00Z.
            QCOMPARE(calls.lines, QStringList { "missed Disk 2026-11-09T08:21:00Z" });
            QCOMPARE(
                store.config().jobs[0].destinations[0].nextRun, std::optional(at("2026-12-09T09:00:00Z")));
            QCOMPARE(stateChanges, 1);
        } else {
            QCOMPARE(calls.lines, QStringList {});
            QCOMPARE(store.config().jobs[0].destinations[0].nextRun, std::optional(old));
            // The scheduler did not touch this destination, so the old nextRun stays and nothing
            // is queued for saving.
            QVERIFY(!store.hasPendingSave());
            QCOMPARE(stateChanges, 0);
        }
    }

    // A stored nextRun is kept while it is no later than what the schedule gives from now; one beyond that
    // (left by a clock that was set back) is replaced by it, so the run comes at its next slot, not on
    // that date.
    void staleNextRunIsRecomputed_data()
    {
        QTest::addColumn<BackupSchedule>("schedule");
        QTest::addColumn<QDateTime>("stored");
        QTest::addColumn<bool>("runsNow");
        QTest::addColumn<QDateTime>("next");
        const QDateTime now = at("2026-12-09T08:21:00Z");
        BackupSchedule everyMinute = scheduleOf(ScheduleKind::custom);
        everyMinute.customMinutes = 1;
        // The next slot after 08:21Z for each schedule. Daily 02:00 Berlin time on the 9th was
        // already past (08:21Z is 09:21 local), so the next one is the 10th at 01:00Z.
        const struct {
            const char* name;
            BackupSchedule schedule;
            QDateTime next;
        } schedules[] = {
            { "every minute", everyMinute, at("2026-12-09T08:22:00Z") },
            { "every 15 minutes", scheduleOf(ScheduleKind::everyFifteenMinutes), at("2026-12-09T08:30:00Z") },
            { "daily at 02:00", scheduleOf(ScheduleKind::daily), at("2026-12-10T01:00:00Z") },
        };
        // Five stored values per schedule. "past" and "due" run at once and move to next. "one
        // period ahead" is kept as it is. "a day too far" and "a year ahead" lie beyond what the
        // schedule gives from now, so they are replaced by next without running.
        for (const auto& [name, schedule, next] : schedules) {
            const auto row = [&](const char* stored) { return QByteArray(name) + ", " + stored; };
            QTest::newRow(row("past").constData()) << schedule << now.addSecs(-60) << true << next;
            QTest::newRow(row("due").constData()) << schedule << now << true << next;
            QTest::newRow(row("one period ahead").constData()) << schedule << next << false << next;
            QTest::newRow(row("a day too far").constData()) << schedule << next.addDays(1) << false << next;
            QTest::newRow(row("a year ahead").constData()) << schedule << now.addYears(1) << false << next;
        }
    }
    void staleNextRunIsRecomputed()
    {
        QFETCH(BackupSchedule, schedule);
        QFETCH(QDateTime, stored);
        QFETCH(bool, runsNow);
        QFETCH(QDateTime, next);
        const QDateTime now = at("2026-12-09T08:21:00Z");
        test::ManualClock clock(now);
        ConfigurationStore store(m_support->path(), clock);
        const BackupDestination disk = destinationWith("Disk", schedule, stored, now);
        store.addJob(jobWith("Documents", { disk }, now));
        QVERIFY(store.saveNow());
        SchedulerService scheduler(store, clock);
        int runs = 0;
        scheduler.onRunDue = [&](const QUuid&, const QUuid&, RunTrigger) { ++runs; };

        // start ticks at once, which is where the immediate run for "past" and "due" comes from.
        scheduler.start();
        QCOMPARE(runs, runsNow ? 1 : 0);
        QCOMPARE(store.config().jobs[0].destinations[0].nextRun, std::optional(next));
        clock.advance(250ms);
        QCOMPARE(savedConfiguration().jobs[0].destinations[0].nextRun, std::optional(next));

        // The run then comes on the first tick at or after its slot.
        clock.advance(std::chrono::seconds(now.secsTo(next)));
        QCOMPARE(runs, runsNow ? 2 : 1);
    }

    // With an empty store a tick has nothing to compute, so it neither saves nor reports a change.
    void withoutJobsNothingHappens()
    {
        test::ManualClock clock;
        ConfigurationStore store(m_support->path(), clock);
        SchedulerService scheduler(store, clock);
        int stateChanges = 0;
        scheduler.onStateChanged = [&] { ++stateChanges; };
        scheduler.tick(clock.now());
        QVERIFY(!store.hasPendingSave());
        QCOMPARE(stateChanges, 0);
    }

    // Callbacks change the store while the tick goes on: it keeps to the jobs as they were when it began.
    void tickWalksACopyOfTheJobs()
    {
        const QDateTime now = at("2026-12-09T08:21:00Z");
        test::ManualClock clock(now);
        ConfigurationStore store(m_support->path(), clock);
        const BackupSchedule quarter = scheduleOf(ScheduleKind::everyFifteenMinutes);
        const BackupDestination a1 = destinationWith("A1", quarter, now, now);
        const BackupDestination a2 = destinationWith("A2", quarter, now, now);
        const BackupDestination b1 = destinationWith("B1", quarter, now, now);
        const BackupJob a = jobWith("A", { a1, a2 }, now);
        const BackupJob b = jobWith("B", { b1 }, now);
        store.addJob(a);
        store.addJob(b);

        SchedulerService scheduler(store, clock);
        Calls calls;
        calls.names = { { a1.id, "A1" }, { a2.id, "A2" }, { b1.id, "B1" } };
        calls.attach(scheduler);
        // Keeps the Calls handler so the wrapper below still logs every due call.
        const auto record = scheduler.onRunDue;
        scheduler.onRunDue = [&](const QUuid& jobID, const QUuid& destinationID, RunTrigger trigger) {
            record(jobID, destinationID, trigger);
            // The changes happen during the first due call. A2 and B1 are still reported
            // afterwards, and the new job C is not, because the tick walks the jobs it began with.
            if (destinationID == a1.id) {
                // What a user deleting job A and adding another, already due, would do mid-tick.
                store.deleteJob(a.id);
                store.addJob(jobWith("C", { destinationWith("C1", quarter, now, now) }, now));
                store.updateDestination(b.id, b1.id, [](BackupDestination& d) { d.nextRun.reset(); });
            }
        };
        scheduler.tick(now);

        QCOMPARE(calls.lines, (QStringList { "due A1 schedule", "due A2 schedule", "due B1 schedule" }));
        QCOMPARE(store.config().jobs.size(), 2);
        // B1 ends on 08:30. The scheduler wrote its next slot after the callback had cleared it.
        QCOMPARE(store.config().jobs[0].destinations[0].nextRun, std::optional(at("2026-12-09T08:30:00Z")));
        QCOMPARE(store.config().jobs[1].name, "C");
        // C1 keeps the nextRun it was added with, because this tick never saw job C.
        QCOMPARE(store.config().jobs[1].destinations[0].nextRun, std::optional(now));
    }

    // reschedule stores the slot the schedule gives after the given time. Hourly from 08:21 gives
    // 09:00. A manual schedule gives none, so its stored nextRun is cleared.
    void rescheduleStoresTheNextSlot()
    {
        const QDateTime now = at("2026-12-09T08:21:00Z");
        test::ManualClock clock(now);
        ConfigurationStore store(m_support->path(), clock);
        BackupDestination hourly = destinationWith("Hourly", scheduleOf(ScheduleKind::hourly), {}, now);
        hourly.isEnabled = false; // rescheduling looks at neither switch
        const BackupDestination manual
            = destinationWith("Manual", scheduleOf(ScheduleKind::manual), now, now);
        const BackupJob job = jobWith("Documents", { hourly, manual }, now);
        store.addJob(job);
        SchedulerService scheduler(store, clock);
        int stateChanges = 0;
        scheduler.onStateChanged = [&] { ++stateChanges; };

        scheduler.reschedule(job.id, hourly.id, now);
        scheduler.reschedule(job.id, manual.id, now);
        const AppConfiguration before = store.config();
        // An unknown job id or destination id leaves the configuration unchanged. Neither call,
        // nor the two above, fires onStateChanged.
        scheduler.reschedule(QUuid::createUuid(), hourly.id, now.addDays(1));
        scheduler.reschedule(job.id, QUuid::createUuid(), now.addDays(1));

        QCOMPARE(store.config(), before);
        QCOMPARE(before.jobs[0].destinations[0].nextRun, std::optional(at("2026-12-09T09:00:00Z")));
        QCOMPARE(before.jobs[0].destinations[1].nextRun, std::optional<QDateTime>());
        QCOMPARE(stateChanges, 0);
    }

    // Each start ticks at once and leaves one timer, which ticks every 20 seconds from then on.
    void startTwiceKeepsOneTimer()
    {
        const QDateTime now = at("2026-12-09T08:21:00Z");
        test::ManualClock clock(now);
        ConfigurationStore store(m_support->path(), clock);
        const BackupDestination disk = destinationWith("Disk", scheduleOf(ScheduleKind::hourly), {}, now);
        const BackupJob job = jobWith("Documents", { disk }, now);
        store.addJob(job);
        // Lets the save queued by addJob be written before the scheduler exists, so that the alarm
        // count below sees only what start left behind.
        clock.advance(250ms);
        SchedulerService scheduler(store, clock);
        int ticksThatChanged = 0;
        scheduler.onStateChanged = [&] { ++ticksThatChanged; };
        // Clears the slot so that the next tick has something to store. For an hourly destination
        // with no nextRun that is a change without a run.
        const auto forgetNextRun = [&] {
            store.updateDestination(job.id, disk.id, [](BackupDestination& d) { d.nextRun.reset(); });
        };

        scheduler.start();
        QCOMPARE(ticksThatChanged, 1);
        forgetNextRun();
        // A second start ticks again at once, so the count reaches 2.
        scheduler.start();
        QCOMPARE(ticksThatChanged, 2);
        clock.advance(250ms);
        // After the pending save has fired, exactly one alarm is left: a second start replaces the
        // first timer rather than adding one.
        QCOMPARE(clock.pendingAlarms(), 1);

        forgetNextRun();
        // The timer started at 0 and the clock is at 250ms, so 19 seconds more reaches 19.25s with
        // no tick. The next second passes the tick at 20s.
        clock.advance(19s);
        QCOMPARE(ticksThatChanged, 2);
        clock.advance(1s);
        QCOMPARE(ticksThatChanged, 3);
    }

    // A whole day on the timer, in a zone whose clocks change that day: each slot runs exactly once, on the
    // tick at its time.
    void aDayWhenClocksChange_data()
    {
        QTest::addColumn<BackupSchedule>("schedule");
        QTest::addColumn<QDateTime>("from"); // local midnight
        QTest::addColumn<int>("hours");
        QTest::addColumn<QList<QDateTime>>("runs");

        // Hourly slots count elapsed hours from local midnight, so a 23-hour day has 23 runs and a
        // 25-hour day has 25.
        const auto hourlyRuns = [](const QDateTime& from, int hours) {
            QList<QDateTime> runs;
            for (int hour = 1; hour <= hours; ++hour)
                runs << from.addSecs(hour * 3600);
            return runs;
        };
        const QDateTime spring = at("2026-03-29T00:00:00+01:00");
        const QDateTime autumn = at("2026-10-25T00:00:00+02:00");
        // 02:30 never occurs on the spring day. The single run comes at 03:30+02:00, the same
        // instant as 02:30+01:00 (01:30Z).
        QTest::newRow("daily 02:30, clocks go forward over it") << scheduleOf(ScheduleKind::daily, 2,
            30) << spring << 23 << QList<QDateTime> { at("2026-03-29T03:30:00+02:00") };
        // On the autumn day 02:30 occurs twice, and the run comes only once, at the first of them
        // (+02:00).
        QTest::newRow("daily 02:30, clocks go back over it") << scheduleOf(ScheduleKind::daily, 2,
            30) << autumn << 25 << QList<QDateTime> { at("2026-10-25T02:30:00+02:00") };
        QTest::newRow("hourly, 23-hour day")
            << scheduleOf(ScheduleKind::hourly) << spring << 23 << hourlyRuns(spring, 23);
        QTest::newRow("hourly, 25-hour day")
            << scheduleOf(ScheduleKind::hourly) << autumn << 25 << hourlyRuns(autumn, 25);
    }
    void aDayWhenClocksChange()
    {
        QFETCH(BackupSchedule, schedule);
        QFETCH(QDateTime, from);
        QFETCH(int, hours);
        QFETCH(QList<QDateTime>, runs);
        test::ManualClock clock(from);
        ConfigurationStore store(m_support->path(), clock);
        store.addJob(jobWith("Documents", { destinationWith("Disk", schedule, {}, from) }, from));
        SchedulerService scheduler(store, clock);
        QList<QDateTime> seen;
        int missed = 0;
        // Records the clock's time at each due call, so each run can be checked against the
        // instant of its slot.
        scheduler.onRunDue = [&](const QUuid&, const QUuid&, RunTrigger) { seen << clock.now(); };
        scheduler.onMissed = [&](const BackupJob&, const BackupDestination&, const QDateTime&) { ++missed; };

        // From midnight with no stored slot, the first tick only stores the next slot. The runs
        // come from the 20-second ticks as the clock moves through the day.
        scheduler.start();
        clock.advance(std::chrono::hours(hours));

        QCOMPARE(seen, runs);
        QCOMPARE(missed, 0);
    }
};

QTEST_GUILESS_MAIN(tst_SchedulerService)
#include "tst_SchedulerService.moc"
