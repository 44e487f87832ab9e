/*
 * Tests `UploadExchange` against `ScriptedServer`, a local plain or TLS server that splits
 * incoming bytes into whole requests and answers each with the next scripted reply. Every test
 * builds its exchanges through `exchange()`, which shares one `UploadConnections` pool. `init()`
 * resets that pool, so `server.connections` shows whether one socket carried several requests.
 * `waitForOutcome` runs each `send`, and `transportFailure` turns the transport or file errors
 * into their descriptions, giving an empty string on success. The cases cover reading answers,
 * keep-alive reuse, a single resend after a silent drop, malformed and oversized answers, refusal,
 * timeout, cancelling, TLS verification, sliced TLS writes and bodies streamed from a device.
 */
#include "google/GoogleAuthError.h"
#include "google/TransferTask.h"
#include "google/UploadConnections.h"
#include "google/UploadExchange.h"
#include "model/FileSystemError.h"

#include "support/IntegrationTimeout.h"
#include "support/TaskOutcome.h"

#include <QBuffer>
#include <QPointer>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <thread>

using namespace mv;
using namespace mv::test;
using namespace std::chrono_literals;

namespace {

// A server on 127.0.0.1 that reads whole requests (head and Content-Length body) and answers each with its
// next scripted reply; with a TLS configuration, over TLS.
class ScriptedServer : public QObject {
public:
    struct Reply {
        QByteArray bytes; // written as they stand
        bool close = false; // then the connection is closed
        bool hold = false; // nothing is written and the connection stays open
    };
    // `connection` is the 1-based number of the connection in order of acceptance; `head` ends
    // before the blank line.
    struct Request {
        int connection = 0;
        QByteArray head;
        QByteArray body;
    };

    // Consumed in order across all connections; once empty, every request gets a 500.
    QList<Reply> replies;
    QList<Request> requests;
    int connections = 0;

