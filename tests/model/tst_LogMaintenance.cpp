#include "model/AppPaths.h"
#include "model/LogMaintenance.h"
#include "model/UuidText.h"
#include "support/ManualClock.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mv;

namespace {

// Sets the entry's own modification time; a link's, not its target's.
void setModified(const QString& path, const QDateTime& when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    const timespec times[2]
        = { { ms / 1000, (ms % 1000) * 1'000'000 }, { ms / 1000, (ms % 1000) * 1'000'000 } };
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        qFatal("cannot set the time of %s", qPrintable(path));
}

bool exists(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString newId()
{
    return uuidText(QUuid::createUuid());
}

// Why prune refused to look at the logs; empty when it looked.
QString refusalOf(const std::expected<void, QString>& pruned)
{
    return pruned ? QString() : pruned.error();
}

// A log named as a backup run names it.
QString runLogName()
{
    return newId() + "-" + newId() + "-1767225600.log";
}

} // namespace

class tst_LogMaintenance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The program's own logs, named as it names them, go once they are older than the cut-off. Whatever else
    // is in the folder (a person's notes, hidden files, folders) stays, however old.
    void removesOnlyItsOwnLogsOlderThanTheCutOff()
    {
        test::TempSupportDir support;
        AppPaths::ensureDirectories();
        test::ManualClock clock;
        const QDateTime cutOff = clock.now().addDays(-30);
        const QString logs = AppPaths::logsDirectory();

        const QString atCutOff = support.write("Logs/" + runLogName(), "x");
        const QString secondOlder = support.write("Logs/" + runLogName(), "x");
        const QString olderDriveLog = support.write("Logs/google-" + newId() + ".log", "x");
        const QString recent = support.write("Logs/restore-preview-" + newId() + ".log", "x");
        setModified(atCutOff, cutOff);
        setModified(secondOlder, cutOff.addSecs(-1));
        setModified(olderDriveLog, cutOff.addDays(-2));
        setModified(recent, clock.now());
        const QStringList others { support.write("Logs/notes.txt", "x"), support.write("Logs/.hidden", "x"),
            support.write("Logs/backup.log", "x"), support.write("Logs/" + newId() + ".log", "x"),
            support.write("Logs/old-folder/mirror-preview-" + newId() + ".log", "x") };
        for (const QString& other : others)
            setModified(other, cutOff.addDays(-5));
        setModified(logs + "/old-folder", cutOff.addDays(-5));

        QCOMPARE(refusalOf(LogMaintenance::prune(30, clock)), QString());

        QVERIFY(exists(atCutOff));
        QVERIFY(exists(recent));
        QVERIFY(!exists(secondOlder));
        QVERIFY(!exists(olderDriveLog));
        for (const QString& other : others)
            QVERIFY2(exists(other), qPrintable(other));
    }

    // A link is neither followed nor removed, even one named as a log, in the folder or in a folder inside
    // it.
    void linksAreNeitherFollowedNorRemoved()
    {
        test::TempSupportDir support;
        test::TempDir outside;
        AppPaths::ensureDirectories();
        test::ManualClock clock;
        const QDateTime old = clock.now().addDays(-100);
        const QString logs = AppPaths::logsDirectory();

        const QString target = outside.write("precious/data.txt", "keep me");
        setModified(target, old);
        setModified(outside.filePath("precious"), old);
        const QString toFile = logs + "/google-" + newId() + ".log";
        const QString toFolder = logs + "/" + runLogName();
        QVERIFY(QFile::link(target, toFile));
        QVERIFY(QFile::link(outside.filePath("precious"), toFolder));
        support.mkdir("Logs/old-folder");
        const QString inner = logs + "/old-folder/" + runLogName();
        QVERIFY(QFile::link(outside.filePath("precious"), inner));
        for (const QString& link : { toFile, toFolder, inner, logs + "/old-folder" })
            setModified(link, old);

        QCOMPARE(refusalOf(LogMaintenance::prune(30, clock)), QString());

        for (const QString& link : { toFile, toFolder, inner })
            QVERIFY2(exists(link), qPrintable(link));
        QCOMPARE(test::TempDir::read(target), QByteArray("keep me"));
    }

    // Logs, or the support folder holding them, that another user made, may change or leads elsewhere are
    // not looked into: nothing there is removed, however old, and the answer says where and why.
    void logsNotTheUsersAloneAreLeftAlone_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("refused"); // relative to the support folder
        QTest::addColumn<QString>("why");
        QTest::newRow("Logs a link") << "link"
                                     << "/Logs"
                                     << "is a link";
        QTest::newRow("Logs of another user") << "other"
                                              << "/Logs"
                                              << "belongs to another user";
        QTest::newRow("Logs others may change") << "0777"
                                                << "/Logs"
                                                << "may be changed by other users";
        QTest::newRow("support of another user") << "other support"
                                                 << ""
                                                 << "belongs to another user";
    }

    void logsNotTheUsersAloneAreLeftAlone()
    {
        QFETCH(QString, layout);
        QFETCH(QString, refused);
        QFETCH(QString, why);
        test::TempSupportDir support;
        test::TempDir outside;
        test::ManualClock clock;
        const QString logs = AppPaths::logsDirectory();
        // The folder a link leads to is the user's own, with their old files in it.
        const bool link = layout == "link";
        const test::TempDir& holder = link ? static_cast<const test::TempDir&>(outside) : support;
        const QString folder = holder.mkdir(link ? "mine" : "Logs");
        if (link)
            QVERIFY(QFile::link(folder, logs));
        if (layout == "0777")
            QCOMPARE(::chmod(QFile::encodeName(logs).constData(), 0777), 0);
        const QStringList old { holder.write(QFileInfo(folder).fileName() + "/" + runLogName(), "x"),
            holder.write(QFileInfo(folder).fileName() + "/notes.txt", "x") };
        for (const QString& file : old)
            setModified(file, clock.now().addYears(-2));
        if (layout == "other")
            MV_GIVE_TO_OTHER_USER(logs);
        if (layout == "other support")
            MV_GIVE_TO_OTHER_USER(support.path());

        QCOMPARE(refusalOf(LogMaintenance::prune(30, clock)),
            "Nothing is read from or saved in “" + support.path() + refused + "”: it " + why
                + ", and Marrowvale keeps its files only in a folder that is yours alone.");
        for (const QString& file : old)
            QVERIFY2(exists(file), qPrintable(file));
    }

    void nonPositiveDaysOrNoFolderDeleteNothing_data()
    {
        QTest::addColumn<int>("days");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -1;
    }

    void nonPositiveDaysOrNoFolderDeleteNothing()
    {
        QFETCH(int, days);
        test::TempSupportDir support;
        test::ManualClock clock;
        // No Logs folder yet: nothing to do, nothing reported.
        QCOMPARE(refusalOf(LogMaintenance::prune(30, clock)), QString());

        AppPaths::ensureDirectories();
        const QString ancient = support.write("Logs/" + runLogName(), "x");
        setModified(ancient, clock.now().addYears(-10));
        QCOMPARE(refusalOf(LogMaintenance::prune(days, clock)), QString());
        QVERIFY(exists(ancient));
    }
};

QTEST_GUILESS_MAIN(tst_LogMaintenance)
#include "tst_LogMaintenance.moc"
