/*
 * Checks the shared run presentation helpers against tables of inputs and expected texts. Each
 * view that draws a run uses these helpers. Each test pairs a _data slot that builds named rows
 * with a test slot that fetches the row's columns by name, fills a phase or a RunProgress, and
 * compares the helper's result. The rows cover the phase look and pause button, the metrics line
 * for moving, silent and stopped runs, the limits of the speed figure, and the clamped progress
 * fraction. The Qt test runner calls each data slot before its test slot and runs the test once
 * per row.
 */
#include "support/EnumCompare.h"
#include "ui/models/shared/RunPresentation.h"

#include <QtTest>

#include <limits>

using namespace mv;

namespace {

// NaN and infinity feed the rows that check a speed or fraction with no finite value; the expected
// result for each is the dash.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// The em dash is the placeholder the helpers return for a figure they cannot show; rows compare
// against this constant.
const QString dash = QStringLiteral("\u2014");

} // namespace

// Registers std::optional<double> with Qt's meta-type system, which QTest::addColumn and QFETCH
// need for the eta and fraction columns.
Q_DECLARE_METATYPE(std::optional<double>)

// One look of a run, whichever view shows it: the panel's card, the dashboard's row, the restore's card.
class tst_RunPresentation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every phase has its word and colour; only a running run pulses; Pause while running, Resume while
    // paused.
    void phaseLook_data()
    {
        // Column names must match the QFETCH names in phaseLook, since each row's values are
        // fetched by name.
        QTest::addColumn<RunPhase>("phase");
        QTest::addColumn<QString>("label");
        QTest::addColumn<PaletteRole>("color");
        QTest::addColumn<QString>("pauseTitle");
        QTest::addColumn<QString>("pauseSymbol");
        const PaletteRole accent = PaletteRole::accent;
        const PaletteRole warning = PaletteRole::warning;
        // An empty pause title marks a phase with no pause button; phaseLook turns the title's
        // emptiness into the expected has_value.
        QTest::newRow("queued") << RunPhase::queued << "Queued" << accent << ""
                                << "";
        QTest::newRow("preparing") << RunPhase::preparing << "Preparing" << accent << ""
                                   << "";
        // Only the running and paused rows carry a button: Pause with the pause.fill symbol, and
        // Resume with play.fill.
        QTest::newRow("running") << RunPhase::running << "Running" << accent << "Pause"
                                 << "pause.fill";
        // Paused and waiting share the warning colour, while completed, failed and cancelled each
        // get a role of their own.
        QTest::newRow("paused") << RunPhase::paused << "Paused" << warning << "Resume"
                                << "play.fill";
        QTest::newRow("cancelling") << RunPhase::cancelling << "Stopping" << accent << ""
                                    << "";
        QTest::newRow("waiting") << RunPhase::waiting << "Waiting" << warning << ""
                                 << "";
        // A completed run reads Copied, the same word the activity views use for a successful run.
        QTest::newRow("completed") << RunPhase::completed << "Copied" << PaletteRole::success << ""
                                   << "";
        QTest::newRow("failed") << RunPhase::failed << "Failed" << PaletteRole::danger << ""
                                << "";
        QTest::newRow("cancelled") << RunPhase::cancelled << "Cancelled" << PaletteRole::idle << ""
                                   << "";
    }
    void phaseLook()
    {
        QFETCH(RunPhase, phase);
        QFETCH(QString, label);
        QFETCH(PaletteRole, color);
        QFETCH(QString, pauseTitle);
        QFETCH(QString, pauseSymbol);
        // phaseLook and pauseButton are static calls keyed only on the phase, so one row checks
        // both.
        const RunPresentation::PhaseLook look = RunPresentation::phaseLook(phase);
        QCOMPARE(look.label, label);
        QCOMPARE(look.color, color);
        // Pulsing is not a column: it is derived from the phase, and only running expects it.
        QCOMPARE(look.pulsing, phase == RunPhase::running);
        const std::optional<RunPresentation::PauseButton> pause = RunPresentation::pauseButton(phase);
        // Presence is compared before the dereference, so a missing button fails the comparison
        // instead of reading an empty optional.
        QCOMPARE(pause.has_value(), !pauseTitle.isEmpty());
        if (pause)
            QCOMPARE(*pause, (RunPresentation::PauseButton { pauseTitle, pauseSymbol }));
    }

    // The metrics line: speed · amount, then the time left only when one is known. Only a moving run has a
    // speed and a time left: a paused, waiting or ended one shows the amount alone, never a dash for a
    // figure it cannot have. A queued run has no line at all.
    void metricsParts_data()
    {
        QTest::addColumn<RunPhase>("phase");
        QTest::addColumn<double>("speed");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("filesCompleted");
        QTest::addColumn<qint64>("filesTotal");
        QTest::addColumn<std::optional<double>>("eta");
        QTest::addColumn<QStringList>("parts");
        const std::optional<double> noEta;
        // With no bytes and no file total yet, the amount part reads Building file list, and a
        // zero speed shows as the dash.
        QTest::newRow("nothing reported yet")
            << RunPhase::running << 0.0 << qint64(0) << qint64(0) << qint64(0) << noEta
            << QStringList { dash, "Building file list" };
        // With no file total the amount is given in decimal byte units: 1,500,000 reads 1.5 MB,
        // and 2,500,000 a second reads 2.5 MB/s.
        QTest::newRow("bytes without a file total")
            << RunPhase::running << 2'500'000.0 << qint64(1'500'000) << qint64(0) << qint64(0) << noEta
            << QStringList { "2.5 MB/s", "1.5 MB" };
        // Once a file total is known, the file count replaces the bytes and uses thousands
        // separators; 1,000 bytes a second is 1 KB/s, and an eta of 40 reads 40s left.
        QTest::newRow("file counts grouped, before the bytes")
            << RunPhase::running << 1'000.0 << qint64(1'500'000) << qint64(1'234) << qint64(5'678)
            << std::optional(40.0) << QStringList { "1 KB/s", "1,234 of 5,678 files", "40s left" };
        // A speed of 2,500,000.9 is cut to 2,500,000 before formatting, and 90 seconds left shows
        // as 1m left.
        QTest::newRow("a speed cut to whole bytes")
            << RunPhase::running << 2'500'000.9 << qint64(0) << qint64(1'200) << qint64(3'400)
            << std::optional(90.0) << QStringList { "2.5 MB/s", "1,200 of 3,400 files", "1m left" };
        // Preparing counts as moving, so it shows a speed. A negative eta means unknown and reads
        // Estimating time. 0 of 3 files still shows because the total is known.
        QTest::newRow("a time left that is not known yet")
            << RunPhase::preparing << 12.0 << qint64(0) << qint64(0) << qint64(3) << std::optional(-1.0)
            << QStringList { "12 bytes/s", "0 of 3 files", "Estimating time" };
        // rsync writes 0:00:00 while nothing moves yet: that is no time left.
        QTest::newRow("a time left without a speed")
            << RunPhase::running << 0.0 << qint64(0) << qint64(0) << qint64(0) << std::optional(0.0)
            << QStringList { dash, "Building file list" };
        // 0.5 is positive, so it is no dash, but cut to whole bytes it is 0 and reads Zero
        // bytes/s; cancelling still counts as moving.
        QTest::newRow("half a byte a second is positive")
            << RunPhase::cancelling << 0.5 << qint64(1) << qint64(0) << qint64(0) << noEta
            << QStringList { "Zero bytes/s", "1 byte" };
        // A non-finite speed gives the dash, and the eta of 9 is dropped too, because these rows
        // show a time left only beside a speed.
        QTest::newRow("a speed that is not a number")
            << RunPhase::running << notANumber << qint64(2'000) << qint64(0) << qint64(0)
            << std::optional(9.0) << QStringList { dash, "2 KB" };
        QTest::newRow("an infinite speed") << RunPhase::running << infinity << qint64(2'000) << qint64(0)
                                           << qint64(0) << std::optional(9.0) << QStringList { dash, "2 KB" };
        // A negative speed and a negative byte count are treated as nothing reported, giving the
        // same line as the first row.
        QTest::newRow("a negative count of bytes")
            << RunPhase::running << -3.0 << qint64(-7) << qint64(0) << qint64(0) << noEta
            << QStringList { dash, "Building file list" };
        // Paused keeps the file count but loses the speed and the eta, even though the row sets
        // both.
        QTest::newRow("paused: the amount only")
            << RunPhase::paused << 600'000.0 << qint64(1'500'000) << qint64(1'234) << qint64(5'678)
            << std::optional(46.0) << QStringList { "1,234 of 5,678 files" };
        QTest::newRow("waiting to retry: the amount only")
            << RunPhase::waiting << 600'000.0 << qint64(1'500'000) << qint64(0) << qint64(0)
            << std::optional(46.0) << QStringList { "1.5 MB" };
        QTest::newRow("completed: the amount only")
            << RunPhase::completed << 0.0 << qint64(20) << qint64(2) << qint64(2) << std::optional(0.0)
            << QStringList { "2 of 2 files" };
        // The count is singular for a total of one file.
        QTest::newRow("one file in all") << RunPhase::completed << 0.0 << qint64(3) << qint64(1) << qint64(1)
                                         << std::optional(0.0) << QStringList { "1 of 1 file" };
        // With neither bytes nor a file total, a failed run keeps Building file list as its only
        // part.
        QTest::newRow("failed: the amount only")
            << RunPhase::failed << 0.0 << qint64(0) << qint64(0) << qint64(0) << noEta
            << QStringList { "Building file list" };
        QTest::newRow("cancelled: the amount only")
            << RunPhase::cancelled << 9'000.0 << qint64(9'000) << qint64(0) << qint64(0) << std::optional(3.0)
            << QStringList { "9 KB" };
        // Queued yields an empty list even with a speed and eta set.
        QTest::newRow("queued: no line") << RunPhase::queued << 600'000.0 << qint64(0) << qint64(0)
                                         << qint64(0) << std::optional(46.0) << QStringList {};
    }
    void metricsParts()
    {
        QFETCH(RunPhase, phase);
        QFETCH(double, speed);
        QFETCH(qint64, bytes);
        QFETCH(qint64, filesCompleted);
        QFETCH(qint64, filesTotal);
        QFETCH(std::optional<double>, eta);
        QFETCH(QStringList, parts);
        // Only the fields from the row are set; everything else keeps RunProgress's defaults.
        RunProgress progress;
        progress.phase = phase;
        progress.bytesPerSecond = speed;
        progress.bytesTransferred = bytes;
        progress.filesCompleted = filesCompleted;
        progress.filesTotal = filesTotal;
        progress.etaSeconds = eta;
        QCOMPARE(RunPresentation::metricsParts(progress), parts);
    }

    // A run gone silent waits on a side that does not answer: no list is being built and no time is left.
    void metricsOfASilentTransfer_data()
    {
        QTest::addColumn<RunPhase>("phase");
        QTest::addColumn<qint64>("filesCompleted");
        QTest::addColumn<qint64>("filesTotal");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("before anything was counted")
            << RunPhase::running << qint64(0) << qint64(0) << "Not answering"
            << QStringList { dash, "Not answering" };
        // A known file total still appears, between the dash and the message.
        QTest::newRow("after files were counted")
            << RunPhase::running << qint64(3) << qint64(12) << "Not answering"
            << QStringList { dash, "3 of 12 files", "Not answering" };
        QTest::newRow("while stopping") << RunPhase::cancelling << qint64(0) << qint64(0) << "Will stop"
                                        << QStringList { dash, "Will stop" };
    }
    void metricsOfASilentTransfer()
    {
        QFETCH(RunPhase, phase);
        QFETCH(qint64, filesCompleted);
        QFETCH(qint64, filesTotal);
        QFETCH(QString, message);
        QFETCH(QStringList, parts);
        RunProgress progress;
        progress.phase = phase;
        progress.bytesPerSecond = 600'000; // the last reading, no longer true
        progress.etaSeconds = 46;
        progress.filesCompleted = filesCompleted;
        progress.filesTotal = filesTotal;
        progress.message = message;
        // Being silent overrides the stale speed and eta: the expected parts have the dash and no
        // time left, and the message stands where Building file list would.
        progress.notAnswering = true;
        QCOMPARE(RunPresentation::metricsParts(progress), parts);
    }

    // A speed that is not a positive number a byte count can hold has no figure.
    void speedWithoutAFigure_data()
    {
        QTest::addColumn<double>("speed");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -1.0;
        QTest::newRow("not a number") << notANumber;
        QTest::newRow("infinite") << infinity;
        // 1e19 exceeds the qint64 maximum of about 9.22e18, so it cannot become a whole byte count
        // and reads as the dash.
        QTest::newRow("beyond a 64-bit count") << 1e19;
    }
    void speedWithoutAFigure()
    {
        QFETCH(double, speed);
        QCOMPARE(RunPresentation::speedText(speed), dash);
    }

    // A fraction that is missing or not finite is no progress; a known one is clamped to 0 … 100 % and
    // rounded to a whole percentage.
    void fraction_data()
    {
        QTest::addColumn<std::optional<double>>("fraction");
        QTest::addColumn<std::optional<double>>("shown");
        QTest::addColumn<QString>("text");
        const std::optional<double> none;
        // For a missing or non-finite input, shownFraction returns no value and fractionText
        // returns the dash.
        QTest::newRow("none yet") << none << none << dash;
        QTest::newRow("not a number") << std::optional(notANumber) << none << dash;
        QTest::newRow("infinite") << std::optional(infinity) << none << dash;
        QTest::newRow("minus infinity") << std::optional(-infinity) << none << dash;
        QTest::newRow("zero") << std::optional(0.0) << std::optional(0.0) << "0%";
        // 0.004 is 0.4 %, which rounds to 0%; the shown fraction stays unrounded, and only the
        // text is rounded.
        QTest::newRow("below a half percent") << std::optional(0.004) << std::optional(0.004) << "0%";
        QTest::newRow("half a percent rounds up") << std::optional(0.005) << std::optional(0.005) << "1%";
        // 0.426 is 42.6 %, which rounds to 43%.
        QTest::newRow("about 40 %") << std::optional(0.426) << std::optional(0.426) << "43%";
        QTest::newRow("half") << std::optional(0.5) << std::optional(0.5) << "50%";
        // Clamping happens in shownFraction itself, so 1.7 comes back as 1.0 and -0.2 as 0.0, and
        // the text follows the clamped value.
        QTest::newRow("above one") << std::optional(1.7) << std::optional(1.0) << "100%";
        QTest::newRow("below zero") << std::optional(-0.2) << std::optional(0.0) << "0%";
    }
    void fraction()
    {
        QFETCH(std::optional<double>, fraction);
        QFETCH(std::optional<double>, shown);
        QFETCH(QString, text);
        RunProgress progress;
        // Only fraction is set; both helpers read the same progress, so the clamped value and its
        // text come from one input.
        progress.fraction = fraction;
        QCOMPARE(RunPresentation::shownFraction(progress), shown);
        QCOMPARE(RunPresentation::fractionText(progress), text);
    }
};

// Runs the slots under a core application with no GUI, since the helpers need no display.
QTEST_GUILESS_MAIN(tst_RunPresentation)
#include "tst_RunPresentation.moc"
