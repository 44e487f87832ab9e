#include "google/OAuthLoopbackServer.h"

#include "google/GoogleAuthError.h"
#include "platform/WorkerPool.h"

#include <QDeadlineTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <variant>
#include <vector>

#include <qcoro/qcorofuture.h>

namespace mv {

// Held by shared_ptr from both the server and the worker's lambda, so the worker still reaches it
// if the server object goes away meanwhile.
struct OAuthLoopbackServer::Shared {
    std::mutex lock;
    int listenFD = -1;
    int wakeFD = -1; // written by stop() to wake a waiting poll
    bool waiting = false; // the worker owns closing the descriptors while it waits
    // Set by stop() or by the worker as it finishes; once set, waitForCallback() refuses to start.
    bool stopped = false;

    // Closes both descriptors; the caller holds `lock`.
    void closeAll()
    {
        // Each descriptor is reset to -1, so a second call closes nothing twice.
        for (int* fd : { &listenFD, &wakeFD }) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
};

namespace {

constexpr qsizetype readChunk = 4096;
// A connection that has sent this much without a blank line is judged on what it has.
constexpr qsizetype headerLimit = 16384;
// Also used as the listen backlog in start().
constexpr std::size_t connectionLimit = 8;

// The one denial for a deadline that passed, a stop, a poll or accept error, or a wait that cannot
// start.
const QString closedBeforeReply = QStringLiteral("The sign-in window was closed before Google replied.");

// Heading and text go in unescaped; the callers in this file pass only literals.
QByteArray pageWith(const char* heading, const char* text)
{
    return QByteArray(
               "<!doctype html><html><head><meta charset=\"utf-8\"><title>Marrowvale</title></head>\n"
               "<body style=\"font-family:-apple-system,Helvetica,Arial;padding:48px;text-align:center\">\n"
               "<h2>")
        + heading + "</h2><p>" + text + "</p>\n</body></html>";
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.');
}

using Outcome = std::variant<OAuthLoopbackServer::Callback, GoogleAuthError>;

// The first item of that name: none when absent, or when it has no value or an empty one.
std::optional<QString> firstValue(
    const QList<std::pair<QString, std::optional<QString>>>& items, QLatin1StringView name)
{
    for (const auto& [key, value] : items) {
        // Only the first matching key counts: for "code=&code=x" the empty first value gives none,
        // and the second is never looked at.
        if (key == name)
            return value && !value->isEmpty() ? value : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

namespace detail {

std::optional<RedirectQuery> parseRedirectRequest(const QByteArray& collected)
{
    const QString text = QString::fromUtf8(collected);
    // Only the request line matters; its second word is the target, "/" when the line has fewer
    // words, and it is put after a fixed origin so QUrl can split path and query.
    const QString requestLine = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).value(0);
    const QString target
        = requestLine.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(1, QStringLiteral("/"));
    // StrictMode makes a malformed target invalid instead of repaired, and the request then counts
    // as no redirect.
    const QUrl url(QStringLiteral("http://127.0.0.1") + target, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;

    // Percent-decoding only: a "+" in a value stays a "+".
    QList<std::pair<QString, std::optional<QString>>> items;
    // Splitting the still-encoded query keeps a "%26" or "%3D" inside a value from being taken as
    // a separator.
    for (const QString& piece : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        // A piece without "=" is a name with an empty optional value, which firstValue turns into
        // none.
        const QString name
            = QUrl::fromPercentEncoding(piece.left(equals < 0 ? piece.size() : equals).toUtf8());
        std::optional<QString> value;
        if (equals >= 0)
            value = QUrl::fromPercentEncoding(piece.mid(equals + 1).toUtf8());
        items.append({ name, value });
    }
    return RedirectQuery { firstValue(items, QLatin1StringView("code")),
        firstValue(items, QLatin1StringView("state")), firstValue(items, QLatin1StringView("error")) };
}

std::optional<Outcome> redirectOutcome(const QByteArray& collected, const QString& state)
{
    const std::optional<RedirectQuery> query = parseRedirectRequest(collected);
    // Only Google's redirect knows the state; whatever else reaches the port is no answer to the sign-in.
    if (!query || state.isEmpty() || query->state != state)
        return std::nullopt;
    // An error from Google wins over any code in the same query.
    if (query->error)
        return GoogleAuthError::browserDenied(*query->error);
    // A matching state with neither code nor error still ends the sign-in, as a denial.
    if (!query->code)
        return GoogleAuthError::browserDenied(QStringLiteral("Google did not return a code."));
    return OAuthLoopbackServer::Callback { *query->code, state };
}

} // namespace detail

namespace {

void answer(int fd, const QByteArray& page)
{
    // An exact Content-Length with "Connection: close" lets the browser show the whole page
    // although the socket closes right after.
    const QByteArray response = "HTTP/1.1 200 OK\r\n"
                                "Content-Type: text/html; charset=utf-8\r\n"
                                "Content-Length: "
        + QByteArray::number(page.size())
        + "\r\n"
          "Connection: close\r\n\r\n"
        + page;
    // A few hundred bytes always fit an empty socket buffer; a browser that went away must not raise SIGPIPE.
    [[maybe_unused]] const ssize_t written
        = ::send(fd, response.constData(), size_t(response.size()), MSG_NOSIGNAL);
}

// An accepted nonblocking socket and every byte read from it so far.
struct Connection {
    int fd;
    QByteArray collected;
};

// Polls the listening socket, the wake-up descriptor and up to eight accepted connections under one deadline.
// Each connection whose request header is complete (or has reached the size limit) is answered and closed;
// the first that is the redirect of the sign-in whose state is `state` ends the wait.
Outcome serve(int listenFD, int wakeFD, const QString& state, QDeadlineTimer deadline)
{
    std::vector<Connection> connections;
    // Run on both exits, so no accepted socket outlives serve().
    const auto closeConnections = [&connections] {
        for (const Connection& connection : connections)
            ::close(connection.fd);
        connections.clear();
    };
    char buffer[readChunk];
    for (;;) {
        // Recomputed each round, so reads and accepts all count against the one deadline; poll
        // waits at most a minute per round.
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            break;
        // Index 0 is the eventfd, 1 the listener, and 2 onward the connections in the same order,
        // which the index arithmetic below relies on.
        std::vector<pollfd> polled { { wakeFD, POLLIN, 0 }, { listenFD, POLLIN, 0 } };
        for (const Connection& connection : connections)
            polled.push_back({ connection.fd, POLLIN, 0 });
        const int ready = ::poll(polled.data(), polled.size(), int(std::min<qint64>(remaining, 60'000)));
        if (ready < 0 && errno == EINTR)
            continue;
        // Any event on the eventfd means stop() was called; it and a failed poll both end the wait
        // with the closed-before-reply denial.
        if (ready < 0 || polled[0].revents != 0)
            break;
        // Connections first: one that delivered its request ends the wait.
        for (std::size_t i = connections.size(); i-- > 0;) {
            if (polled[i + 2].revents == 0)
                continue;
            Connection& connection = connections[i];
            const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
            // Readiness without data on a nonblocking socket; it is looked at again next round.
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (got <= 0) {
                // A pre-connection that closed, or one that broke: it was not the redirect.
                ::close(connection.fd);
                connections.erase(connections.begin() + qsizetype(i));
                continue;
            }
            connection.collected.append(buffer, got);
            // Waits for the blank line that ends the head; once 16384 bytes arrived without one,
            // the bytes are judged as they stand, so a client that never finishes cannot hold its
            // slot.
            if (!connection.collected.contains("\r\n\r\n") && connection.collected.size() < headerLimit)
                continue;
            std::optional<Outcome> outcome = detail::redirectOutcome(connection.collected, state);
            // Any other request is answered and dropped, and the wait goes on.
            if (!outcome) {
                answer(connection.fd, OAuthLoopbackServer::notTheRedirectPage());
                ::close(connection.fd);
                connections.erase(connections.begin() + qsizetype(i));
                continue;
            }
            // A code and a denial both end the wait; the browser sees the connected page for a
            // Callback and the incomplete page for an error.
            answer(connection.fd,
                std::holds_alternative<OAuthLoopbackServer::Callback>(*outcome)
                    ? OAuthLoopbackServer::connectedPage()
                    : OAuthLoopbackServer::incompletePage());
            closeConnections();
            return std::move(*outcome);
        }
        if (polled[1].revents & (POLLERR | POLLNVAL))
            break;
        if (polled[1].revents & POLLIN) {
            // One accept per round; further pending connections keep POLLIN set and are taken in
            // the next rounds.
            const int accepted = ::accept4(listenFD, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            // Transient failures are ignored; any other accept error ends the wait.
            if (accepted < 0 && errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
                break;
            if (accepted >= 0) {
                // At eight open connections the oldest is dropped to make room for the new one.
                if (connections.size() == connectionLimit) {
                    // The oldest has had the longest to speak.
                    ::close(connections.front().fd);
                    connections.erase(connections.begin());
                }
                connections.push_back({ accepted, {} });
            }
        }
    }
    closeConnections();
    return GoogleAuthError::browserDenied(closedBeforeReply);
}

} // namespace

// Shared exists from construction, so stop() and the destructor can always lock it.
OAuthLoopbackServer::OAuthLoopbackServer()
    : m_shared(std::make_shared<Shared>())
{
}

OAuthLoopbackServer::~OAuthLoopbackServer()
{
    stop();
}

QByteArray OAuthLoopbackServer::connectedPage()
{
    return pageWith("Marrowvale is connected", "You can close this tab and return to the app.");
}

QByteArray OAuthLoopbackServer::incompletePage()
{
    return pageWith(
        "Marrowvale sign-in did not complete", "Close this tab and return to Marrowvale to try again.");
}

QByteArray OAuthLoopbackServer::notTheRedirectPage()
{
    return pageWith("Marrowvale is waiting for Google",
        "This is not the end of a sign-in. Finish signing in to Google in the tab Marrowvale opened.");
}

quint16 OAuthLoopbackServer::start()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw GoogleAuthError::server(QStringLiteral("Socket creation failed."));
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Port 0 asks the kernel for a free port, read back below with getsockname().
    address.sin_port = 0;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        throw GoogleAuthError::server(QStringLiteral("Could not bind 127.0.0.1: ") + systemText(error));
    }
    if (::listen(fd, int(connectionLimit)) != 0) {
        const int error = errno;
        ::close(fd);
        throw GoogleAuthError::server(QStringLiteral("Could not listen: ") + systemText(error));
    }
    socklen_t length = sizeof address;
    // Made before the getsockname() check, so one cleanup covers the failure of either.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || wake < 0) {
        ::close(fd);
        if (wake >= 0)
            ::close(wake);
        throw GoogleAuthError::server(QStringLiteral("Socket creation failed."));
    }
    // The descriptors are published only once every step succeeded, so a failed start leaves
    // Shared at -1.
    const std::lock_guard lock(m_shared->lock);
    m_shared->listenFD = fd;
    m_shared->wakeFD = wake;
    // sin_port is in network byte order.
    m_port = ntohs(address.sin_port);
    return m_port;
}

void OAuthLoopbackServer::stop()
{
    const std::lock_guard lock(m_shared->lock);
    if (m_shared->stopped)
        return;
    m_shared->stopped = true;
    // While the worker is inside serve() it polls these descriptors, so they are not closed from
    // here.
    if (m_shared->waiting) {
        // The worker closes the descriptors once it is out of poll().
        const std::uint64_t one = 1;
        // Adding 1 to the eventfd counter makes it readable; serve() sees that in polled[0] and
        // leaves its loop.
        [[maybe_unused]] const ssize_t written = ::write(m_shared->wakeFD, &one, sizeof one);
        return;
    }
    // No worker is waiting: close now, and a later waitForCallback() finds `stopped` and throws.
    m_shared->closeAll();
}

QCoro::Task<OAuthLoopbackServer::Callback> OAuthLoopbackServer::waitForCallback(
    QString state, std::chrono::milliseconds timeout)
{
    // A copy of the pointer for the coroutine and the worker, so Shared lives until the worker is
    // done.
    std::shared_ptr<Shared> shared = m_shared;
    {
        const std::lock_guard lock(shared->lock);
        // Refuses after a stop, during another wait, or before start() opened the listener.
        if (shared->stopped || shared->waiting || shared->listenFD < 0)
            throw GoogleAuthError::browserDenied(closedBeforeReply);
        shared->waiting = true;
    }
    // Made here, so the timeout counts from this call across the worker's whole loop.
    const QDeadlineTimer deadline(timeout);
    QFuture<Outcome> waiting = WorkerPool::run([shared, state, deadline]() -> Outcome {
        Outcome outcome = serve(shared->listenFD, shared->wakeFD, state, deadline);
        const std::lock_guard lock(shared->lock);
        // The worker clears `waiting` and closes under the lock, so a stop() racing the end of
        // serve() either wrote the eventfd before the close or finds `stopped` and does nothing.
        shared->waiting = false;
        shared->stopped = true;
        shared->closeAll();
        return outcome;
    });
    Outcome outcome = co_await waiting;
    // Denials cross the worker boundary as values and are thrown here, on the coroutine's side.
    if (auto* error = std::get_if<GoogleAuthError>(&outcome))
        throw *error;
    co_return std::get<Callback>(std::move(outcome));
}

} // namespace mv
