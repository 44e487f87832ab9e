#pragma once

#include "google/HttpResponseParser.h"

#include <QAbstractSocket>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <functional>

class QIODevice;
class QTcpSocket;

namespace mv {

// One HTTP/1.1 request and its answer over a connection the caller owns (one of UploadConnections', with
// Nagle's algorithm off). The request's head goes out whole, with a small body in the same write, and a
// larger body in slices as the connection takes them, whether it is given as bytes or read from a device. Its
// end comes from the event loop, never from inside a socket signal, so the caller may then delete the call
// and the connection.
class UploadCall final : public QObject {
    Q_OBJECT

public:
    enum class Ending {
        answered,
        noAnswer, // the connection closed before any byte of an answer: the request may be sent again
        broken, // the connection failed part way
        malformed,
        tooLarge,
        timedOut,
        cancelled,
        sourceShort, // the body's device ended before its announced length
    };

    // `body` is sent when `device` is null; otherwise `bodySize` bytes are read from `device` while sending.
    UploadCall(QTcpSocket& socket, QUrl url, QByteArray head, QByteArray body, QIODevice* device,
        qint64 bodySize, std::chrono::milliseconds timeout, std::function<void(qint64)> onSent,
        qint64 answerLimit);

    // What `co_await call.end()` waits on.
    class EndAwaiter {
    public:
        explicit EndAwaiter(UploadCall& call)
            : m_call(call)
        {
        }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { m_call.m_waiter = waiter; }
        void await_resume() const noexcept { }

    private:
        UploadCall& m_call;
    };

    void start();
    // Awaited once, right after start(), by the one coroutine that owns the call.
    EndAwaiter end() { return EndAwaiter(*this); }
    // Ends the call as cancelled; the connection is then of no further use.
    void cancel();

    Ending ending() const { return m_ending; }
    const HttpResponseParser& answer() const { return m_answer; }
    QAbstractSocket::SocketError socketError() const { return m_socketError; }
    // The connection may carry the next request.
    bool reusable() const;

private:
    void send();
    // What was handed to the socket and has not yet reached the system, encrypted or not.
    qint64 unsent() const;
    // Hands the socket the body's next slices while little of it waits there.
    void feed();
    void onBytesWritten(qint64 bytes);
    void onReadyRead();
    void onClosed();
    void onError(QAbstractSocket::SocketError error);
    void finish(Ending ending);

    QTcpSocket* m_socket;
    QUrl m_url;
    QByteArray m_head;
    QByteArray m_body;
    QIODevice* m_device;
    QByteArray m_slice; // what was last read from the device, its buffer reused
    qint64 m_bodySize;
    qint64 m_queued = 0; // of the body, handed to the socket
    qint64 m_written = 0; // head and body, handed to the system
    std::function<void(qint64)> m_onSent;
    HttpResponseParser m_answer;
    QTimer m_quiet;
    QAbstractSocket::SocketError m_socketError = QAbstractSocket::UnknownSocketError;
    Ending m_ending = Ending::broken;
    bool m_sending = false; // the head went out, and the body may follow
    bool m_done = false;
    std::coroutine_handle<> m_waiter;
};

} // namespace mv