    explicit ScriptedServer(std::optional<QSslConfiguration> tls = std::nullopt)
    {
        if (tls) {
            auto secure = std::make_unique<QSslServer>();
            secure->setSslConfiguration(*tls);
            m_server = std::move(secure);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        // Each accepted socket gets the next number and its own read handler; on disconnect it is
        // deleted later through its own event loop.
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                const int id = ++connections;
                QObject::connect(
                    socket, &QTcpSocket::readyRead, socket, [this, socket, id] { read(*socket, id); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server->listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString& path = QStringLiteral("/upload?upload_id=x")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
    }

private:
    // Bytes gather per connection until a whole request is present, and the loop serves pipelined
    // requests in turn. Example: if `\r\n\r\n` is at index 40 and `Content-Length: 5`, nothing is
    // taken until the buffer holds 49 bytes.
    void read(QTcpSocket& socket, int id)
    {
        QByteArray& buffer = m_buffers[id];
        buffer += socket.readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            qint64 length = 0;
            for (const QByteArray& line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (buffer.size() < end + 4 + length)
                return;
            requests.append({ id, head, buffer.mid(end + 4, length) });
            buffer.remove(0, end + 4 + length);
            const Reply reply = replies.isEmpty() ? Reply { "HTTP/1.1 500 x\r\nContent-Length: 0\r\n\r\n" }
                                                  : replies.takeFirst();
            // A held request is recorded but never answered, and any later bytes on that
            // connection are left unread.
            if (reply.hold)
                return;
            socket.write(reply.bytes);
            // After a closing reply, any requests already buffered on that connection stay
            // unanswered.
            if (reply.close) {
                socket.disconnectFromHost();
                return;
            }
        }
    }

    std::unique_ptr<QTcpServer> m_server;
    QHash<int, QByteArray> m_buffers;
};

// A certificate for "localhost" and its key, made by the openssl tool.
std::optional<QSslConfiguration> localhostTls()
{
    // The directory and its files last only for this call, so both files are read into memory
    // before it returns.
    QTemporaryDir dir;
    QProcess openssl;
    openssl.start("openssl",
        { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
            "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout",
            dir.filePath("key.pem"), "-out", dir.filePath("cert.pem") });
    // On failure the caller's `QVERIFY(tls)` fails the test.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return std::nullopt;
    QFile key(dir.filePath("key.pem"));
    QFile certificate(dir.filePath("cert.pem"));
    if (!key.open(QIODevice::ReadOnly) || !certificate.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    tls.setLocalCertificate(QSslCertificate(certificate.readAll()));
    return tls;
}

// Example: `answer(200)` gives `"HTTP/1.1 200 X\r\nContent-Length: 0\r\n\r\n"`; the headers must
// end in `\r\n` each.
QByteArray answer(int status, const QByteArray& headers = {}, const QByteArray& body = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + headers
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// `Content-Range` describes a 5-byte body, as sent in most tests.
QNetworkRequest put(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Content-Range", "bytes 0-4/5");
    return request;
}

// Returns an empty string when the task succeeded; `transient` is only written for a transport
// error. Any other exception leaves this function.
QString transportFailure(const TaskOutcome<UploadAnswer>& outcome, bool* transient = nullptr)
{
    try {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
    } catch (const GoogleTransportError& error) {
        if (transient)
            *transient = error.isTransient();
        return error.description();
    } catch (const FileSystemError& error) {
        return error.description();
    }
    return {};
}

} // namespace

class tst_UploadExchange : public QObject {
    Q_OBJECT

private:
    // One pool for every exchange in a test, so a socket handed back after one send can be reused
    // by the next.
    UploadConnections connections;

    UploadExchange exchange(std::chrono::milliseconds timeout = 60s)
    {
        return UploadExchange { &connections, timeout, {}, {} };
    }

private Q_SLOTS:
    // A fresh pool per test function, so no connection from an earlier test is reused.
    void init() { connections = UploadConnections(); }

    // What an answer says is read whatever its framing, and one connection carries request after request.
    void answersAreReadAndTheConnectionKept()
    {
        ScriptedServer server;
        server.replies = {
            { "HTTP/1.1 308 Resume Incomplete\r\nRange: bytes=0-2\r\nTransfer-Encoding: chunked\r\n\r\n"
              "2\r\nok\r\n0\r\n\r\n" },
            { answer(200, "location: http://elsewhere/\r\n", "{\"id\":\"1\"}") },
        };
        const auto first = waitForOutcome(exchange().send(put(server.url()), "PUT", QByteArray("hello")));
        QCOMPARE(transportFailure(first), QString());
        QCOMPARE(first.value->status, 308);
        QCOMPARE(first.value->range, std::optional<QString>("bytes=0-2"));
        // The server did send a `Location` header, but not on the 308 answer; the 200 answer's
        // `location` header is checked below with a lowercase name.
        QCOMPARE(first.value->location, std::nullopt);
        QCOMPARE(first.value->body, QByteArray("ok"));

        const auto second = waitForOutcome(exchange().send(put(server.url()), "PUT", QByteArray("world")));
        QCOMPARE(second.value->status, 200);
        QCOMPARE(second.value->location, std::optional<QString>("http://elsewhere/"));
        QCOMPARE(second.value->body, QByteArray("{\"id\":\"1\"}"));

        // Both sends used one connection because the first was given back to the pool.
        QCOMPARE(server.connections, 1);
        QCOMPARE(server.requests.size(), 2);
        const QByteArray head = server.requests.first().head;
        QVERIFY(head.startsWith("PUT /upload?upload_id=x HTTP/1.1\r\n"));
        QVERIFY(head.contains(QByteArray("\r\nHost: 127.0.0.1:") + QByteArray::number(server.url().port())));
        QVERIFY(head.contains("\r\nContent-Range: bytes 0-4/5"));
        // The request sets no `Content-Length`; the exchange adds exactly one.
        QCOMPARE(head.count("Content-Length"), 1);
        QCOMPARE(server.requests.last().body, QByteArray("world"));
    }

    // A connection the server dropped without a word (an idle keep-alive connection it closed) costs one
    // more try on a new connection, and only one.
    void aRequestDroppedUnansweredIsSentOnceMore_data()
    {
        QTest::addColumn<int>("drops");
        QTest::addColumn<QString>("failure");
        QTest::newRow("once") << 1 << QString();
        QTest::newRow("twice")
            << 2 << QString("Could not reach Google: the connection closed before an answer arrived.");
    }
    void aRequestDroppedUnansweredIsSentOnceMore()
    {
        QFETCH(int, drops);
        QFETCH(QString, failure);
        ScriptedServer server;
        // Replies in order: 200 for `first`, then one closing drop per row with no bytes written,
        // then 201. In "once", `again` is dropped, resent on a new connection and gets 201. In
        // "twice", the resend is dropped too and the request fails, leaving 201 unused.
        server.replies = { { answer(200) } };
        for (int i = 0; i < drops; ++i)
            server.replies.append({ {}, true });
        server.replies.append({ answer(201) });
        QCOMPARE(waitForOutcome(exchange().send(put(server.url()), "PUT", QByteArray("first"))).value->status,
            200);

        const auto outcome = waitForOutcome(exchange().send(put(server.url()), "PUT", QByteArray("again")));

        bool transient = false;
        QCOMPARE(transportFailure(outcome, &transient), failure);
        if (failure.isEmpty())
            QCOMPARE(outcome.value->status, 201);
        else
            QVERIFY(transient);
        // Both rows make three requests on two connections, so the exchange resends once and never
        // twice.
        QCOMPARE(server.requests.size(), 3);
        QCOMPARE(server.requests.last().body, QByteArray("again"));
        QCOMPARE(server.connections, 2);
    }

    void answersThatAreNoWholeAnswer_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("status");
        // Bytes that are not HTTP are reported as an answer with status 0, not as a failure; -1 in
        // this column means the status is not checked.
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-x\r\n\r\n") << QString() << 0;
        QTest::newRow("body cut by the close")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello")
            << QString("Could not reach Google: the connection was lost.") << -1;
        // The size is refused from the header alone, before any body arrives.
        QTest::newRow("announced body too large")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n")
            << QString("Google's answer was larger than expected and was not read.") << -1;
    }
    void answersThatAreNoWholeAnswer()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, failure);
        QFETCH(int, status);
        ScriptedServer server;
        // Each reply is followed by a close, so a body shorter than announced ends with the
        // connection.
        server.replies = { { reply, true } };
        const auto outcome = waitForOutcome(exchange().send(put(server.url()), "PUT", QByteArray("hello")));
        QCOMPARE(transportFailure(outcome), failure);
        if (status >= 0)
            QCOMPARE(outcome.value->status, status);
        QCOMPARE(server.requests.size(), 1);
    }

    void aRefusedConnectionFails()
    {
        // The server is destroyed with its scope, so its port refuses the request.
        QUrl url;
        {
            ScriptedServer gone;
            url = gone.url();
        }
        bool transient = false;
        QCOMPARE(
            transportFailure(waitForOutcome(exchange().send(put(url), "PUT", QByteArray("x"))), &transient),
            QString("Could not reach Google: the connection was refused."));
        QVERIFY(transient);
    }

    void aSilentServerTimesOut()
    {
        ScriptedServer server;
        // The request is held unanswered, so only the 200 ms timeout below can end it.
        server.replies = { { {}, false, true } };
        const auto outcome = waitForOutcome(exchange(200ms).send(put(server.url()), "PUT", QByteArray("x")));
        bool transient = false;
        QCOMPARE(
            transportFailure(outcome, &transient), QString("Could not reach Google: the request timed out."));
        QVERIFY(transient);
    }

    // A run cancelled already sends nothing; a cancel from the run's thread ends a request under way.
    void aCancelEndsTheExchange()
    {
        ScriptedServer server;
        UploadExchange early = exchange();
        // Cancelling in `onStarted` stops the run before any connection is opened.
        early.onStarted = [](std::shared_ptr<TransferTask> task) { task->cancel(); };
        QCOMPARE(transportFailure(waitForOutcome(early.send(put(server.url()), "PUT", QByteArray("x")))),
            QString("The upload to Google Drive was stopped."));
        QCOMPARE(server.connections, 0);

        // Held unanswered, so the request is still under way when it is cancelled.
        server.replies = { { {}, false, true } };
        UploadExchange held = exchange();
        std::shared_ptr<TransferTask> transfer;
        held.onStarted = [&](std::shared_ptr<TransferTask> task) { transfer = std::move(task); };
        std::optional<TaskOutcome<UploadAnswer>> outcome;
        // An immediately invoked coroutine keeps the send running while the test thread waits in
        // the retry macros below.
        auto task = [&]() -> QCoro::Task<> {
            auto capturing = detail::capture(held.send(put(server.url()), "PUT", QByteArray("x")));
            outcome = co_await capturing;
        }();
        // Waits until the request has reached the server before cancelling.
        MV_TRY_COMPARE(server.requests.size(), 1);
        std::thread runThread([&] { transfer->cancel(); });
        runThread.join();
        MV_TRY_VERIFY(outcome.has_value());
        QCOMPARE(transportFailure(*outcome), QString("The upload to Google Drive was stopped."));
    }

    // https goes over TLS with the peer verified: an unknown certificate fails, a trusted one carries
    // request after request on one connection.
    void aSecureConnectionIsVerified()
    {
        // The test fails here if `openssl` could not make the certificate.
        const auto tls = localhostTls();
        QVERIFY(tls);
        ScriptedServer server(tls);
        server.replies = { { answer(200) }, { answer(200) } };
        QUrl url = server.url();
        url.setScheme("https");
        // The host is `localhost` to match the certificate's name; the port stays the server's.
        url.setHost("localhost");
        // The self-signed certificate is not trusted yet, so the handshake fails and no request
        // arrives.
        QCOMPARE(transportFailure(waitForOutcome(exchange().send(put(url), "PUT", QByteArray("x")))),
            QString("Could not reach Google: the secure connection could not be set up."));
        QCOMPARE(server.requests.size(), 0);

        // The default configuration is swapped to trust the certificate and then restored, so
        // later tests are unaffected.
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(tls->localCertificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto first = waitForOutcome(exchange().send(put(url), "PUT", QByteArray("hello")));
        const auto second = waitForOutcome(exchange().send(put(url), "PUT", QByteArray("again")));
        QSslConfiguration::setDefaultConfiguration(before);
        QCOMPARE(transportFailure(first), QString());
        QCOMPARE(transportFailure(second), QString());
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests.first().body, QByteArray("hello"));
        // Both requests shared one TLS connection.
        QCOMPARE(server.requests.last().connection, server.requests.first().connection);
    }

    // Over TLS a large body reaches the socket a little at a time as the connection takes it, whether given
    // as bytes or read from a device: handed over whole, it would wait in the socket whole, copied into a
    // fresh buffer at every stage of its way. It still arrives whole, with progress up to its length.
    void aSecureBodyWaitsInTheSocketOnlyInSlices_data()
    {
        QTest::addColumn<bool>("fromDevice");
        QTest::newRow("bytes") << false;
        QTest::newRow("device") << true;
    }
    void aSecureBodyWaitsInTheSocketOnlyInSlices()
    {
        QFETCH(bool, fromDevice);
        const auto tls = localhostTls();
        QVERIFY(tls);
        ScriptedServer server(tls);
        server.replies = { { answer(200) } };
        QUrl url = server.url();
        url.setScheme("https");
        url.setHost("localhost");
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(tls->localCertificate());
        QSslConfiguration::setDefaultConfiguration(trusting);

        // The connection the exchange will take, opened here so that what waits in it can be watched.
        UploadSocket socket = connections.take(url);
        const QPointer<QSslSocket> secure = qobject_cast<QSslSocket*>(socket.get());
        QVERIFY(secure);
        UploadConnections::connect(*secure, url);
        // Waits for the handshake, after which the default configuration can be restored.
        MV_TRY_VERIFY(secure->isEncrypted());
        QSslConfiguration::setDefaultConfiguration(before);
        qint64 mostWaiting = 0;
        // Records the highest total of plaintext and encrypted bytes waiting in the socket,
        // sampled each time bytes were written.
        const auto watch = [&] {
            mostWaiting = std::max(mostWaiting, secure->bytesToWrite() + secure->encryptedBytesToWrite());
        };
        QObject::connect(secure, &QSslSocket::bytesWritten, this, watch);
        QObject::connect(secure, &QSslSocket::encryptedBytesWritten, this, watch);
        // Handed back so the exchange reuses this same watched socket.
        connections.giveBack(url, std::move(socket));

        // 16 MiB plus 3 bytes in a pattern of `i * 13`, so any lost or reordered slice changes the
        // body.
        QByteArray bytes(16 * 1024 * 1024 + 3, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 13);
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        QNetworkRequest request = put(url);
        request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
        QList<qint64> sent;
        UploadExchange streaming = exchange();
        // Progress counts are collected to check that they never decrease and end at the full
        // length.
        streaming.onSent = [&](qint64 count) { sent.append(count); };
        const auto outcome = fromDevice ? waitForOutcome(streaming.send(request, "PUT", &device))
                                        : waitForOutcome(streaming.send(request, "PUT", bytes));
        QCOMPARE(transportFailure(outcome), QString());
        QCOMPARE(server.connections, 1);
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests.first().body == bytes);
        QVERIFY(std::is_sorted(sent.begin(), sent.end()));
        QCOMPARE(sent.last(), qint64(bytes.size()));
        // At most 1 MiB may wait in the socket at any time, against the 16 MiB body.
        QVERIFY2(mostWaiting <= 1024 * 1024, qPrintable(QString::number(mostWaiting)));
    }

