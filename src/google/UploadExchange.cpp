/*
 * Builds an upload request's head by hand, sends it with its body over a pooled connection, and
 * turns how the call ended into an answer or a thrown error. exchange() takes a socket from
 * `connections`, runs one UploadCall over it and awaits its end; after a clean answer the socket
 * goes back to the pool if the call judges it reusable. ExchangeTransfer is what onStarted
 * receives: its cancel() reaches the call under way through setCall, which the exchange sets
 * before each attempt and clears after, both under one mutex. With a gate, the turn taken before
 * the first attempt is held until the exchange returns or throws.
 */
#include "google/UploadExchange.h"

#include "google/GoogleAuthError.h"
#include "google/RequestGate.h"
#include "google/TransferTask.h"
#include "google/UploadCall.h"
#include "google/UploadConnections.h"
#include "model/FileSystemError.h"

#include <QIODevice>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>

#include <mutex>
#include <optional>

namespace mv {

namespace {

// 1 MiB, handed to every UploadCall as its answer limit; the tooLarge ending below reports an
// answer past it as not read.
constexpr qint64 answerLimit = 1024 * 1024;

// The exchange as a run controller sees it: a request under way cannot be held, so pausing leaves it
// running; cancelling ends it, at once on its own thread, or before it starts.
class ExchangeTransfer final : public TransferTask {
public:
    void suspend() override { }
    void resume() override { }
    void cancel() override
    {
        // The lock orders cancel against setCall: either setCall then sees m_cancelled and the
        // exchange stops before starting its call, or cancel sees the call and ends it.
        const std::lock_guard lock(m_mutex);
        m_cancelled = true;
        // A QPointer copy goes null once the call object is destroyed, so a call that has already
        // gone is not touched.
        const QPointer<UploadCall> call = m_call;
        if (!call)
            return;
        // On the call's own thread the cancel runs at once; from any other thread it is queued, so
        // it runs on the thread the call lives in.
        if (call->thread() == QThread::currentThread())
            call->cancel();
        else
            QMetaObject::invokeMethod(call, &UploadCall::cancel, Qt::QueuedConnection);
    }

    // The call now under way, or null between attempts; false when the exchange was cancelled already.
    bool setCall(UploadCall* call)
    {
        const std::lock_guard lock(m_mutex);
        m_call = call;
        // Returning the flag lets a cancel that came before any call, even while the exchange
        // waited at the gate, stop it before a byte is sent.
        return !m_cancelled;
    }

private:
    std::mutex m_mutex;
    QPointer<UploadCall> m_call;
    bool m_cancelled = false;
};

// The one error for both ways a cancel shows: refused by setCall before an attempt, and as the
// call's cancelled ending.
GoogleTransportError stopped()
{
    return GoogleTransportError(QStringLiteral("The upload to Google Drive was stopped."), true);
}

// The clause that follows "Could not reach Google: "; every error not listed here, such as the
// remote host closing, reads as a lost connection.
QString failureText(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("the connection was refused");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("the server's name could not be found");
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QStringLiteral("the secure connection could not be set up");
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QStringLiteral("the proxy refused the connection");
    default:
        return QStringLiteral("the connection was lost");
    }
}

// The request line, Host and the request's raw headers; the body's length is the exchange's to state.
QByteArray headOf(const QNetworkRequest& request, const QByteArray& verb, qint64 bodySize)
{
    const QUrl& url = request.url();
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 host holds colons and must be bracketed in the Host header, e.g. "[::1]".
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    // url.port(defaultPort) gives the default when the URL has no port, so the port is written
    // only when it differs: https on 8443 gives "Host: host:8443", on 443 just "Host: host".
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    QByteArray head = verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray& name : request.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        // Headers the head writes itself, or that would change how the body is framed, are dropped
        // from the request's own; names are compared without regard to case.
        if (lower == "host" || lower == "content-length" || lower == "connection"
            || lower == "transfer-encoding")
            continue;
        head += name + ": " + request.rawHeader(name) + "\r\n";
    }
    // The length always goes out as Content-Length, followed by the blank line that ends the head.
    head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n\r\n";
    return head;
}

