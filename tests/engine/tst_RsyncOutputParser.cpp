/*
 * Tests the rsync output parser by feeding it recorded fixture output and hand-written lines, then
 * checking the events that consume and consumeLines return and the findings the parser
 * accumulates. One helper reads fixtures from the tree named by MV_SOURCE_DIR. Another replays the
 * bytes through a LineSplitter in seven-byte pieces before handing each finished line to consume,
 * gathering the event fields in order. Each test builds a fresh parser, so findings never carry
 * across rows. Several tests feed one parser a sequence of lines, because counts such as updated
 * files depend on which line came first. RsyncOutcome then turns the findings into the files and
 * bytes a failed run stored.
 */
#include "engine/rsync/LineSplitter.h"
#include "engine/rsync/RsyncEscape.h"
#include "engine/rsync/RsyncOutcome.h"
#include "engine/rsync/RsyncOutputParser.h"

#include <QtTest>

using mv::RsyncEvent;
using mv::RsyncOutputParser;
using mv::RsyncSample;
using mv::RsyncStats;

// These declarations let RsyncSample and a list of refusals be QTest data columns read back with
// QFETCH; addColumn needs them.
Q_DECLARE_METATYPE(mv::RsyncSample)
Q_DECLARE_METATYPE(QList<mv::RsyncRefusal>)

