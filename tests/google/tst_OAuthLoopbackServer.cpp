/*
 * Tests for a loopback HTTP server that waits for a sign-in redirect. Each test starts an
 * `OAuthLoopbackServer` and gets its port from `start()`. A `std::thread` then plays the browser
 * or another local program, using raw POSIX sockets. Meanwhile the test thread awaits
 * `waitForCallback(state, deadline)` through `await`, which turns a `GoogleAuthError` into its
 * description. The tests check which request ends the wait, which page each request is answered
 * with, and that the port refuses connections once the wait is over. They also check the deadline,
 * a `stop()` from another thread, and that every new descriptor carries close-on-exec.
 */
#include "support/IntegrationTimeout.h"
#include "support/TaskOutcome.h"

#include "google/GoogleAuthError.h"
#include "google/OAuthLoopbackServer.h"

#include <QDir>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <qcoro/qcorotask.h>

using namespace mv;
using namespace std::chrono_literals;
using Callback = OAuthLoopbackServer::Callback;

namespace {

// A client socket connected to the listener, or -1.
int connectTo(quint16 port)
{
    // `SOCK_CLOEXEC` keeps the test's own client sockets from failing the close-on-exec check in
    // `noSocketIsInheritedByAChild`, which inspects every new descriptor, clients included.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    // A refused connection gives -1. Several tests use this as proof that the server has closed
    // its port.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const QByteArray& bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        // `MSG_NOSIGNAL` turns a write to a connection the server already closed into an error
        // return instead of `SIGPIPE`, which would end the test process. Partial sends continue
        // from `sent`; on an error the rest is dropped and the test judges by what comes back.
        const ssize_t wrote = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (wrote <= 0)
            return;
        sent += wrote;
    }
}

QByteArray readToEnd(int fd)
{
    QByteArray received;
    char buffer[4096];
    // Loops until `recv` returns 0 or fails, so this blocks until the server closes the
    // connection. Because of that it also serves as the check that an unfinished connection was
    // closed.
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        received.append(buffer, got);
    return received;
}

struct Outcome {
    std::optional<Callback> callback;
    QString error; // the description, when the wait failed
};

// `waitForOutcome` runs the task to its end and keeps any exception. Only a `GoogleAuthError` is
// turned into text here; any other exception leaves `await` and fails the test.
Outcome await(QCoro::Task<Callback> waiting)
{
    const test::TaskOutcome<Callback> outcome = test::waitForOutcome(std::move(waiting));
    try {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
    } catch (const GoogleAuthError& error) {
        return { std::nullopt, error.description() };
    }
    return { outcome.value, {} };
}

// Builds the expected text through the same error factory, so comparisons do not depend on the
// wording being repeated in the test.
QString denied(const QString& text)
{
    return GoogleAuthError::browserDenied(text).description();
}

// Takes everything after the first blank line. If a response has no `"\r\n\r\n"`, `indexOf` gives
// -1 and the body starts at offset 3.
QByteArray bodyOf(const QByteArray& response)
{
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

// Each entry in `/proc/self/fd` is named by its descriptor number, so `toInt()` yields the
// descriptor.
QSet<int> openDescriptors()
{
    QSet<int> fds;
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System))
        fds.insert(name.toInt());
    return fds;
}

} // namespace

