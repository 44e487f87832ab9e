#include "google/UploadCall.h"

#include "google/UploadConnections.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <utility>

namespace mv {

namespace {

// The body goes to the socket a slice at a time, and no more while as much as `unsentLimit` of it still waits
// in the socket: over TLS, a body handed over whole is copied whole into fresh buffers at every stage of
// the socket's way (plain text, encrypted, to the system); slices stay in a few small buffers it reuses.
constexpr qint64 slice = 64 * 1024;
constexpr qint64 unsentLimit = 256 * 1024;
// A body up to this size goes out in the same write as its head, so that the server reads the request in
// one piece.
constexpr qint64 headedBody = slice;

bool isReady(const QTcpSocket& socket)
{
    if (socket.state() != QAbstractSocket::ConnectedState)
        return false;
    const auto* secure = qobject_cast<const QSslSocket*>(&socket);
    return !secure || secure->isEncrypted();
}

} // namespace

UploadCall::UploadCall(QTcpSocket& socket, QUrl url, QByteArray head, QByteArray body, QIODevice* device,
    qint64 bodySize, std::chrono::milliseconds timeout, std::function<void(qint64)> onSent,
    qint64 answerLimit)
    : m_socket(&socket)
    , m_url(std::move(url))
    , m_head(std::move(head))
    , m_body(std::move(body))
    , m_device(device)
    , m_bodySize(device ? bodySize : m_body.size())
    , m_onSent(std::move(onSent))
    , m_answer(answerLimit)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(timeout);
    QObject::connect(&m_quiet, &QTimer::timeout, this, [this] { finish(Ending::timedOut); });
}

void UploadCall::start()
{
    QObject::connect(m_socket, &QTcpSocket::bytesWritten, this, &UploadCall::onBytesWritten);
    if (auto* secure = qobject_cast<QSslSocket*>(m_socket))
        QObject::connect(secure, &QSslSocket::encryptedBytesWritten, this, &UploadCall::feed);
    QObject::connect(m_socket, &QTcpSocket::readyRead, this, &UploadCall::onReadyRead);
    QObject::connect(m_socket, &QTcpSocket::disconnected, this, &UploadCall::onClosed);
    QObject::connect(m_socket, &QTcpSocket::errorOccurred, this, &UploadCall::onError);
    m_quiet.start();
    if (isReady(*m_socket)) {
        send();
        return;
    }
    if (auto* secure = qobject_cast<QSslSocket*>(m_socket))
        QObject::connect(secure, &QSslSocket::encrypted, this, &UploadCall::send);
    else
        QObject::connect(m_socket, &QTcpSocket::connected, this, &UploadCall::send);
    UploadConnections::connect(*m_socket, m_url);
}

void UploadCall::cancel()
{
    finish(Ending::cancelled);
}

bool UploadCall::reusable() const
{
    return m_ending == Ending::answered && m_answer.keepAlive() && m_queued == m_bodySize
        && m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState;
}

void UploadCall::send()
{
    m_quiet.start();
    m_sending = true;
    if (!m_device && m_body.size() <= headedBody) {
        m_socket->write(m_head + m_body);
        m_queued = m_body.size();
    } else {
        m_socket->write(m_head);
        feed();
    }
    // Out now, not on the event loop's next turn: the server waits for nothing else.
    m_socket->flush();
}

qint64 UploadCall::unsent() const
{
    const auto* secure = qobject_cast<const QSslSocket*>(m_socket);
    return m_socket->bytesToWrite() + (secure ? secure->encryptedBytesToWrite() : 0);
}

void UploadCall::feed()
{
    // The handshake's own writes come before the head.
    if (!m_sending)
        return;
    while (!m_done && m_queued < m_bodySize && unsent() < unsentLimit) {
        const qint64 length = std::min(slice, m_bodySize - m_queued);
        if (!m_device) {
            m_socket->write(m_body.constData() + m_queued, length);
            m_queued += length;
            continue;
        }
        m_slice.resize(length);
        const qint64 count = m_device->read(m_slice.data(), length);
        if (count <= 0) {
            finish(Ending::sourceShort);
            return;
        }
        m_socket->write(m_slice.constData(), count);
        m_queued += count;
    }
}

void UploadCall::onBytesWritten(qint64 bytes)
{
    m_quiet.start();
    m_written += bytes;
    if (m_onSent && m_written > m_head.size())
        m_onSent(std::min(m_written - m_head.size(), m_bodySize));
    feed();
}

void UploadCall::onReadyRead()
{
    m_quiet.start();
    m_answer.feed(m_socket->readAll());
    switch (m_answer.state()) {
    case HttpResponseParser::State::done:
        finish(Ending::answered);
        break;
    case HttpResponseParser::State::tooLarge:
        finish(Ending::tooLarge);
        break;
    case HttpResponseParser::State::failed:
        finish(Ending::malformed);
        break;
    case HttpResponseParser::State::head:
    case HttpResponseParser::State::body:
        break;
    }
}

void UploadCall::onClosed()
{
    if (m_done)
        return;
    m_answer.feed(m_socket->readAll());
    m_answer.connectionClosed();
    if (m_answer.finished())
        finish(Ending::answered);
    else if (m_answer.state() == HttpResponseParser::State::tooLarge)
        finish(Ending::tooLarge);
    else
        finish(m_answer.receivedAny() ? Ending::broken : Ending::noAnswer);
}

void UploadCall::onError(QAbstractSocket::SocketError error)
{
    if (m_done)
        return;
    m_socketError = error;
    // A close or a reset of a connection that was up: what arrived decides. Anything else (refused, not
    // found, a failed handshake) never reached the server.
    if (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::NetworkError) {
        onClosed();
        return;
    }
    finish(Ending::broken);
}

void UploadCall::finish(Ending ending)
{
    if (m_done)
        return;
    m_done = true;
    m_ending = ending;
    m_quiet.stop();
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    if (ending != Ending::answered)
        m_socket->abort();
    // Handed to the connection's events rather than the call's own: the caller may delete the call as soon
    // as it resumes.
    QMetaObject::invokeMethod(
        m_socket,
        [call = QPointer<UploadCall>(this)] {
            if (call && call->m_waiter)
                std::exchange(call->m_waiter, {}).resume();
        },
        Qt::QueuedConnection);
}

} // namespace mv
