#include "model/Redactor.h"

#include <QtTest>

class tst_Redactor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts fix the rules for unquoted keys: the key keeps its case, the separator
    // and any blanks around it become a single '=', and the value ends at the first blank, so
    // "open sesame" keeps "sesame".
    void redact_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");

        // "token:  abc123" becomes "token=•••": the colon and both blanks collapse into one '='.
        QTest::newRow("colon and blanks") << "auth token:  abc123 accepted"
                                          << "auth token=••• accepted";
        QTest::newRow("capitals kept") << "PASSWORD=hunter2"
                                       << "PASSWORD=•••";
        QTest::newRow("blanks around equals") << "Passphrase = open sesame"
                                              << "Passphrase=••• sesame";
        QTest::newRow("value stops at a blank") << "secret=abc def"
                                                << "secret=••• def";
        // A keyword counts inside a longer word, and the value runs to the next blank, so "&x=1"
        // is hidden together with "xyz".
        QTest::newRow("keyword inside a word") << "oauth_token=xyz&x=1"
                                               << "oauth_token=•••";
        QTest::newRow("several in one line") << "password=a token=b"
                                             << "password=••• token=•••";
        // Unlike the key rows above, this keyword is lowercased and its run of blanks becomes one;
        // the helper path is hidden while the prompt word after it stays.
        QTest::newRow("askpass argument") << "SSH-ASKPASS   /tmp/askpass-helper prompt"
                                          << "ssh-askpass ••• prompt";
        QTest::newRow("no keyword") << "sent 1,234 bytes  received 56 bytes"
                                    << "sent 1,234 bytes  received 56 bytes";

        // Quoted JSON keys keep their quotes, colon and blank, and only the text inside the
        // value's quotes is replaced, even when it holds a blank or an escaped quote; an
        // unterminated quote is closed in the output.
        QTest::newRow("json quoted value") << "{\"access_token\": \"ya29.a0 Af\", \"expires_in\": 3599}"
                                           << "{\"access_token\": \"•••\", \"expires_in\": 3599}";
        QTest::newRow("json escaped quote") << "\"refresh_token\":\"1//0g\\\"x\" next"
                                            << "\"refresh_token\":\"•••\" next";
        QTest::newRow("json unterminated") << "\"client_secret\": \"GOCSPX-abc"
                                           << "\"client_secret\": \"•••\"";
        QTest::newRow("single-quoted key") << "{'password': 'p w'}"
                                           << "{'password': '•••'}";
        // An unquoted JSON value ends at the comma, which is kept.
        QTest::newRow("json unquoted value") << "{\"token\": 123456, \"a\": 1}"
                                             << "{\"token\": •••, \"a\": 1}";
        // After Bearer, in any case, only the token is hidden; the header name and the scheme word
        // stay.
        QTest::newRow("bearer header") << "Authorization: Bearer ya29.a0AfH6 sent"
                                       << "Authorization: Bearer ••• sent";
        QTest::newRow("bearer in json") << "\"Authorization\": \"bearer ya29.x\""
                                        << "\"Authorization\": \"bearer •••\"";
        // The keyword rule takes "Bearer" as its value, and the Bearer rule then hides "abc", so
        // the output has two bullet runs.
        QTest::newRow("bearer after keyword") << "token: Bearer abc"
                                              << "token=••• •••";

        QTest::newRow("ssh banner line")
            << "NOTICE: shared hosting, web panel password: Summer2024 (change it)"
            << "NOTICE: shared hosting, web panel password=••• (change it)";
        QTest::newRow("authorization header in prose")
            << "Bad request. Received Authorization: Bearer ya29.a0AfB_x and password=pw1 from 10.0.0.2"
            << "Bad request. Received Authorization: Bearer ••• and password=••• from 10.0.0.2";
        QTest::newRow("json access token in an API error")
            << R"({"error": {"code": 400, "message": "Invalid request", "access_token": "ya29.a0Af"}})"
            << R"({"error": {"code": 400, "message": "Invalid request", "access_token": "•••"}})";
        // A keyword with no separator or value after it leaves the line unchanged.
        QTest::newRow("keyword ends the line") << "sent a token"
                                               << "sent a token";
        // Non-ASCII letters before the keyword must not shift where the value is found; the key
        // also keeps its mixed case.
        QTest::newRow("keyword after other text") << "Ünïcode naïve PassWord=x y"
                                                  << "Ünïcode naïve PassWord=••• y";
    }

    void redact()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(mv::Redactor::redact(line), expected);
        // A log writes a line that names no keyword as it is, without asking redact().
        if (line != expected)
            QVERIFY(mv::Redactor::namesKeyword(line));
    }

    // Whatever the line, the value after a secret keyword or after "Bearer" is gone, also when one rule
    // would take a keyword for the secret.
    void noSecretSurvives_data()
    {
        QTest::addColumn<QString>("line");
        // A Bearer word used as an unquoted JSON value must not let the value after it through.
        QTest::newRow("quoted key with a Bearer value") << R"({"token": Bearer hunter2})";
        QTest::newRow("Bearer twice") << "Authorization: Bearer Bearer hunter2";
        QTest::newRow("Bearer inside a word") << "tBearer hunter2";
        QTest::newRow("carriage return after equals") << "password=\rhunter2";
        QTest::newRow("value is another keyword") << "password: token: hunter2";
        QTest::newRow("keywords joined") << "secretoken=hunter2";
        QTest::newRow("quoted key with a keyword value")
            << R"({"secret": "password=x", "token": secret=hunter2})";
        // A lone surrogate is not valid UTF-16; expressions find nothing in such a line.
        QTest::newRow("lone surrogate before")
            << QString(QChar(0xD800)) + QStringLiteral(" password=hunter2");
        QTest::newRow("lone surrogate after") << QStringLiteral("Bearer hunter2 ") + QChar(0xDC00);
        // Letters that fold to a keyword's count as they do for a case-insensitive search.
        QTest::newRow("keyword with a folding letter") << QStringLiteral("ſecret=hunter2");
    }
    // Only the planted value's absence is checked, so any output that hides it passes, whatever
    // else is rewritten.
    void noSecretSurvives()
    {
        QFETCH(QString, line);
        const QString redacted = mv::Redactor::redact(line);
        QVERIFY2(!redacted.contains(QStringLiteral("hunter2")), qPrintable(redacted));
    }
};

QTEST_GUILESS_MAIN(tst_Redactor)
#include "tst_Redactor.moc"
