#include "engine/plan/PlanBuilder.h"
#include "engine/transfer/RsyncTransfer.h"
#include "model/AppSettings.h"
#include "model/BackupDestination.h"
#include "model/BackupJob.h"
#include "support/FilesBelow.h"
#include "support/IgnoringListener.h"
#include "support/IntegrationTimeout.h"
#include "support/ManualClock.h"
#include "support/OpenGate.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"
#include "support/TestUsers.h"

#include <QFile>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

using namespace mv;

namespace {

const QDateTime now(QDate(2026, 12, 10), QTime(9, 30), Qt::UTC);

} // namespace

// A folder of the backup that another user who may write beside it swaps for a link of his as rsync writes
// in it: rsync goes through no link at the destination, and says only the system's words ("Too many levels of
// symbolic links") for each item below it.
class tst_LinkOnTheWay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("another user's link, and holding rsync as it opens a file, need root");
        QVERIFY(test::TestUsers::ensure());
    }

    // Her second run is held at rsync's first opening of "d" or of anything in it (the gate: rsync has found
    // "d" a folder and not yet looked inside); then "d" is renamed aside and his link to a folder of his put
    // at its name. The run's words say what stands there, whose it is and what to do, as the program's own
    // checks say it, and count the other items; nothing lands in the folder the link leads to, and the
    // folder set aside keeps what it held.
    void aFolderSwappedForALinkAsRsyncWritesIsNamed()
    {
        test::TempSupportDir support;
        test::TempDir dir;
        dir.write(QStringLiteral("source/d/f.txt"), "first");
        dir.write(QStringLiteral("source/d/g.txt"), "first");
        const QString target = dir.mkdir(QStringLiteral("target"));
        const QString his = dir.mkdir(QStringLiteral("his"));
        BackupJob job = BackupJob::create(now);
        job.source.path = dir.filePath(QStringLiteral("source"));
        BackupDestination destination = BackupDestination::create(now);
        destination.path = target;
        test::ManualClock clock;
        test::IgnoringListener listener;
        RsyncTransfer first(PlanBuilder::build(job, destination, AppSettings {}, now),
            dir.filePath(QStringLiteral("first.log")), clock);
        const auto firstRun = test::waitForOutcome(first.run(listener));
        QVERIFY(firstRun.value);
        QVERIFY2(!firstRun.value->failure, qPrintable(firstRun.value->failure.value_or(QString())));
        dir.write(QStringLiteral("source/d/f.txt"), "second, longer");
        dir.write(QStringLiteral("source/d/g.txt"), "second, longer");
        test::OpenGate gate(target + QStringLiteral("/d"));
        if (!gate.available())
            QSKIP("holding an opening needs fanotify's permission events");

        RsyncTransfer second(PlanBuilder::build(job, destination, AppSettings {}, now),
            dir.filePath(QStringLiteral("second.log")), clock);
        QCoro::Task<TransferOutcome> running = second.run(listener);
        MV_TRY_COMPARE(gate.held(), 1);
        const QByteArray folder = QFile::encodeName(target + QStringLiteral("/d"));
        const passwd* other = ::getpwnam(test::TestUsers::otherUser);
        QVERIFY(other);
        QCOMPARE(::rename(folder.constData(), folder + ".aside"), 0);
        QCOMPARE(::symlink(QFile::encodeName(his).constData(), folder.constData()), 0);
        QCOMPARE(::lchown(folder.constData(), other->pw_uid, other->pw_gid), 0);
        gate.release();
        const auto secondRun = test::waitForOutcome(std::move(running));

        QVERIFY(secondRun.value);
        QCOMPARE(secondRun.value->failure.value_or(QString()),
            QStringLiteral("A link to “%1” now stands at “%2/d”, where a folder was: Marrowvale never writes "
                           "through a link in a destination, and nothing was written through it. It belongs "
                           "to %3. Remove or rename it, then run the backup again. The log names 1 more.")
                .arg(his, target, QLatin1String(test::TestUsers::otherUser)));
        QCOMPARE(test::entriesOf(his), QStringList());
        QCOMPARE(test::TempDir::read(target + QStringLiteral("/d.aside/f.txt")), QByteArray("first"));
        QCOMPARE(test::TempDir::read(target + QStringLiteral("/d.aside/g.txt")), QByteArray("first"));
    }
};

QTEST_GUILESS_MAIN(tst_LinkOnTheWay)
#include "tst_LinkOnTheWay.moc"
