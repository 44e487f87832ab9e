#include "engine/RunLogSink.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(tst_RunLogSink)
#include "tst_RunLogSink.moc"
