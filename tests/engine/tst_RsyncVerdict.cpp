#include "engine/rsync/RsyncOutputParser.h"
#include "engine/rsync/RsyncVerdict.h"

#include <QtTest>

#include <csignal>

using mv::RsyncVerdict;
using Ending = RsyncVerdict::Ending;
using Purpose = RsyncVerdict::Purpose;
using Purposes = QList<Purpose>;

Q_DECLARE_METATYPE(RsyncVerdict::Ending)
Q_DECLARE_METATYPE(QList<RsyncVerdict::Purpose>)

namespace {

const QString closingLine
    = "rsync error: some files/attrs were not transferred (see previous errors) (code 23) "
      "at main.c(1394) [sender=3.5.0]";
const QString refusedName
    = R"(rsync: [receiver] mkstemp "/t/.rsync-partial/a:b.txt.N4zPwS" failed: Invalid argument (22))";
const QString refusedLink
    = R"(rsync: [generator] symlink "/t/sub/lnk" -> "no where" failed: Function not implemented (38))";
const QString unreadable
    = R"(rsync: [sender] send_files failed to open "/s/locked.txt": Permission denied (13))";
// What rsync 3.2 printed, run as a user who may write into a folder owned by root (mode 2775) but not set
// its time, mode or group; and what rsync 3.1, which names no role, prints for the same.
const QString folderTime = R"(rsync: [generator] failed to set times on "/t/.": Operation not permitted (1))";
const QString fileMode
    = R"(rsync: [generator] failed to set permissions on "/t/c.txt": Operation not permitted (1))";
const QString folderGroup = R"(rsync: [generator] chgrp "/t/." failed: Operation not permitted (1))";
const QString folderTimeBefore32 = R"(rsync: failed to set times on "/t/.": Operation not permitted (1))";
const QString folderGroupBefore32 = R"(rsync: chgrp "/t/." failed: Operation not permitted (1))";

// The outcome of a run that printed `lines`, read as the controller reads them.
mv::RsyncOutcome outcomeOf(const QStringList& lines, int status, bool cancelled)
{
    mv::RsyncOutputParser parser("/t");
    for (const QString& line : lines)
        parser.consume(line);
    mv::RsyncOutcome outcome;
    outcome.exitCode = status;
    outcome.cancelled = cancelled;
    outcome.findings = parser.findings();
    return outcome;
}

} // namespace

class tst_RsyncVerdict : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // How rsync ended, and what it succeeds for: a backup takes what vanished at its next run and keeps what
    // the destination could hold, a restore keeps what the person's disk could hold but not a backup that
    // lost files under it, a restore preview lists every name without the files that vanished, and a mirror
    // preview is trusted only when rsync ended with status 0. A cancel fails every purpose.
    void verdictOverStatusesAndPurposes_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<Purposes>("succeedsFor");
        const Purposes every { Purpose::backup, Purpose::restore, Purpose::restorePreview,
            Purpose::mirrorPreview };
        QTest::newRow("all done") << QStringList() << 0 << false << Ending::completed << every;
        QTest::newRow("files vanished")
            << QStringList { R"(file has vanished: "/s/gone.txt")",
                   "rsync warning: some files vanished before they could be transferred (code 24) at "
                   "main.c(1338) [sender=3.5.0]" }
            << 24 << false << Ending::vanished << Purposes { Purpose::backup, Purpose::restorePreview };
        QTest::newRow("a name and a link refused by the destination")
            << QStringList { refusedName, refusedLink, closingLine } << 23 << false << Ending::refused
            << Purposes { Purpose::backup, Purpose::restore };
        QTest::newRow("a refused name beside an unreadable file") << QStringList { refusedName, unreadable,
            closingLine } << 23 << false << Ending::failed << Purposes {};
        QTest::newRow("a refused name beside a folder in a file's way")
            << QStringList { refusedName, "could not make way for new regular file: docs", closingLine } << 23
            << false << Ending::failed << Purposes {};
        QTest::newRow("files not transferred, none refused")
            << QStringList { unreadable, closingLine } << 23 << false << Ending::failed << Purposes {};
        QTest::newRow("a refused name, then the drive full") << QStringList { refusedName,
            R"(rsync: [receiver] write failed on "/t/big.bin": No space left on device (28))",
            "rsync error: error in file IO (code 11) at receiver.c(381) [receiver=3.5.0]" }
                                                             << 11 << false << Ending::failed << Purposes {};
        // A time, mode or group the destination lets only the item's owner set: the files are there.
        const Purposes copies { Purpose::backup, Purpose::restore };
        QTest::newRow("the folder's time not set")
            << QStringList { folderTime, closingLine } << 23 << false << Ending::refused << copies;
        QTest::newRow("the folder's time and a file's mode not set")
            << QStringList { folderTime, fileMode, closingLine } << 23 << false << Ending::refused << copies;
        QTest::newRow("the folder's group not set")
            << QStringList { folderGroup, closingLine } << 23 << false << Ending::refused << copies;
        QTest::newRow("rsync 3.1, the folder's time and group not set")
            << QStringList { folderTimeBefore32, folderGroupBefore32, closingLine } << 23 << false
            << Ending::refused << copies;
        QTest::newRow("a time not set beside an unreadable file") << QStringList { folderTime, unreadable,
            closingLine } << 23 << false << Ending::failed << Purposes {};
        QTest::newRow("a time not set on a drive that cannot keep it") << QStringList {
            R"(rsync: [generator] failed to set times on "/t/.": Read-only file system (30))", closingLine
        } << 23 << false << Ending::failed << Purposes {};
        QTest::newRow("a time not set, then a quota used up") << QStringList { folderTime,
            R"(rsync: [receiver] write failed on "/t/big.bin": Disk quota exceeded (122))",
            "rsync error: error in file IO (code 11) at receiver.c(381) [receiver=3.5.0]" }
                                                              << 11 << false << Ending::failed << Purposes {};
        QTest::newRow("cancelled while copying")
            << QStringList() << 20 << true << Ending::cancelled << Purposes {};
        QTest::newRow("cancelled as rsync finished")
            << QStringList() << 0 << true << Ending::cancelled << Purposes {};
        QTest::newRow("cancelled among refusals")
            << QStringList { refusedName, closingLine } << 23 << true << Ending::cancelled << Purposes {};
        QTest::newRow("killed by a signal")
            << QStringList() << 128 + SIGKILL << false << Ending::failed << Purposes {};
        QTest::newRow("never ran") << QStringList() << -1 << false << Ending::failed << Purposes {};
    }
    void verdictOverStatusesAndPurposes()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, status);
        QFETCH(bool, cancelled);
        QFETCH(Ending, ending);
        QFETCH(Purposes, succeedsFor);
        const mv::RsyncOutcome outcome = outcomeOf(lines, status, cancelled);
        for (const Purpose purpose :
            { Purpose::backup, Purpose::restore, Purpose::restorePreview, Purpose::mirrorPreview }) {
            const RsyncVerdict verdict = RsyncVerdict::of(outcome, purpose);
            QCOMPARE(verdict.ending, ending);
            QVERIFY2(verdict.succeeded == succeedsFor.contains(purpose),
                qPrintable(QStringLiteral("purpose %1").arg(static_cast<int>(purpose))));
        }
    }
};

QTEST_GUILESS_MAIN(tst_RsyncVerdict)
#include "tst_RsyncVerdict.moc"