    // A body read from a device while sending arrives whole, with progress up to its length; a device that
    // ends early fails the request rather than sending a short body.
    void streamsADeviceBody()
    {
        ScriptedServer server;
        server.replies = { { answer(200) } };
        // 3 MiB plus 5 bytes, so the body does not end on a whole mebibyte.
        QByteArray bytes(3 * 1024 * 1024 + 5, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        QNetworkRequest request(server.url());
        request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
        QList<qint64> sent;
        UploadExchange streaming = exchange();
        streaming.onSent = [&](qint64 count) { sent.append(count); };

        QCOMPARE(waitForOutcome(streaming.send(request, "PUT", &device)).value->status, 200);
        QCOMPARE(server.requests.first().body, bytes);
        QVERIFY(std::is_sorted(sent.begin(), sent.end()));
        QCOMPARE(sent.last(), qint64(bytes.size()));

        QByteArray few("0123456789");
        QBuffer shortDevice(&few);
        shortDevice.open(QIODevice::ReadOnly);
        // The device holds 10 bytes but 20 are announced, so the read ends early and fails as a
        // local file error.
        request.setHeader(QNetworkRequest::ContentLengthHeader, 20);
        QCOMPARE(transportFailure(waitForOutcome(exchange().send(request, "PUT", &shortDevice))),
            QString("The local file could not be read while uploading."));
    }
};

// Runs the tests under a `QCoreApplication`, without a GUI.
QTEST_GUILESS_MAIN(tst_UploadExchange)
#include "tst_UploadExchange.moc"