namespace {

// Reads the whole named file from the fixtures folder under the source tree. A missing or
// unreadable fixture stops the run with qFatal, so no test ever compares against empty output.
QByteArray fixture(const QString& name)
{
    QFile file(qEnvironmentVariable("MV_SOURCE_DIR") + "/tests/engine/fixtures/" + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// What a run's output gave, in the order the events came.
struct Parsed {
    // Each list keeps one field of the returned events, so one line that yields several fields
    // adds to several lists.
    QStringList transferred;
    QStringList deletions;
    // Every progress event's sample is kept, because parse calls consume line by line;
    // consumeLines would keep only the last progress line of a batch.
    QList<RsyncSample> samples;
    QStringList messages;
};

// Reads recorded output as the controller does: through a splitter in pipe-sized pieces (small here, so
// that lines and carriage-return runs are cut across reads).
Parsed parse(RsyncOutputParser& parser, const QByteArray& output)
{
    // Each call starts from a new splitter, so no partial line is left over from an earlier
    // recording.
    Parsed parsed;
    mv::LineSplitter splitter;
    QStringList lines;
    // Steps of seven bytes cut lines mid-way; the last piece takes what remains, so 20 bytes
    // arrive as 7, 7 and 6.
    for (qsizetype at = 0; at < output.size(); at += 7)
        lines << splitter.append(
            QByteArrayView(output).sliced(at, std::min<qsizetype>(7, output.size() - at)));
    // Output that does not end in a line break leaves its last line in the splitter; without flush
    // that line would never be parsed.
    if (const auto rest = splitter.flush())
        lines << *rest;
    for (const QString& line : lines) {
        const std::optional<RsyncEvent> event = parser.consume(line);
        // Lines that carry nothing the parser reports give no event and are skipped.
        if (!event)
            continue;
        // The fields are checked one by one rather than as alternatives, because an event can
        // carry several at once, such as a deletion together with updated statistics.
        if (event->transferredName)
            parsed.transferred << *event->transferredName;
        if (event->deletion)
            parsed.deletions << *event->deletion;
        if (event->sample)
            parsed.samples << *event->sample;
        if (event->message)
            parsed.messages << *event->message;
    }
    return parsed;
}

// Builds RsyncStats in its field order: files transferred, created, updated, deleted, total files,
// transferred bytes and bytes sent. The checks in linesOfEachKind bear this order out field by
// field.
RsyncStats stats(qint64 transferred, qint64 created, qint64 updated, qint64 deleted, qint64 total,
    qint64 bytes, qint64 sent)
{
    return { transferred, created, updated, deleted, total, bytes, sent };
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name.
class tst_RsyncOutputParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordedCopyGivesItemsProgressAndStatistics()
    {
        RsyncOutputParser parser;
        const Parsed parsed = parse(parser, fixture("rsync-copy.out"));
        QCOMPARE(parsed.transferred,
            (QStringList { "file1.bin", "file2.bin", "file3.bin", "sub/", "sub/gone.txt", "sub/note.txt" }));
        // The fixture holds eight progress lines in all, including those whose pieces the splitter
        // had to join.
        QCOMPARE(parsed.samples.size(), 8);
        // Sample fields are bytes, fraction done, rate, seconds left, files transferred, files
        // still to check and total. The first progress line has no count group, so its last three
        // fields are empty; the last reports 5 transferred and 0 left of 7.
        QCOMPARE(parsed.samples.first(),
            (RsyncSample { 32'770, 0.01, 0, 0.0, std::nullopt, std::nullopt, std::nullopt }));
        QCOMPARE(parsed.samples.last(), (RsyncSample { 1'800'000, 1.0, 1'920'000, 0.0, 5, 0, 7 }));
        // Every file transferred was created (rsync's created count holds the folder too): none updated.
        QCOMPARE(parser.findings().stats, stats(5, 5, 0, 0, 7, 1'800'000, 1'800'000));
        QVERIFY(parser.findings().sawStatistics);
        QVERIFY(parsed.messages.isEmpty());
    }

    void recordedMirrorCountsDeletionsThenTakesRsyncsCount()
    {
        RsyncOutputParser parser;
        const Parsed parsed = parse(parser, fixture("rsync-mirror.out"));
        QCOMPARE(parsed.transferred, (QStringList { "./", "sub/", "sub/note.txt" }));
        QCOMPARE(parsed.deletions, (QStringList { "file2.bin", "sub/gone.txt" }));
        // One file transferred and none created gives one updated. The deleted count of 2 agrees
        // with the two deletion lines read before it.
        QCOMPARE(parser.findings().stats, stats(1, 0, 1, 2, 5, 11, 204));
    }

    // Each row is a recorded stderr fixture whose every line rsync or ssh meant as an error.
    void recordedFailuresAreKeptAsErrors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("missing destination parent")
            << "rsync-mkdir-failed.err"
            << QStringList {
                   R"(rsync: [Receiver] mkdir "/tmp/fx/nothere/deeper/x" failed: No such file or directory (2))",
                   "rsync error: error in file IO (code 11) at main.c(808) [Receiver=3.5.0]"
               };
        QTest::newRow("ssh refused")
            << "rsync-ssh-refused.err"
            << QStringList { "ssh: connect to host 127.0.0.1 port 1: Connection refused",
                   "rsync: connection unexpectedly closed (0 bytes received so far) [sender]",
                   "rsync error: unexplained error (code 255) at io.c(285) [sender=3.5.0]" };
    }
    void recordedFailuresAreKeptAsErrors()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, errors);
        RsyncOutputParser parser;
        const Parsed parsed = parse(parser, fixture(name));
        QCOMPARE(parsed.messages, errors);
        // The kept errors equal the messages the events returned, in the same order, so nothing is
        // dropped or reordered.
        QCOMPARE(parser.findings().errors, errors);
        QVERIFY(parser.findings().warnings.isEmpty());
        // Without a statistics block or progress lines, every stat stays at its default.
        QCOMPARE(parser.findings().stats, RsyncStats());
    }

    void progressLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<RsyncSample>("sample");
        // Worked case: 1.23M times 1e6 is 1,230,000 bytes, 45% becomes 0.45, 10.50MB/s becomes
        // 10,500,000 and 0:01:02 becomes 62 seconds.
        QTest::newRow("all groups") << "   1.23M  45%  10.50MB/s  0:01:02 (xfr#3, to-chk=10/20)"
                                    << RsyncSample { 1'230'000, 0.45, 10'500'000, 62.0, 3, 10, 20 };
        // Thousands separators are dropped before reading, and kB means 1,000, not 1,024.
        QTest::newRow("grouped bytes, no counts")
            << "1,234,567  12%  1.00kB/s  0:00:05" << RsyncSample { 1'234'567, 0.12, 1'000, 5.0, {}, {}, {} };
        // A percent above 100 is held at 1.0, and two time fields are read as minutes and seconds.
        QTest::newRow("over 100 percent, minutes")
            << "10 250% 0.00kB/s 1:02" << RsyncSample { 10, 1.0, 0, 62.0, {}, {}, {} };
        QTest::newRow("zero percent, an hour")
            << "0 0% 0.00kB/s 1:00:00" << RsyncSample { 0, 0, 0, 3600.0, {}, {}, {} };
        // A negative to-check count is kept as it stands.
        QTest::newRow("negative to-check")
            << "5 1% 1B/s 0:00 (xfr#1, to-chk=-1/4)" << RsyncSample { 5, 0.01, 1, 0.0, 1, -1, 4 };
        // A figure beyond 64 bits after scaling is held at the largest qint64 rather than
        // wrapping.
        QTest::newRow("beyond 64 bits holds the limit")
            << "99999999999P 1% 1B/s 0:00"
            << RsyncSample { std::numeric_limits<qint64>::max(), 0.01, 1, 0.0, {}, {}, {} };
        // A unit of plain B counts as bytes, a blank may stand between the rate and its unit, and
        // the counts need no blank after the comma.
        QTest::newRow("byte letters, counts without a blank")
            << "5B 1% 1 kB/s 0:01 (xfr#2,to-chk=3/7)" << RsyncSample { 5, 0.01, 1'000, 1.0, 2, 3, 7 };
        // Tabs separate the fields here. Only two digits of seconds are read, so 12:345 gives 12 ×
        // 60 + 34 = 754 seconds, and the count group after the stray digit is not read at all.
        QTest::newRow("seconds of two digits; what follows them is not read")
            << "1,024\t7%\t1.5B/s\t12:345 (xfr#2, to-chk=3/7)"
            << RsyncSample { 1'024, 0.07, 1.5, 754.0, {}, {}, {} };
        // With ir-chk the transferred count is still taken, but to-check and total stay empty.
        QTest::newRow("files to check while rsync still lists folders")
            << "100 0% 0.00kB/s 0:00:00 (xfr#1, ir-chk=1199/1701)"
            << RsyncSample { 100, 0, 0, 0.0, 1, {}, {} };
        // A count group with no closing parenthesis gives no counts at all, not even the
        // transferred one.
        QTest::newRow("counts left open")
            << "9 2% 1kB/s 0:01:02 (xfr#2, to-chk=3/7" << RsyncSample { 9, 0.02, 1'000, 62.0, {}, {}, {} };
    }
    void progressLines()
    {
        QFETCH(QString, line);
        QFETCH(RsyncSample, sample);
        RsyncOutputParser parser;
        const auto event = parser.consume(line);
        QVERIFY(event && event->sample);
        QCOMPARE(*event->sample, sample);
        // A progress line also sets the findings' transferred bytes to its byte figure.
        QCOMPARE(parser.findings().stats.transferredBytes, sample.bytesTransferred);
    }

    // Lines that begin as progress lines do, but are none: they give no figures.
    void notProgress_data()
    {
        QTest::addColumn<QString>("line");
        // Each row breaks one part of the shape read above. A four-digit percent is refused
        // although 250% is read. So are a percent with no blank before it, a split unit, a rate
        // without B/s, one-digit seconds and a missing time.
        QTest::newRow("four-digit percent") << "5 1000% 1kB/s 0:01";
        QTest::newRow("percent without a blank before") << "51% 1kB/s 0:01";
        QTest::newRow("blanks on both sides of the unit") << "5 k B 1% 1kB/s 0:01";
        QTest::newRow("unit without its blank") << "5k1% 1kB/s 0:01";
        QTest::newRow("rate without B/s") << "5 1% 1kBs 0:01";
        QTest::newRow("one-digit seconds") << "5 1% 1kB/s 0:1";
        QTest::newRow("no time left") << "5 1% 1kB/s";
    }
    void notProgress()
    {
        QFETCH(QString, line);
        RsyncOutputParser parser;
        const auto event = parser.consume(line);
        // An event may still come back, for instance as a message, but it must carry no sample.
        QVERIFY(!event || !event->sample);
        QCOMPARE(parser.findings().stats, RsyncStats());
    }

    void linesOfEachKind()
    {
        RsyncOutputParser parser;
        QCOMPARE(parser.consume("XFER Documents/report.pdf")->transferredName,
            std::optional<QString>("Documents/report.pdf"));
        // A marker followed only by blanks names nothing and gives no event.
        QVERIFY(!parser.consume("XFER   "));
        QVERIFY(!parser.consume("   "));

        QCOMPARE(parser.consume("deleting old/file.txt")->deletion, std::optional<QString>("old/file.txt"));
        // The itemized marker may be followed by several blanks, and a later "deleting" inside the
        // name stays part of the name.
        const auto itemized = parser.consume("*deleting   old/deleting notes.txt");
        QCOMPARE(itemized->deletion, std::optional<QString>("old/deleting notes.txt"));
        // Deletions are counted as they are read: the plain deletion above and this one make 2.
        QCOMPARE(itemized->stats->filesDeleted, 2);
        QVERIFY(!parser.consume("*deleting"));

        QCOMPARE(parser.consume("Number of created files: 4")->stats->filesCreated, 4);
        // Updated files are transferred minus created, so the created count of 4 read first leaves
        // 10 − 4 = 6.
        QCOMPARE(parser.consume("Number of regular files transferred: 10")->stats->filesUpdated, 6);
        // Separators and the breakdown in parentheses are ignored; only the leading total is
        // taken.
        QCOMPARE(parser.consume("Number of files: 1,234 (reg: 1,000, dir: 234)")->stats->totalFiles, 1234);
        QCOMPARE(parser.consume("Number of deleted files: 7 (reg: 7)")->stats->filesDeleted, 7);
        QCOMPARE(
            parser.consume("Total transferred file size: 1.23M bytes")->stats->transferredBytes, 1'230'000);
        // A later total replaces the earlier 1,230,000 rather than adding to it.
        QCOMPARE(parser.consume("Total transferred file size: 812 bytes")->stats->transferredBytes, 812);
        QCOMPARE(parser.consume("Total bytes sent: 2.50K")->stats->bytesSent, 2'500);
        // A figure that does not read as a number gives no event and leaves bytes sent at 2,500.
        QVERIFY(!parser.consume("Total bytes sent: lots"));
        // The received total and the closing summary line update no stat and give no event.
        QVERIFY(!parser.consume("Total bytes received: 119"));
        QVERIFY(!parser.consume("sent 1.80M bytes  received 119 bytes  3.60M bytes/sec"));
        QCOMPARE(parser.findings().stats, stats(10, 4, 6, 7, 1234, 812, 2'500));

        // The value after token= is replaced in the message, while the rest of the line is kept.
        const auto warning = parser.consume("file.txt: warning: token=abc123 was seen");
        QCOMPARE(warning->message, std::optional<QString>("file.txt: warning: token=••• was seen"));
        QVERIFY(!warning->isError);
        QVERIFY(parser.consume("WARNING: something")->message);
        // The lower-case form inside the line and the upper-case prefix each count as one warning.
        QCOMPARE(parser.findings().warnings.size(), 2);
    }

    // The files updated are those transferred but not created; rsync's created count holds folders and
    // links too, so the regular files of its breakdown are the ones that count.
    void updatedAreTransferredButNotCreated_data()
    {
        QTest::addColumn<QString>("created");
        QTest::addColumn<QString>("transferred");
        QTest::addColumn<qint64>("updated");
        // The breakdown shows 3 regular files among the 7 created, so updated is 5 − 3 = 2.
        QTest::newRow("files, folders and links created") << "7 (reg: 3, dir: 3, link: 1)"
                                                          << "5" << qint64(2);
        QTest::newRow("grouped figures") << "1,234 (reg: 1,200, dir: 34)"
                                         << "1,500" << qint64(300);
        // A breakdown without regular files counts none created, so all 4 transferred are updated.
        QTest::newRow("only folders created") << "2 (dir: 2)"
                                              << "4" << qint64(4);
        QTest::newRow("nothing created") << "0"
                                         << "4" << qint64(4);
        // Without a breakdown the whole created count is used: 10 − 4 = 6.
        QTest::newRow("no breakdown") << "4"
                                      << "10" << qint64(6);
    }
    void updatedAreTransferredButNotCreated()
    {
        QFETCH(QString, created);
        QFETCH(QString, transferred);
        QFETCH(qint64, updated);
        RsyncOutputParser parser;
        // The created count must come first here; the return values are not needed, since only
        // findings are checked.
        parser.consume("Number of created files: " + created);
        parser.consume("Number of regular files transferred: " + transferred);
        QCOMPARE(parser.findings().stats.filesUpdated, updated);
    }

    // A run that ends before its statistics (a lost connection, a kill) counts the files its progress
    // reported done; the statistics block, when it comes, has the last word.
    void filesTransferredFollowProgressUntilTheStatistics()
    {
        RsyncOutputParser parser;
        parser.consume("  1.00K  10%  1.00kB/s  0:00:09 (xfr#3, to-chk=7/10)");
        // Before any statistics the xfr count of 3 sets files transferred, while updated stays 0.
        QCOMPARE(parser.findings().stats.filesTransferred, 3);
        QCOMPARE(parser.findings().stats.filesUpdated, 0);
        parser.consume("Number of files: 10 (reg: 10)");
        // The first statistics line resets files transferred to 0, and from then on progress no
        // longer sets it.
        QCOMPARE(parser.findings().stats.filesTransferred, 0);
        parser.consume("Number of regular files transferred: 2");
        parser.consume("  2.00K  20%  1.00kB/s  0:00:08 (xfr#4, to-chk=6/10)");
        // A later xfr#4 does not override the 2 that the statistics gave.
        QCOMPARE(parser.findings().stats.filesTransferred, 2);
    }

    // Progress stays out of the log, and so do the reports of what the user's own exclusions left out.
    // What names an item not copied, a problem, and the closing figures are kept past the log's cap.
    void placeInTheLog_data()
    {
        using Place = RsyncOutputParser::LogPlace;
        QTest::addColumn<QString>("line");
        QTest::addColumn<Place>("place");
        // A leading tab does not stop the line from reading as progress.
        QTest::newRow("progress") << "\t 1.23M  45%  10.50MB/s  0:01:02 (xfr#3, to-chk=10/20)"
                                  << Place::leftOut;
        // Without a rate the line is not progress and stays ordinary.
        QTest::newRow("progress without a rate") << "3 looks like 4% progress" << Place::ordinary;
        // A line marked as an item stays ordinary even when its name looks like progress.
        QTest::newRow("item") << "XFER 50% 1.00kB/s 0:00:01.txt" << Place::ordinary;
        QTest::newRow("item marker without a name") << "XFER   " << Place::ordinary;
        QTest::newRow("deletion") << "deleting old.txt" << Place::ordinary;
        QTest::newRow("something else") << "building file list" << Place::ordinary;
        QTest::newRow("an exclusion's report")
            << "[sender] hiding file a.tmp because of pattern *.tmp" << Place::leftOut;
        QTest::newRow("the partial folder protected")
            << "[generator] protecting directory .rsync-partial because of pattern .rsync-partial/"
            << Place::leftOut;
        // Only the protection of the partial folder itself is left out; hiding a folder of that
        // name at x/ is kept as essential.
        QTest::newRow("a source folder named like the partial folder")
            << "[sender] hiding directory x/.rsync-partial because of pattern .rsync-partial/"
            << Place::essential;
        QTest::newRow("special file") << "skipping non-regular file \"pipe\"" << Place::essential;
        QTest::newRow("type conflict")
            << "could not make way for new regular file: c.txt" << Place::essential;
        QTest::newRow("vanished") << "file has vanished: \"/src/gone.txt\"" << Place::essential;
        QTest::newRow("error") << "rsync: [sender] send_files failed to open \"a\": Permission denied (13)"
                               << Place::essential;
        QTest::newRow("ssh's reason") << "Connection closed by 127.0.0.1 port 22" << Place::essential;
        QTest::newRow("warning") << "a.txt: warning: slow" << Place::essential;
        QTest::newRow("statistics") << "Number of regular files transferred: 2" << Place::essential;
        QTest::newRow("closing figures")
            << "sent 1.80M bytes  received 119 bytes  3.60M bytes/sec" << Place::essential;
    }
    void placeInTheLog()
    {
        QFETCH(QString, line);
        QFETCH(RsyncOutputParser::LogPlace, place);
        QCOMPARE(int(RsyncOutputParser::placeInLog(line)), int(place));
        // Read in a batch, as the controller reads, the line takes the same place; the places of an earlier
        // batch are replaced.
        using Place = RsyncOutputParser::LogPlace;
        RsyncOutputParser parser;
        QList<RsyncEvent> events;
        // The list starts with one stale entry; consumeLines replaces it, so three places remain,
        // one for each line.
        QList<Place> places { Place::essential };
        // The first line is an item and the last a progress line, so their places are known and
        // the middle one is checked against the row.
        parser.consumeLines({ u"XFER a.txt", line, u"  1 2% 1.00kB/s 0:00:01" }, events, places);
        QCOMPARE(places.size(), 3);
        QCOMPARE(int(places[0]), int(Place::ordinary));
        QCOMPARE(int(places[1]), int(place));
        QCOMPARE(int(places[2]), int(Place::leftOut));
    }

    // A line is a warning when it starts with "WARNING:" or holds "warning:" anywhere, and nothing else
    // near it makes one.
    void warnings_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isWarning");
        QTest::newRow("at the start") << "warning: some files vanished" << true;
        QTest::newRow("after other colons") << "a:b: c: warning: x" << true;
        QTest::newRow("at the end") << "sender warning:" << true;
        QTest::newRow("upper case prefix") << "WARNING: x" << true;
        // A line that begins like progress is still a warning when it holds "warning:".
        QTest::newRow("a progress-like line") << "1,024 50% warning: slow" << true;
        // Only lower-case "warning:" is found inside a line; capitals count only as the "WARNING:"
        // prefix.
        QTest::newRow("capitalised inside") << "note: Warning: x" << false;
        QTest::newRow("word without colon") << "a warning x: y" << false;
        QTest::newRow("plural") << "warnings: none" << false;
        // Here "warning" has no colon after it, so it is not a warning.
        QTest::newRow("colon first") << ":warning" << false;
    }
    void warnings()
    {
        QFETCH(QString, line);
        QFETCH(bool, isWarning);
        RsyncOutputParser parser;
        const std::optional<RsyncEvent> event = parser.consume(line);
        // A warning is an event with a message that is not an error.
        QCOMPARE(event && event->message && !event->isError, isWarning);
        QCOMPARE(parser.findings().warnings.size(), isWarning ? 1 : 0);
    }

    // Names come as they are on disk, whether transferred or deleted: rsync's escapes are undone once, and
    // what only looks like an escape stays.
    void namesAreDecoded_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Documents/report.pdf"
                               << "Documents/report.pdf";
        // Each \# escape with three octal digits is one byte; these two bytes together decode as
        // UTF-8 to the one character shown.
        QTest::newRow("bytes outside ASCII") << R"(caf\#303\#251.txt)"
                                             << "café.txt";
        QTest::newRow("control byte") << R"(nl\#012x)"
                                      << "nl\nx";
        // Octal 134 is a backslash. Decoding is done once, so the #123 after it stays as written
        // instead of being decoded again.
        QTest::newRow("escaped backslash before digits") << R"(d\#134#123)"
                                                         << R"(d\#123)";
        QTest::newRow("literal backslash-hash") << R"(a\#b)"
                                                << R"(a\#b)";
        // Fewer than three digits, or digits 8 and 9, leave the text as it was.
        QTest::newRow("too few digits") << R"(e\#12)"
                                        << R"(e\#12)";
        QTest::newRow("not octal") << R"(f\#189)"
                                   << R"(f\#189)";
        QTest::newRow("lone backslashes") << R"(x\y\)"
                                          << R"(x\y\)";
        // Names are not trimmed: leading and trailing blanks belong to the name.
        QTest::newRow("blanks at either end") << " lead and trail  "
                                              << " lead and trail  ";
    }
    void namesAreDecoded()
    {
        QFETCH(QString, reported);
        QFETCH(QString, name);
        RsyncOutputParser parser;
        QCOMPARE(parser.consume("XFER " + reported)->transferredName, std::optional(name));
        QCOMPARE(parser.consume("deleting " + reported)->deletion, std::optional(name));
        // The static decoder gives the same name that both event kinds report.
        QCOMPARE(mv::RsyncEscape::decoded(reported), name);
    }

    // Which of rsync's failures are the destination refusing an item (its name, or a link), which lose a
    // file rsync counts as transferred, and which tell of anything else: only a run whose failures are all
    // refusals keeps what it copied as a finished backup.
    void destinationFailures_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QList<mv::RsyncRefusal>>("refused");
        QTest::addColumn<int>("lostFiles");
        QTest::addColumn<int>("otherErrors");
        using Kind = mv::RsyncRefusal::Kind;
        // The name comes from the temporary file under .rsync-partial, with its random suffix
        // after the last dot dropped. The failure also loses one file that rsync counts as
        // transferred.
        QTest::newRow("a character NTFS forbids")
            << R"(rsync: [receiver] mkstemp "/t/.rsync-partial/a:b.txt.N4zPwS" failed: Invalid argument (22))"
            << QList<mv::RsyncRefusal> { { "a:b.txt", Kind::name } } << 1 << 0;
        QTest::newRow("exFAT's answer to a forbidden character")
            << R"(rsync: [receiver] mkstemp "/t/.rsync-partial/what?.txt.1uyIhK" failed: No such file or directory (2))"
            << QList<mv::RsyncRefusal> { { "what?.txt", Kind::name } } << 1 << 0;
        // The same error number on a plain name is not a refusal; it counts as another error and
        // still loses the file.
        QTest::newRow("the same answer for an ordinary name: a folder gone")
            << R"(rsync: [receiver] mkstemp "/t/.rsync-partial/plain.txt.1uyIhK" failed: No such file or directory (2))"
            << QList<mv::RsyncRefusal> {} << 1 << 1;
        // A folder is named relative to the destination root given to the parser, and a failed
        // folder loses no file.
        QTest::newRow("a folder's name")
            << R"(rsync: [generator] recv_generator: mkdir "/t/sub/bad:dir" failed: No such file or directory (2))"
            << QList<mv::RsyncRefusal> { { "sub/bad:dir", Kind::name } } << 0 << 0;
        QTest::newRow("a link on exFAT")
            << R"(rsync: [generator] symlink "/t/sub/lnk" -> "no where" failed: Function not implemented (38))"
            << QList<mv::RsyncRefusal> { { "sub/lnk", Kind::link } } << 0 << 0;
        // A byte that is not valid UTF-8 becomes the replacement character in the refused name.
        QTest::newRow("a name not in UTF-8")
            << R"(rsync: [generator] recv_generator: failed to stat "/t/sub/bad\#377": Invalid or incomplete multibyte or wide character (84))"
            << QList<mv::RsyncRefusal> { { QStringLiteral("sub/bad\uFFFD"), Kind::name } } << 0 << 0;
        // A line without the role tag is recognised all the same.
        QTest::newRow("older rsync, Windows' reserved name")
            << R"(rsync: mkstemp "/t/.rsync-partial/CON.ZSVokx" failed: Invalid argument (22))"
            << QList<mv::RsyncRefusal> { { "CON", Kind::name } } << 1 << 0;
        // The refused path of a rename is its target, taken as written.
        QTest::newRow("a rename refused")
            << R"(rsync: [receiver] rename "/t/.rsync-partial/AUX.Ab12Cd" -> "sub/AUX": Invalid argument (22))"
            << QList<mv::RsyncRefusal> { { "sub/AUX", Kind::name } } << 1 << 0;
        QTest::newRow("a full drive")
            << R"(rsync: [receiver] write failed on "/t/big.bin": No space left on device (28))"
            << QList<mv::RsyncRefusal> {} << 1 << 1;
        QTest::newRow("no permission at the destination")
            << R"(rsync: [receiver] mkstemp "/t/.rsync-partial/a:b.txt.Ugu6Ol" failed: Permission denied (13))"
            << QList<mv::RsyncRefusal> {} << 1 << 1;
        // A failure on the sender's side loses no file at the destination, but it is not a refusal
        // either.
        QTest::newRow("an unreadable source")
            << R"(rsync: [sender] send_files failed to open "/s/CON": Invalid argument (22))"
            << QList<mv::RsyncRefusal> {} << 0 << 1;
        // A permission error refuses a link, yet on a file it counts as another error.
        QTest::newRow("a link refused for want of permission")
            << R"(rsync: [generator] symlink "/t/lnk" -> "x" failed: Operation not permitted (1))"
            << QList<mv::RsyncRefusal> { { "lnk", Kind::link } } << 0 << 0;
        QTest::newRow("a file refused for want of permission")
            << R"(rsync: [receiver] mkstemp "/t/.rsync-partial/f.XXXXXX" failed: Operation not permitted (1))"
            << QList<mv::RsyncRefusal> {} << 1 << 1;
        // A folder in the file's way loses the file but counts neither as a refusal nor as another
        // error.
        QTest::newRow("a folder in the way")
            << R"(recv_files: "/t/docs" is a directory)" << QList<mv::RsyncRefusal> {} << 1 << 0;
        // The closing line with code 23 adds no error of its own, while the closing line with code
        // 11 counts as one.
        QTest::newRow("rsync's closing line")
            << "rsync error: some files/attrs were not transferred (see previous errors) (code 23) at "
               "main.c(1394) [sender=3.5.0]"
            << QList<mv::RsyncRefusal> {} << 0 << 0;
        QTest::newRow("another closing line")
            << "rsync error: error in file IO (code 11) at receiver.c(381) [receiver=3.5.0]"
            << QList<mv::RsyncRefusal> {} << 0 << 1;
    }
    void destinationFailures()
    {
        QFETCH(QString, line);
        QFETCH(QList<mv::RsyncRefusal>, refused);
        QFETCH(int, lostFiles);
        QFETCH(int, otherErrors);
        // The destination root is stripped from paths to give names relative to it, such as
        // sub/bad:dir.
        RsyncOutputParser parser("/t");
        parser.consume(line);
        QCOMPARE(parser.findings().refusals, refused);
        QCOMPARE(parser.findings().refusalCount, refused.size());
        QCOMPARE(parser.findings().lostFiles, lostFiles);
        QCOMPARE(parser.findings().otherErrorCount, otherErrors);
    }

    // rsync names a file it could not create by its temporary file, without its folder: the folder is
    // that of the name it reported as transferred, whether that line came before the failure or after it
    // (two pipes read apart), and of two such names the earlier goes with the earlier failure.
    void refusedFileTakesItsFolderFromTheTransferredNames()
    {
        // Builds a mkstemp failure line for a given temporary file name.
        const auto failed = [](const QString& temporary) {
            return QStringLiteral(
                R"(rsync: [receiver] mkstemp "/t/.rsync-partial/%1" failed: Invalid argument (22))")
                .arg(temporary);
        };
        const QStringList lines { "XFER one/a:b.txt", "XFER two/a:b.txt", failed("a:b.txt.AAAAAA"),
            failed("x?y.txt.BBBBBB"), failed("a:b.txt.CCCCCC"), "XFER deep/er/x?y.txt",
            "XFER three/lost?.txt", failed("never?.txt.DDDDDD") };
        RsyncOutputParser parser("/t");
        for (const QString& line : lines)
            parser.consume(line);
        // Refusals keep the order of the failures. The second failure waits for deep/er/x?y.txt,
        // named later. never?.txt is never named and keeps its bare name. three/lost?.txt, having
        // no failure, is not refused.
        const QStringList paths { "one/a:b.txt", "deep/er/x?y.txt", "two/a:b.txt", "never?.txt" };
        QStringList found;
        for (const mv::RsyncRefusal& refusal : parser.findings().refusals)
            found << refusal.path;
        QCOMPARE(found, paths);
        // Each of the four mkstemp failures loses one file.
        QCOMPARE(parser.findings().lostFiles, 4);
    }

    void onlyTheFirstTwentyErrorsAreKept()
    {
        RsyncOutputParser parser;
        // Twenty-one errors are sent, one more than the findings keep.
        for (int i = 1; i <= 21; ++i) {
            const auto event = parser.consume(QStringLiteral("rsync error: number %1").arg(i));
            QVERIFY(event && event->isError);
            // Every event still carries its message, even once the kept list is full.
            QCOMPARE(event->message, QStringLiteral("rsync error: number %1").arg(i));
        }
        QCOMPARE(parser.findings().errors.size(), 20);
        // The first twenty are kept, so the error dropped is the last to arrive.
        QCOMPARE(parser.findings().errors.last(), QStringLiteral("rsync error: number 20"));
    }

    // Counts come from text; sums and differences of extreme ones are held at the limits of 64 bits.
    void countsSaturate_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("filesUpdated");
        QTest::addColumn<qint64>("filesDeleted");
        constexpr qint64 most = std::numeric_limits<qint64>::max();
        // Max minus the negative limit would overflow, so updated is held at max.
        QTest::newRow("created count at the negative limit")
            << QStringList { "Number of created files: -9223372036854775808",
                   "Number of regular files transferred: 9223372036854775807" }
            << most << qint64(0);
        QTest::newRow("negative created count") << QStringList { "Number of created files: -5",
            "Number of regular files transferred: 9,223,372,036,854,775,807" }
                                                << most << qint64(0);
        // With the order reversed, the transferred count at the negative limit and a created count
        // of 1 give an updated count of 0.
        QTest::newRow("transferred count at the negative limit") << QStringList {
            "Number of regular files transferred: -9223372036854775808", "Number of created files: 1"
        } << qint64(0) << qint64(0);
        // Each further deletion adds one to the largest count, which stays at max.
        QTest::newRow("deletion after the largest deleted count") << QStringList {
            "Number of deleted files: 9223372036854775807", "deleting old.txt", "*deleting   older.txt"
        } << qint64(0) << most;
    }
    void countsSaturate()
    {
        QFETCH(QStringList, lines);
        QFETCH(qint64, filesUpdated);
        QFETCH(qint64, filesDeleted);
        RsyncOutputParser parser;
        for (const QString& line : lines)
            parser.consume(line);
        QCOMPARE(parser.findings().stats.filesUpdated, filesUpdated);
        QCOMPARE(parser.findings().stats.filesDeleted, filesDeleted);
    }

    // Lines read together give the events they give one by one, except that of the progress lines only the
    // last that reads as one counts.
    void linesReadTogetherKeepOnlyTheLastProgress()
    {
        const QStringList lines { "  10 1% 1.00kB/s 0:00:09", "XFER a.txt",
            "20 2% 2.00kB/s 0:00:08 (xfr#1, to-chk=8/10)", "deleting b.txt",
            "3 looks like 4% progress but is not", "rsync: [sender] send_files failed",
            "7 files: warning: 5% left", "Number of files: 10" };
        RsyncOutputParser single;
        QList<RsyncEvent> expected;
        for (const QString& line : lines) {
            // Of the progress events only the one from the line starting "20 " is expected. The
            // lines with "4%" and "5% left" do not read as progress, so it is the last progress
            // line.
            if (auto event = single.consume(line); event && (!event->sample || line.startsWith("20 ")))
                expected << *event;
        }
        RsyncOutputParser together;
        const QList<RsyncEvent> events = together.consumeLines(lines);
        QCOMPARE(events.size(), expected.size());
        for (qsizetype i = 0; i < events.size(); ++i) {
            QCOMPARE(events[i].sample, expected[i].sample);
            QCOMPARE(events[i].transferredName, expected[i].transferredName);
            QCOMPARE(events[i].deletion, expected[i].deletion);
            QCOMPARE(events[i].stats, expected[i].stats);
            QCOMPARE(events[i].message, expected[i].message);
        }
        QCOMPARE(together.findings().stats, single.findings().stats);
        QCOMPARE(together.findings().errors, single.findings().errors);
        QCOMPARE(together.findings().warnings, single.findings().warnings);
        // The last progress line read gives the 20 transferred bytes.
        QCOMPARE(together.findings().stats.transferredBytes, 20);
    }

    // rsync's sender names a file as it starts sending it and goes on after the one whose write failed at the
    // receiver: what was stored is what the sender had finished when it named that file, read line by line
    // or in one batch, whose earlier progress lines give no event. The error comes by the other pipe, before
    // or after the name. A big tree is still being listed for most of a first run, and rsync's lines say so.
    void aFailedWriteEndsWhatWasStored_data()
    {
        QTest::addColumn<bool>("together");
        QTest::addColumn<int>("errorAt"); // its place among the lines
        QTest::addColumn<QString>("toCheck"); // the word before the files to check
        QTest::newRow("line by line") << false << 11 << "to-chk";
        QTest::newRow("together") << true << 11 << "to-chk";
        QTest::newRow("the error before the name, line by line") << false << 6 << "to-chk";
        QTest::newRow("the error before the name, together") << true << 6 << "to-chk";
        QTest::newRow("folders still being listed") << true << 11 << "ir-chk";
    }
    void aFailedWriteEndsWhatWasStored()
    {
        QFETCH(bool, together);
        QFETCH(int, errorAt);
        QFETCH(QString, toCheck);
        // The progress after b.txt reports 2 files and 9 bytes done, and sub/big.bin is named
        // after it. So the sender had finished 2 files and 9 bytes when the failed file was named.
        QStringList lines { "XFER ./", "XFER a.txt", "5 0% 0.00kB/s 0:00:00 (xfr#1, to-chk=5/7)",
            "XFER b.txt", "9 0% 0.00kB/s 0:00:00 (xfr#2, to-chk=4/7)", "XFER sub/", "XFER sub/big.bin",
            "1.00M 50% 1.00MB/s 0:00:01", "2.01M 60% 1.00MB/s 0:00:01 (xfr#3, to-chk=3/7)", "XFER sub/c.txt",
            "2.01M 61% 1.00MB/s 0:00:01 (xfr#4, to-chk=2/7)" };
        // For the last row every to-chk becomes ir-chk, as rsync writes while it still lists
        // folders.
        lines.replaceInStrings("to-chk", toCheck);
        // Index 11 puts the error after all eleven lines; index 6 puts it just before "XFER
        // sub/big.bin".
        lines.insert(
            errorAt, R"(rsync: [receiver] write failed on "/t/sub/big.bin": No space left on device (28))");
        RsyncOutputParser parser("/t");
        if (together)
            parser.consumeLines(lines);
        else
            for (const QString& line : lines)
                parser.consume(line);
        mv::RsyncOutcome outcome;
        // An exit code of 11 is set, as rsync gives for a file I/O error.
        outcome.exitCode = 11;
        outcome.findings = parser.findings();
        // Files transferred follow the last xfr#4, while the stored counts below stop at the
        // failed write.
        QCOMPARE(outcome.findings.stats.filesTransferred, 4);
        QVERIFY(outcome.findings.stoppedWrite);
        QCOMPARE(outcome.findings.stoppedWrite->name, std::optional<QString>("sub/big.bin"));
        QCOMPARE(outcome.findings.stoppedWrite->path, "/t/sub/big.bin");
        // Two files and 9 bytes were stored: what the sender had finished when it named
        // sub/big.bin.
        QCOMPARE(outcome.filesStored(), 2);
        QCOMPARE(outcome.bytesStored(), 9);
    }

    void unitsAndTimes()
    {
        // Unit letters are decimal powers; an empty or unknown unit scales by 1.
        QCOMPARE(RsyncOutputParser::multiplier(u"k"), 1e3);
        QCOMPARE(RsyncOutputParser::multiplier(u"P"), 1e15);
        QCOMPARE(RsyncOutputParser::multiplier(u""), 1.0);
        QCOMPARE(RsyncOutputParser::multiplier(u"X"), 1.0);
        // A bare number is seconds.
        QCOMPARE(RsyncOutputParser::seconds(u"7"), std::optional(7.0));
        // These cases fix what seconds returns for odd input: more than three fields gives 1 here,
        // only colons give nothing, and a non-numeric part before the last field still gives 5.
        QCOMPARE(RsyncOutputParser::seconds(u"1:2:3:4"), std::optional(1.0));
        QCOMPARE(RsyncOutputParser::seconds(u"::"), std::nullopt);
        QCOMPARE(RsyncOutputParser::seconds(u"a:5"), std::optional(5.0));
    }
};

// The tests need no GUI. The moc output is included because the Q_OBJECT class is declared in this
// source file.
QTEST_GUILESS_MAIN(tst_RsyncOutputParser)
#include "tst_RsyncOutputParser.moc"
