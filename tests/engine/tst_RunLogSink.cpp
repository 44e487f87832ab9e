#include "engine/rsync/RunLogSink.h"
#include "support/OtherUser.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using mv::RunLogSink;

class tst_RunLogSink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every line is written whole, masked where it names a secret, UTF-8, one line feed after each; at the
    // cap the log stops at the last whole line that fits and stays stopped.
    void writesMaskedLinesUpToTheCap_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<bool>("truncated");
        const QByteArray all = QByteArray("XFER d001/file1.txt\n")
            + QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n").toUtf8()
            + QString::fromUtf8("rsync: password=\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2 rest\n").toUtf8()
            + "encoded\n" + "sent a token\n";
        QTest::newRow("room for all") << qint64(1 << 20) << all << false;
        QTest::newRow("exactly room for all") << qint64(all.size()) << all << false;
        // The third line does not fit: neither it nor the shorter lines after it are written.
        const qsizetype two = all.indexOf("rsync:");
        QTest::newRow("cap inside the third line") << qint64(two + 5) << all.first(two) << true;
        QTest::newRow("cap inside the first line") << qint64(3) << QByteArray() << true;
    }
    void writesMaskedLinesUpToTheCap()
    {
        QFETCH(qint64, limit);
        QFETCH(QByteArray, written);
        QFETCH(bool, truncated);
        QTemporaryDir folder;
        const QString path = folder.filePath("run.log");
        {
            RunLogSink log(path, limit);
            log.append(u"XFER d001/file1.txt");
            log.append(QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
            log.append(u"rsync: password=hunter2 rest");
            log.appendEncoded("encoded");
            log.append(u"sent a token");
            QCOMPARE(log.truncated(), truncated);
            QCOMPARE(log.written(), written.size());
            QCOMPARE(log.finish().truncated, truncated);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), written);
    }

    // Past the cap the log says where its gap begins and goes on with the essential lines only, until they
    // have used a reserve as large as the cap again; then it stops for them too.
    void essentialLinesPassTheCapWithinTheReserve()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("run.log");
        QByteArray expected;
        {
            RunLogSink log(path, 200);
            for (int i = 10; i < 30; ++i) // 18 bytes each: eleven fit in 200
                log.append(QStringLiteral("XFER file-%1.txt").arg(i));
            for (int i = 10; i < 21; ++i)
                expected += "XFER file-" + QByteArray::number(i) + ".txt\n";
            expected += "The log reached its limit of 200 bytes here: some later lines are left out.\n";
            QVERIFY(log.truncated());
            QVERIFY(!log.essentialLost());
            log.appendEssential(u"skipping non-regular file \"pipe\"");
            expected += "skipping non-regular file \"pipe\"\n";
            log.append(u"XFER later.txt");
            log.appendEssential(QString(120, u'e')); // passes 400 bytes
            log.appendEssential(u"Number of files: 3");
            QVERIFY(log.essentialLost());
            const RunLogSink::Result result = log.finish();
            QVERIFY(result.truncated && result.essentialLost);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
    }

    // A log already at the path is continued when it is the user's own regular file with one name: a
    // retried run writes every attempt into one log, and the cap counts what is there. Anything else is
    // left alone and a new owner-only log made in its place, at once even where a pipe waits.
    void continuesOnlyItsOwnLog_data()
    {
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("continued");
        QTest::newRow("an earlier attempt's log") << "log" << true;
        QTest::newRow("a symbolic link") << "link" << false;
        QTest::newRow("a second name of another file") << "hard link" << false;
        QTest::newRow("another user's file") << "foreign" << false;
        QTest::newRow("a pipe") << "pipe" << false;
    }
    void continuesOnlyItsOwnLog()
    {
        QFETCH(QString, found);
        QFETCH(bool, continued);
        QTemporaryDir folder;
        const QString path = folder.filePath("run.log");
        const QString other = folder.filePath("other");
        QFile earlier(found == "log" || found == "foreign" ? path : other);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("Attempt 1 of 2\n");
        earlier.close();
        if (found == "link")
            QVERIFY(QFile::link(other, path));
        if (found == "hard link")
            QCOMPARE(::link(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        if (found == "foreign")
            MV_GIVE_TO_OTHER_USER(path);
        if (found == "pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        {
            RunLogSink log(path, 30);
            QCOMPARE(log.written(), continued ? 15 : 0);
            log.append(u"Attempt 2 of 2");
            log.append(u"XFER a.txt"); // 11 bytes: within 30 only in a new log
            QCOMPARE(log.truncated(), continued);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QCOMPARE(text.startsWith("Attempt 1 of 2\nAttempt 2 of 2\n"), continued);
        QCOMPARE(text.startsWith("Attempt 2 of 2\nXFER a.txt\n"), !continued);
        struct stat status;
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
        QVERIFY(S_ISREG(status.st_mode));
        if (!continued) {
            QCOMPARE(status.st_mode & 0777, 0600u);
            QCOMPARE(status.st_uid, ::geteuid());
        }
        if (QFileInfo::exists(other)) {
            QFile untouched(other);
            QVERIFY(untouched.open(QIODevice::ReadOnly));
            QCOMPARE(untouched.readAll(), QByteArray("Attempt 1 of 2\n"));
        }
    }
};

QTEST_GUILESS_MAIN(tst_RunLogSink)
#include "tst_RunLogSink.moc"
