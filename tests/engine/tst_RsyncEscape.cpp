/*
 * Tests the reading of rsync's escapes, where a backslash, a hash and three octal digits stand for
 * one byte, and the writing of log lines that must read back unchanged. The decoded rows go
 * through RsyncEscape::decoded alone. The round-trip rows send a line through
 * RsyncEscape::encoded, read the bytes as UTF-8 and then decode them again.
 */
#include "engine/rsync/RsyncEscape.h"

#include <QtTest>

using namespace mv;

class tst_RsyncEscape : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Complete escapes become their bytes, read as UTF-8; each byte that is no UTF-8 shows as U+FFFD without
    // taking their neighbours along; anything that only starts like an escape is left as written.
    void decoded_data()
    {
        // Each row pairs the text as rsync printed it with the exact string decoded() must return.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("plain") << "photos/a.jpg"
                               << "photos/a.jpg";
        // The three escapes are the three bytes of one UTF-8 sequence, so they decode together
        // into a single character, not three.
        QTest::newRow("em dash") << R"(Notes \#342\#200\#224 2024.txt)"
                                 << "Notes \u2014 2024.txt";
        QTest::newRow("within a log line") << R"(XFER caf\#303\#251.txt)"
                                           << "XFER café.txt";
        QTest::newRow("control byte") << R"(nl\#012x)"
                                      << "nl\nx";
        // Octal 134 is 92, a backslash. The "#123" after it stays literal, so a decoded backslash
        // must not start a new escape.
        QTest::newRow("escaped backslash") << R"(d\#134#123)"
                                           << R"(d\#123)";
        QTest::newRow("lone byte outside UTF-8") << R"(caf\#351 ok)"
                                                 << "caf\ufffd ok";
        // The two lead bytes of a three-byte sequence have no third byte. Each turns into its own
        // U+FFFD, and the "b" after them survives.
        QTest::newRow("sequence cut short") << R"(a\#342\#200b)"
                                            << "a\ufffd\ufffdb";
        QTest::newRow("backslash without hash") << R"(C:\dir\#)"
                                                << R"(C:\dir\#)";
        QTest::newRow("hash without digits") << R"(a\#b)"
                                             << R"(a\#b)";
        // 8 and 9 are not octal digits, so the whole escape is kept as written.
        QTest::newRow("not octal") << R"(f\#189)"
                                   << R"(f\#189)";
        // Octal 400 is 256, one more than a byte holds, so the escape stays as text.
        QTest::newRow("above a byte") << R"(g\#400)"
                                      << R"(g\#400)";
        QTest::newRow("truncated inside") << R"(e\#12 x)"
                                          << R"(e\#12 x)";
        QTest::newRow("truncated at the end") << R"(end\#30)"
                                              << R"(end\#30)";
        // A complete pair still decodes when a cut-off escape follows it.
        QTest::newRow("truncated after a good one") << R"(\#303\#251\#3)"
                                                    << R"(é\#3)";
    }

    void decoded()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(RsyncEscape::decoded(text), decoded);
    }

    // What our own logs write reads back as the line it was.
    void encodedReadsBack_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("newline") << "UPLOAD new\nline.txt";
        QTest::newRow("separators") << "SKIP \t\x1b\u0085\u2028.txt";
        // The line holds a literal escape, so encoded() must protect the backslash, or the line
        // would read back with a newline.
        QTest::newRow("backslash starting an escape") << R"(a\#012b \n é)";
        QTest::newRow("trailing backslash") << "back\\";
    }

    void encodedReadsBack()
    {
        QFETCH(QString, line);
        const QByteArray bytes = RsyncEscape::encoded(line);
        // Each entry must stay on one log line, so no raw newline may survive encoding.
        QVERIFY(!bytes.contains('\n'));
        QCOMPARE(RsyncEscape::decoded(QString::fromUtf8(bytes)), line);
    }
};

QTEST_GUILESS_MAIN(tst_RsyncEscape)
#include "tst_RsyncEscape.moc"
