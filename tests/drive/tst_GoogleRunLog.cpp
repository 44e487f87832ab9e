/*
 * Tests GoogleRunLog, the per-run log file: its byte cap, the redaction and escaping of each line,
 * where and with what mode the file is made, and what happens when it cannot be made. Each test
 * works in a TempSupportDir so the log lands in a temporary logs folder. Lines go in through
 * append, and the file is read back after finish returns its path. The cap test first pads the log
 * with fill to a chosen distance from GoogleRunLog::limit.
 */
#include "drive/GoogleRunLog.h"
#include "model/AppPaths.h"
#include "support/FileMode.h"
#include "support/TempDir.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

using namespace mv;

namespace {

// Appends lines of filler until exactly `bytes` bytes (line feeds included) were accepted.
void fill(GoogleRunLog& log, qint64 bytes)
{
    // A 99-character line is 100 bytes with its line feed.
    const QString hundred(99, u'x');
    // Whole 100-byte lines go in while at least 200 bytes remain, then a 50-byte line if more than
    // 100 remain, and the last line takes the rest. Example: 370 bytes gives 100, 100, 50, then
    // 119 y's and a line feed, 120 bytes. bytes must be at least 1 for the last line's length to
    // be non-negative.
    for (; bytes >= 200; bytes -= 100)
        log.append(hundred);
    if (bytes > 100) {
        log.append(QString(49, u'x'));
        bytes -= 50;
    }
    log.append(QString(int(bytes - 1), u'y'));
}

} // namespace

