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
};

QTEST_GUILESS_MAIN(tst_RunLogSink)
#include "tst_RunLogSink.moc"
