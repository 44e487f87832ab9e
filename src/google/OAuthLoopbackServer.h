#pragma once

#include "google/GoogleAuthError.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

namespace mv {

// The HTTP listener on 127.0.0.1 that receives the browser's redirect at the end of a Google sign-in. It
// waits for one redirect: the first request that carries the sign-in's state. Any other request (another
// local program's, a stray page's, a wrong state) is answered with a short page and the wait goes on, so
// that it cannot end the sign-in. The redirect is answered with a small page and the port closes, so at
// most one code is taken. Every socket is close-on-exec; the blocking wait runs on the worker pool, and
// stop() from any thread ends it at once. It must outlive waitForCallback().
class OAuthLoopbackServer {
public:
    struct Callback {
        QString code;
        QString state;
        bool operator==(const Callback&) const = default;
    };

    OAuthLoopbackServer();
    ~OAuthLoopbackServer();
    OAuthLoopbackServer(const OAuthLoopbackServer&) = delete;
    OAuthLoopbackServer& operator=(const OAuthLoopbackServer&) = delete;

    // Opens the listening socket on a free port and answers the port. Throws GoogleAuthError::server; on
    // failure no socket stays open.
    quint16 start();
    quint16 port() const { return m_port; }

    // Resumes with the code of the redirect that carries `state` once it arrived, or throws
    // GoogleAuthError::browserDenied (the redirect carries an error or no code, or none came in time).
    // `timeout` bounds the whole wait, every read included.
    QCoro::Task<Callback> waitForCallback(QString state, std::chrono::milliseconds timeout);

    // Ends a wait under way at once and closes the port; a second call does nothing. Any thread.
    void stop();

    // The page the browser is shown for the redirect when it carried a code, and otherwise; and the page
    // for any other request.
    static QByteArray connectedPage();
    static QByteArray incompletePage();
    static QByteArray notTheRedirectPage();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    quint16 m_port = 0;
};

namespace detail {

// The first value of each name the sign-in looks at in a request's query; none for a name that is absent
// or has no value.
struct RedirectQuery {
    std::optional<QString> code;
    std::optional<QString> state;
    std::optional<QString> error;
    bool operator==(const RedirectQuery&) const = default;
};

// The query of the request line of the bytes a client sent (a whole request head, or as much of one as
// the listener takes); none when its target cannot be read.
std::optional<RedirectQuery> parseRedirectRequest(const QByteArray& collected);

// What the redirect of the sign-in whose state is `state` gives: its code, or why the sign-in cannot go on;
// none for a request that is not that redirect.
std::optional<std::variant<OAuthLoopbackServer::Callback, GoogleAuthError>> redirectOutcome(
    const QByteArray& collected, const QString& state);

} // namespace detail

} // namespace mv