// Latin-1 keeps every byte of the header value as one character.
std::optional<QString> headerText(const HttpResponseParser& answer, QByteArrayView name)
{
    const auto value = answer.header(name);
    if (!value)
        return std::nullopt;
    return QString::fromLatin1(*value);
}

} // namespace

QCoro::Task<UploadAnswer> UploadExchange::send(
    QNetworkRequest request, QByteArray verb, QByteArray body) const
{
    return exchange(std::move(request), std::move(verb), std::move(body), nullptr);
}

QCoro::Task<UploadAnswer> UploadExchange::send(
    QNetworkRequest request, QByteArray verb, QIODevice* body) const
{
    // The device is read by the call while sending; the byte array stays empty.
    return exchange(std::move(request), std::move(verb), QByteArray(), body);
}

QCoro::Task<UploadAnswer> UploadExchange::exchange(
    QNetworkRequest request, QByteArray verb, QByteArray body, QIODevice* device) const
{
    // For a device the length comes from the request's Content-Length header (0 when it has none);
    // for bytes it is their size.
    const qint64 bodySize
        = device ? request.header(QNetworkRequest::ContentLengthHeader).toLongLong() : body.size();
    // Kept so a second attempt can seek the device back here and send the same bytes again.
    const qint64 start = device ? device->pos() : 0;
    const QByteArray head = headOf(request, verb, bodySize);
    const auto transfer = std::make_shared<ExchangeTransfer>();
    // Handed over before the gate is entered, so a cancel while waiting there is seen by setCall
    // on the first attempt.
    if (onStarted)
        onStarted(transfer);
    // Held until the exchange ends, over a second attempt too; a cancel meanwhile stops it below.
    std::optional<RequestGate::Turn> turn;
    if (gate) {
        auto entering = gate->enter();
        turn.emplace(co_await entering);
    }
    // At most two passes: only a noAnswer ending on the first attempt continues the loop.
    for (int attempt = 1;; ++attempt) {
        // An idle connection to the request's origin when the pool has one, a new socket
        // otherwise, for each attempt.
        UploadSocket socket = connections->take(request.url());
        UploadCall call(*socket, request.url(), head, body, device, bodySize, timeout, onSent, answerLimit);
        if (!transfer->setCall(&call))
            throw stopped();
        call.start();
        auto ending = call.end();
        co_await ending;
        // Cleared before `call` goes out of scope at the end of this pass, so a later cancel finds
        // no call.
        transfer->setCall(nullptr);
        const HttpResponseParser& answer = call.answer();
        switch (call.ending()) {
        case UploadCall::Ending::answered: {
            UploadAnswer result { answer.status(), answer.body(), headerText(answer, "Location"),
                headerText(answer, "Range") };
            // A socket that is not reusable is destroyed with `socket` when the coroutine returns.
            if (call.reusable())
                connections->giveBack(request.url(), std::move(socket));
            co_return result;
        }
        case UploadCall::Ending::noAnswer:
            // Bytes can always be sent again; a device only when it seeks back to `start`. A
            // device that cannot seek gets the error instead.
            if (attempt == 1 && (!device || device->seek(start)))
                continue;
            throw GoogleTransportError(
                QStringLiteral("Could not reach Google: the connection closed before an answer arrived."),
                true);
        case UploadCall::Ending::broken:
            throw GoogleTransportError(
                QStringLiteral("Could not reach Google: %1.").arg(failureText(call.socketError())), true);
        case UploadCall::Ending::malformed:
            // What arrived was no HTTP answer: an empty UploadAnswer with status 0 is returned,
            // not an error.
            co_return UploadAnswer {};
        case UploadCall::Ending::tooLarge:
            throw GoogleTransportError(
                QStringLiteral("Google's answer was larger than expected and was not read."));
        case UploadCall::Ending::timedOut:
            throw GoogleTransportError(
                QStringLiteral("Could not reach Google: the request timed out."), true);
        case UploadCall::Ending::cancelled:
            throw stopped();
        case UploadCall::Ending::sourceShort:
            // The device gave fewer bytes than bodySize promised, reported as a local file error
            // rather than a transport one.
            throw FileSystemError(QStringLiteral("The local file could not be read while uploading."));
        }
    }
}

} // namespace mv