// The client side runs on a separate thread because its calls block in `recv`, while the server is
// driven by the test thread as it waits in `await`.
class tst_OAuthLoopbackServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every request is answered. The redirect, the first request that carries the sign-in's state, ends
    // the wait with its code or its error; any other is answered with a page of its own and the wait goes
    // on, so that the redirect sent after it still arrives.
    void redirects_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("code"); // empty: no code comes of it
        QTest::addColumn<QString>("error"); // empty with no code: it is not the redirect

        // An empty string in both the code and error columns marks a row that is not the redirect.
        const QString stray;
        QTest::newRow("code and state") << QByteArray("/?state=abc&code=xyz") << "xyz" << QString();
        QTest::newRow("any order") << QByteArray("/?code=xyz&scope=email&state=abc") << "xyz" << QString();
        // Percent-escapes are decoded: `%2F` becomes `/` and `%2B` becomes `+`.
        QTest::newRow("encoded plus and slash")
            << QByteArray("/?state=abc&code=4%2F0A%2Bx%2Fy") << "4/0A+x/y" << QString();
        // A literal `+` is kept as it is rather than being read as a space.
        QTest::newRow("a plain plus stays") << QByteArray("/?code=a+b&state=abc") << "a+b" << QString();
        // For a repeated name only its first value counts, so the state is `abc` even though
        // `state=t` follows.
        QTest::newRow("first of each name")
            << QByteArray("/?code=one&code=two&state=abc&state=t") << "one" << QString();
        // An `error` with no value does not count as an error, so the code is still taken.
        QTest::newRow("error without value beside a code")
            << QByteArray("/?error&code=xyz&state=abc") << "xyz" << QString();
        QTest::newRow("error") << QByteArray("/?error=access_denied&state=abc") << QString()
                               << denied("access_denied");
        // An `error` wins over a code that arrives beside it.
        QTest::newRow("error beside a code")
            << QByteArray("/?error=access_denied&code=xyz&state=abc") << QString() << denied("access_denied");
        QTest::newRow("no code") << QByteArray("/?state=abc") << QString()
                                 << denied("Google did not return a code.");
        // Names are matched case-sensitively, so `Code` leaves this redirect without a code.
        QTest::newRow("code names are exact")
            << QByteArray("/?Code=xyz&state=abc") << QString() << denied("Google did not return a code.");

        // Without a matching first state the request is stray, even when it carries a code or an
        // error.
        QTest::newRow("no state") << QByteArray("/?code=xyz") << QString() << stray;
        QTest::newRow("another state") << QByteArray("/?state=abd&code=xyz") << QString() << stray;
        QTest::newRow("the state in another case")
            << QByteArray("/?state=ABC&code=xyz") << QString() << stray;
        QTest::newRow("the state only after another")
            << QByteArray("/?state=t&state=abc&code=xyz") << QString() << stray;
        QTest::newRow("an error with another state")
            << QByteArray("/?error=access_denied&state=abd") << QString() << stray;
        QTest::newRow("the page's icon") << QByteArray("/favicon.ico") << QString() << stray;
        QTest::newRow("the root") << QByteArray("/") << QString() << stray;
        // A target whose escapes cannot be decoded is treated as stray, not as a redirect.
        QTest::newRow("unreadable target") << QByteArray("/?code=%zz&state=abc") << QString() << stray;
    }

    void redirects()
    {
        QFETCH(QByteArray, target);
        QFETCH(QString, code);
        QFETCH(QString, error);
        // A row is the redirect when it expects either a code or an error; for stray rows the
        // browser sends a real redirect afterwards.
        const bool isRedirect = !code.isEmpty() || !error.isEmpty();

        OAuthLoopbackServer server;
        const quint16 port = server.start();
        QVERIFY(port > 0);
        QByteArray response;
        QByteArray redirectResponse;
        std::thread browser([&] {
            const auto request = [port](const QByteArray& path) {
                const int fd = connectTo(port);
                sendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n");
                QByteArray answer = readToEnd(fd);
                ::close(fd);
                return answer;
            };
            response = request(target);
            // Sent only once the first request was answered, so it cannot overtake it.
            if (!isRedirect)
                redirectResponse = request("/?state=abc&code=the-code");
        });
        // A 30-second deadline that the passing rows never reach: the wait ends on the redirect.
        const Outcome outcome = await(server.waitForCallback(QStringLiteral("abc"), 30s));
        // Joined only after the wait, since the browser thread returns only when the server has
        // closed every connection it opened.
        browser.join();

        QVERIFY(response.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"));
        QVERIFY(response.contains("\r\nConnection: close\r\n\r\n"));
        if (!code.isEmpty()) {
            QVERIFY2(outcome.callback, qPrintable(outcome.error));
            // The callback carries the decoded code and the state it matched.
            QCOMPARE(*outcome.callback, (Callback { code, "abc" }));
            QCOMPARE(bodyOf(response), OAuthLoopbackServer::connectedPage());
        } else if (!error.isEmpty()) {
            QCOMPARE(outcome.error, error);
            // Only a redirect with a code is told that Marrowvale is connected.
            QCOMPARE(bodyOf(response), OAuthLoopbackServer::incompletePage());
        } else {
            QCOMPARE(bodyOf(response), OAuthLoopbackServer::notTheRedirectPage());
            QVERIFY2(outcome.callback, qPrintable(outcome.error));
            QCOMPARE(*outcome.callback, (Callback { "the-code", "abc" }));
            // In stray rows the wait ends with the second request, which is answered with the
            // connected page.
            QCOMPARE(bodyOf(redirectResponse), OAuthLoopbackServer::connectedPage());
        }
        // The redirect is served once: the port is closed after its answer, so no second code is taken.
        QCOMPARE(connectTo(port), -1);
    }

    // A local program that connects first and holds its connection, or sends requests one after the other,
    // neither ends the wait nor keeps the redirect out.
    void otherClientsCannotEndTheSignIn()
    {
        OAuthLoopbackServer server;
        const quint16 port = server.start();
        QList<QByteArray> strayAnswers;
        QByteArray response;
        int holding = -1;
        std::thread clients([&] {
            // Sends a request line with no line ending and keeps the connection open, so the
            // server holds an unfinished request.
            holding = connectTo(port);
            sendAll(holding, "GET /?state=abc");
            // A wrong path, a `POST` with a wrong state and text that is not HTTP: each must be
            // answered with the stray page without ending the wait.
            for (const QByteArray& request : { QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n"),
                     QByteArray("POST /?state=abd&code=planted HTTP/1.1\r\nContent-Length: 0\r\n\r\n"),
                     QByteArray("garbage\r\n\r\n") }) {
                const int fd = connectTo(port);
                sendAll(fd, request);
                strayAnswers << readToEnd(fd);
                ::close(fd);
            }
            const int fd = connectTo(port);
            sendAll(fd, "GET /?state=abc&code=the-code HTTP/1.1\r\n\r\n");
            response = readToEnd(fd);
            ::close(fd);
        });
        const Outcome outcome = await(server.waitForCallback(QStringLiteral("abc"), 30s));
        clients.join();
        QVERIFY2(outcome.callback, qPrintable(outcome.error));
        QCOMPARE(outcome.callback->code, QString("the-code"));
        QCOMPARE(bodyOf(response), OAuthLoopbackServer::connectedPage());
        // All three stray requests got an answer; the unfinished one got none.
        QCOMPARE(strayAnswers.size(), 3);
        for (const QByteArray& answer : strayAnswers)
            QCOMPARE(bodyOf(answer), OAuthLoopbackServer::notTheRedirectPage());
        // The connection that never finished its request was closed with the wait.
        QCOMPARE(readToEnd(holding), QByteArray());
        ::close(holding);
        // After the wait, even the held client's port is closed to new connections.
        QCOMPARE(connectTo(port), -1);
    }

    void theConnectedAnswerIs269Bytes()
    {
        const QByteArray page = OAuthLoopbackServer::connectedPage();
        // The exact length is checked again on the wire through `Content-Length` below.
        QCOMPARE(page.size(), 269);
        QVERIFY(page.startsWith(
            "<!doctype html><html><head><meta charset=\"utf-8\"><title>Marrowvale</title></head>\n"));
        QVERIFY(page.contains(
            "\n<h2>Marrowvale is connected</h2><p>You can close this tab and return to the app.</p>\n"));
        QVERIFY(page.endsWith("</body></html>"));
        QVERIFY(OAuthLoopbackServer::incompletePage().contains("did not complete"));
        QVERIFY(OAuthLoopbackServer::notTheRedirectPage().contains("waiting for Google"));

        OAuthLoopbackServer server;
        const quint16 port = server.start();
        QByteArray response;
        std::thread browser([&] {
            const int fd = connectTo(port);
            // `code` before `state` in the query: order does not matter.
            sendAll(fd, "GET /?code=c&state=s HTTP/1.1\r\n\r\n");
            response = readToEnd(fd);
            ::close(fd);
        });
        QVERIFY(await(server.waitForCallback(QStringLiteral("s"), 30s)).callback);
        browser.join();
        // The header must announce exactly the page's 269 bytes, matching the body received.
        QVERIFY(response.contains("\r\nContent-Length: 269\r\n"));
        QCOMPARE(bodyOf(response).size(), 269);
    }

    void aHeaderBlockThatNeverEndsIsCutAndStillServed()
    {
        OAuthLoopbackServer server;
        const quint16 port = server.start();
        QByteArray response;
        std::thread browser([&] {
            const int fd = connectTo(port);
            // A 20 KiB header that never ends and is never closed by the client. The code still
            // comes through, so the request line is read from the part the server keeps.
            sendAll(fd, "GET /?code=c&state=s HTTP/1.1\r\nX-Long: " + QByteArray(20 * 1024, 'a'));
            response = readToEnd(fd);
            ::close(fd);
        });
        const Outcome outcome = await(server.waitForCallback(QStringLiteral("s"), 30s));
        browser.join();
        QVERIFY2(outcome.callback, qPrintable(outcome.error));
        QCOMPARE(outcome.callback->code, QString("c"));
        QVERIFY(response.startsWith("HTTP/1.1 200 OK"));
    }

    void noRequestEndsTheWaitAtItsDeadline_data()
    {
        QTest::addColumn<QString>("client");
        QTest::newRow("nobody connects") << "none";
        QTest::newRow("a silent client") << "silent";
        // One deadline for the whole wait: a byte now and then must not extend it.
        QTest::newRow("a one-byte drip") << "drip";
    }

    void noRequestEndsTheWaitAtItsDeadline()
    {
        QFETCH(QString, client);
        OAuthLoopbackServer server;
        const quint16 port = server.start();
        std::atomic<bool> done = false;
        std::thread browser([&] {
            if (client == "none")
                return;
            const int fd = connectTo(port);
            // Drip sends one byte every 10 ms for up to about 30 seconds. That is far beyond the
            // 1-second deadline, so only a deadline that is not renewed by each byte lets the wait
            // end.
            for (int i = 0; client == "drip" && !done && i < 3000; ++i) {
                sendAll(fd, "G");
                std::this_thread::sleep_for(10ms);
            }
            // Keeps the connection open until the wait is over, so the server, not the client,
            // ends it.
            done.wait(false);
            ::close(fd);
        });
        const Outcome outcome = await(server.waitForCallback(QStringLiteral("s"), 1s));
        // `done` plus `notify_all` wakes the thread from `done.wait(false)` and stops the drip
        // loop.
        done = true;
        done.notify_all();
        browser.join();
        // A deadline with no request gives the same denial as a window closed by the user.
        QCOMPARE(outcome.error, denied("The sign-in window was closed before Google replied."));
        QCOMPARE(connectTo(port), -1);
    }

    // A browser may open connections it never uses (or closes at once) before it sends the redirect.
    void preconnectionsDoNotEndTheWait()
    {
        OAuthLoopbackServer server;
        const quint16 port = server.start();
        QByteArray response;
        int idle = -1;
        std::thread browser([&] {
            // An idle connection kept open, then one opened and closed at once, both before the
            // real redirect.
            idle = connectTo(port);
            ::close(connectTo(port));
            const int fd = connectTo(port);
            sendAll(fd, "GET /?state=s&code=the-code HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            response = readToEnd(fd);
            ::close(fd);
        });
        const Outcome outcome = await(server.waitForCallback(QStringLiteral("s"), 30s));
        browser.join();
        QVERIFY2(outcome.callback, qPrintable(outcome.error));
        QCOMPARE(outcome.callback->code, QString("the-code"));
        QCOMPARE(bodyOf(response), OAuthLoopbackServer::connectedPage());
        // The idle connection was closed with the rest.
        QCOMPARE(readToEnd(idle), QByteArray());
        ::close(idle);
    }

    void stopFromAnotherThreadEndsTheWaitAtOnce()
    {
        OAuthLoopbackServer server;
        const quint16 port = server.start();
        // The wait is started before `stop()` and given a 300-second deadline, so only `stop()`
        // can end it in time.
        QCoro::Task<Callback> waiting = server.waitForCallback(QStringLiteral("s"), 300s);
        std::thread owner([&] { server.stop(); });
        const Outcome outcome = await(std::move(waiting));
        owner.join();
        // Stopping gives the same denial as a closed window.
        QCOMPARE(outcome.error, denied("The sign-in window was closed before Google replied."));
        QCOMPARE(connectTo(port), -1);
        // `stop()` is called again on the stopped server; the test only needs this call to return.
        server.stop();
    }

    void noSocketIsInheritedByAChild()
    {
        const QSet<int> before = openDescriptors();
        OAuthLoopbackServer server;
        const quint16 port = server.start();
        // Waiting is started so that the listener, its wake-up descriptor and an accepted
        // connection all exist to be checked.
        QCoro::Task<Callback> waiting = server.waitForCallback(QStringLiteral("s"), 60s);
        const int silent = connectTo(port);
        // The listening socket, its wake-up descriptor, our client and the accepted connection.
        MV_TRY_VERIFY((openDescriptors() - before).size() >= 4);
        for (const int fd : openDescriptors() - before) {
            // `fcntl` may fail for a descriptor that closed after the listing, such as the one the
            // directory listing itself used; such entries are skipped.
            const int flags = ::fcntl(fd, F_GETFD);
            QVERIFY2(flags < 0 || (flags & FD_CLOEXEC), qPrintable(QString("descriptor %1").arg(fd)));
        }
        server.stop();
        // After `stop()` the wait must end with an error.
        QVERIFY(!await(std::move(waiting)).error.isEmpty());
        ::close(silent);
    }
};

// Runs the tests under a `QCoreApplication`, without a GUI.
QTEST_GUILESS_MAIN(tst_OAuthLoopbackServer)
#include "tst_OAuthLoopbackServer.moc"
