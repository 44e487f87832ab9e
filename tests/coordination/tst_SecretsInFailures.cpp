/*
 * Runs one backup per data row that fails with a password and a bearer token in its error text,
 * each row bringing that text in by a different road: an SSH banner, rsync's error output, a Drive
 * upload error body, or a refused token renewal. After the single recorded run, leaks() gathers
 * every text the program stored, sent or showed, and the test requires that none of them holds the
 * secret word. The stored error summary must also carry the mask "•••". The Drive and sign-in rows
 * call signIn before adding their job, since both need an account.
 */
#include "model/HistoryCsv.h"
#include "support/CoordinatorHarness.h"
#include "support/EnumCompare.h"
#include "support/FakeGoogleServer.h"
#include "support/FakeGoogleSuite.h"
#include "support/SshServer.h"
#include "support/TaskOutcome.h"
#include "ui/models/dashboard/ActivityPresentation.h"
#include "ui/models/dashboard/DestinationDetailPresentation.h"
#include "ui/models/shared/ActivityRowPresentation.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace mv;
using mv::test::FakeGoogleServer;
using mv::test::FakeGoogleSuite;

using Harness = mv::test::CoordinatorHarness;

namespace {

// Every secret below holds this word; it must be found nowhere.
const QString secretWord = QStringLiteral("hunter2");
// A shared host's notice or a proxy's echo: a password and a bearer credential in prose.
const QString secretProse
    = QStringLiteral("Notice from the host: password=hunter2pw and Authorization: Bearer ya29.hunter2x");

// Where the text showed the secret, or nothing.
std::optional<QString> leak(const QString& place, const QString& text)
{
    // A text without the word yields nothing, so the caller can collect every result and drop the
    // empty ones afterwards.
    if (!text.contains(secretWord))
        return std::nullopt;
    return place + QStringLiteral(": ") + text;
}

} // namespace

// A run that fails with a secret in its error text, by each road such a text comes by: what the program
// stores, sends and shows has the secret masked.
class tst_SecretsInFailures : public FakeGoogleSuite {
    Q_OBJECT

    void signIn(Harness& h)
    {
        // The client file follows Google's "installed" app layout, filled with the fake server's
        // client ID and secret so that importing it and connecting both succeed against that
        // server.
        const QJsonObject client { { "installed",
            QJsonObject { { "client_id", FakeGoogleServer::clientID },
                { "client_secret", FakeGoogleServer::clientSecret } } } };
        const QString path = h.files.write("client.json", QJsonDocument(client).toJson());
        // Any failure here is fatal rather than a test failure, because neither Drive row can go
        // on without an account.
        if (test::waitForOutcome(h.googleAuth.importClientFile(path)).error
            || test::waitForOutcome(h.googleAuth.connect()).error || !h.googleAuth.account())
            qFatal("cannot sign in to the fake Google server");
    }

    // Every file in the support folder (configuration, history, logs), the CSV export, the notices, the
    // issue, the entry, the system log and the texts the views make of the stored row and destination.
    static QStringList leaks(Harness& h, const RunKey& key)
    {
        std::vector<std::optional<QString>> found;
        // Hidden files and subfolders are walked too, so a secret written to a dot-file or a
        // nested log is still caught; each file is read as UTF-8 whatever its kind.
        QDirIterator files(h.support.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            found.push_back(leak(path, QString::fromUtf8(test::TempDir::read(path))));
        }
        const std::vector<BackupRunRecord> rows = h.rows();
        found.push_back(leak("CSV", HistoryCsv::format(rows)));
        for (const test::ReceivedNotice& notice : h.server.notices())
            found.push_back(leak("notice", notice.title + u'\n' + notice.body));
        if (const std::optional<CoordinatorIssue> issue = h.coordinator.issue())
            found.push_back(leak("issue",
                issue->title + u'\n' + issue->message + u'\n' + issue->recovery.value_or(QString())));
        found.push_back(leak("entry", h.message(key)));
        found.push_back(leak("system log", h.log.lines().join(u'\n')));
        for (const BackupRunRecord& row : rows) {
            found.push_back(leak("Activity", ActivityPresentation::errorSummary(row).value_or(QString())));
            found.push_back(leak("panel", ActivityRowPresentation::errorLine(row).value_or(QString())));
        }
        found.push_back(leak("Destinations",
            DestinationDetailPresentation::errorLine(h.destination(key), StatusKind::failed)
                .value_or(QString())));
        // Only the places that held the word remain, each prefixed with where it was found, so an
        // empty list means the secret showed nowhere.
        QStringList texts;
        for (const std::optional<QString>& text : found) {
            if (text)
                texts << *text;
        }
        return texts;
    }

private Q_SLOTS:
    void failureKeepsNoSecret_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("ssh refuses, its banner quoted by the check") << "ssh probe";
        QTest::newRow("rsync's error line") << "rsync";
        QTest::newRow("Drive's answer echoing the request") << "drive";
        QTest::newRow("sign-in refused when the token is renewed") << "sign-in";
    }
    void failureKeepsNoSecret()
    {
        QFETCH(QString, road);
        Harness h(m_server.baseUrl());
        MV_TRY_VERIFY(h.notifications.authorized());
        std::unique_ptr<test::SshServer> ssh;
        BackupJob job;
        if (road == "ssh probe") {
            ssh = std::make_unique<test::SshServer>(
                test::SshServer::Options { .trustHostKey = true, .banner = secretProse.toUtf8() + '\n' });
            job = h.addJob(
                "Docs", test::ssh("nobody-here", ssh->host(), ssh->port(), h.files.filePath("remote")));
            job.destinations[0].identityFile = ssh->identityFile();
        } else if (road == "rsync") {
            job = h.addJob("Docs", test::local("target"));
            h.rsync.setBehaviour(
                "target", "echo 'rsync: connection refused: " + secretProse + "' >&2; exit 10");
        } else {
            signIn(h);
            job = h.addJob("Docs", test::drive("Cloud"));
            if (road == "drive") {
                m_server.addFaults({ QJsonObject { { "method", "POST" }, { "path", "/upload/drive/v3/files" },
                    { "status", 400 },
                    { "body",
                        QString("{\"error\":{\"code\":400,\"message\":\"Bad request. Received "
                                "Authorization: Bearer ya29.hunter2x password=hunter2pw\"}}") } } });
            } else {
                // Expiring the tokens forces a renewal at /token, where the fault answers
                // invalid_grant with the secret in its description.
                m_server.expireAccessTokens();
                m_server.addFaults(
                    { QJsonObject { { "method", "POST" }, { "path", "/token" }, { "status", 400 },
                        { "body",
                            QString("{\"error\":\"invalid_grant\",\"error_description\":\"" + secretProse
                                + "\"}") } } });
            }
        }
        // A retry limit of zero keeps the run to one attempt, so exactly one row is recorded and
        // the wait for one recorded run holds.
        job.destinations[0].retryLimit = 0;
        h.store.replaceJob(job);
        const RunKey key = h.enqueue(job);
        MV_TRY_COMPARE(h.recorded, 1);

        QCOMPARE(h.rows().front().result, RunResult::failed);
        QVERIFY2(h.rows().front().errorSummary->contains(QStringLiteral("•••")),
            qPrintable(*h.rows().front().errorSummary));
        // The notice may come later than the row, so the test waits for one before scanning;
        // scanning earlier would miss the notice's text.
        MV_TRY_VERIFY(!h.server.notices().isEmpty());
        const QStringList found = leaks(h, key);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(tst_SecretsInFailures)
#include "tst_SecretsInFailures.moc"