class tst_GoogleRunLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cap_data()
    {
        QTest::addColumn<qint64>("before");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("kept"); // the lines that reach the file, as written
        // Nine characters and a line feed reach the cap exactly; the empty line would still add
        // one byte.
        QTest::newRow("a line that fills the cap exactly, then not even an empty one")
            << GoogleRunLog::limit - 10 << QStringList { "123456789", "" } << QStringList { "123456789" };
        // A log with a gap would read as if nothing happened in between: the log stops at the cap.
        QTest::newRow("a line too long, then a shorter one that would fit")
            << GoogleRunLog::limit - 5 << QStringList { "123456789", "abc" } << QStringList();
        QTest::newRow("UTF-8 bytes are counted, not characters") // 4 characters, 9 bytes with the line feed
            << GoogleRunLog::limit - 9 << QStringList { "éééé", "z" } << QStringList { "éééé" };
        QTest::newRow("redacted bytes are counted") // "token=•••" and a line feed: 16 bytes
            << GoogleRunLog::limit - 16 << QStringList { "token=abc" } << QStringList { "token=•••" };
        // The cap is checked on the redacted line: its 16 bytes do not fit in 15, though the
        // original's 10 would.
        QTest::newRow("a redacted line too long is dropped though the original would fit")
            << GoogleRunLog::limit - 15 << QStringList { "token=abc" } << QStringList();
    }

    void cap()
    {
        QFETCH(qint64, before);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, kept);
        test::TempSupportDir support;
        GoogleRunLog log;
        fill(log, before);
        // written() counts the bytes accepted so far, here exactly the filler.
        QCOMPARE(log.written(), before);
        for (const QString& line : lines)
            log.append(line);
        const QString path = log.finish();

        const QByteArray content = test::TempDir::read(path);
        QByteArray tail;
        for (const QString& line : kept)
            tail += line.toUtf8() + '\n';
        // The file holds the filler and the kept lines and nothing more, so no marker is written
        // when lines are dropped.
        QCOMPARE(content.size(), before + tail.size());
        QCOMPARE(log.written(), content.size());
        QVERIFY(content.last(tail.size() + 1).startsWith('\n')); // the filler's last line came just before
        QCOMPARE(content.last(tail.size()), tail);
        QVERIFY(content.size() <= GoogleRunLog::limit);
        // truncated() reports whether any line was dropped.
        QCOMPARE(log.truncated(), kept.size() < lines.size());
    }

    void linesAreRedacted_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("written");
        // The value after token=, Bearer or upload_id=, also in percent-encoded form, becomes •••,
        // and the rest of the line stays; in the URL the value ends at the next '&'.
        QTest::newRow("token") << "ERROR refresh failed: token=abc"
                               << "ERROR refresh failed: token=•••";
        QTest::newRow("bearer") << "ERROR Authorization: Bearer ya29.xyz"
                                << "ERROR Authorization: Bearer •••";
        QTest::newRow("upload session URL")
            << "ERROR https://www.googleapis.com/upload/drive/v3/files?uploadType=resumable&upload_id=ADPyc-"
               "9xQ_z&x=1 answered 500"
            << "ERROR "
               "https://www.googleapis.com/upload/drive/v3/files?uploadType=resumable&upload_id=•••&x=1 "
               "answered 500";
        QTest::newRow("session identifier encoded") << "ERROR upload%3Fupload_id%3DADPyc9 gone"
                                                    << "ERROR upload%3Fupload_id%3D••• gone";
        QTest::newRow("nothing secret") << "UPLOAD a/b.txt (3 KB)"
                                        << "UPLOAD a/b.txt (3 KB)";
        // A name cannot make a line of its own, nor a false failure.
        QTest::newRow("line feed in a name") << "UPLOAD new\nline.txt (113 bytes)"
                                             << "UPLOAD new\\#012line.txt (113 bytes)";
        QTest::newRow("forged error") << "SKIP a\r\nERROR disk full"
                                      << "SKIP a\\#015\\#012ERROR disk full";
        // Control and separator characters are written as a backslash, '#' and the octal value of
        // each UTF-8 byte. Example: U+0085 is the two bytes C2 85, giving \#302\#205, and U+2028
        // takes three.
        QTest::newRow("tab, escape, next line, line separator") << QString(
            "SKIP \t\x1b\u0085\u2028.txt") << "SKIP \\#011\\#033\\#302\\#205\\#342\\#200\\#250.txt";
        // A backslash already followed by '#' becomes \#134, octal for the backslash itself, so a
        // name cannot forge an escape; other backslashes and é stay as they are.
        QTest::newRow("a backslash starting an escape is escaped itself") << "SKIP a\\#012b \\n é"
                                                                          << "SKIP a\\#134#012b \\n é";
    }

    void linesAreRedacted()
    {
        QFETCH(QString, line);
        QFETCH(QString, written);
        test::TempSupportDir support;
        GoogleRunLog log;
        log.append(line);
        QCOMPARE(QString::fromUtf8(test::TempDir::read(log.finish())), written + u'\n');
    }

    void eachRunGetsItsOwnPrivateFile()
    {
        test::TempSupportDir support;
        GoogleRunLog first;
        GoogleRunLog second;
        // Two logs made side by side get different names in the logs folder, each with mode 0600.
        // A log with no lines still leaves an empty file, and an append after finish does not
        // reach the file.
        first.append("INDEX reading the Drive folder tree");
        first.append("SKIP a.txt");
        const QString firstPath = first.finish();
        const QString secondPath = second.finish();
        first.append("after the end");

        QVERIFY(firstPath != secondPath);
        static const QRegularExpression name(
            QStringLiteral("^google-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.log$"));
        for (const QString& path : { firstPath, secondPath }) {
            QCOMPARE(QFileInfo(path).absolutePath(), AppPaths::logsDirectory());
            QVERIFY2(name.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
            QCOMPARE(test::permissionBits(path), 0600);
        }
        QCOMPARE(
            test::TempDir::read(firstPath), QByteArray("INDEX reading the Drive folder tree\nSKIP a.txt\n"));
        QCOMPARE(test::TempDir::read(secondPath), QByteArray());
    }

    void aLogThatCannotBeMadeDropsItsLines()
    {
        test::TempSupportDir support;
        // A plain file at Logs in the support folder keeps the log from being made; finish still
        // returns the path the file would have had, and nothing counts as written.
        support.write("Logs", "a file where the folder should be");
        GoogleRunLog log;
        log.append("UPLOAD a.txt");
        const QString path = log.finish();
        QCOMPARE(QFileInfo(path).absolutePath(), AppPaths::logsDirectory());
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(log.written(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_GoogleRunLog)
#include "tst_GoogleRunLog.moc"
