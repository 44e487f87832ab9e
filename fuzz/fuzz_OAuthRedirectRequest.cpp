// The request a client sends to the sign-in listener: any bytes give a query or none, a value read is never
// empty, only the request line counts, whatever header lines follow it, and only a request carrying the
// sign-in's state gives a code.

#include "FuzzCheck.h"
#include "google/OAuthLoopbackServer.h"

#include <cstddef>
#include <cstdint>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray requestLine(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<mv::detail::RedirectQuery> query = mv::detail::parseRedirectRequest(requestLine);
    if (query) {
        for (const std::optional<QString>& value : { query->code, query->state, query->error })
            FUZZ_CHECK(!value || !value->isEmpty());
    }

    const QString state = QStringLiteral("s");
    const auto outcome = mv::detail::redirectOutcome(requestLine, state);
    FUZZ_CHECK(outcome.has_value() == (query && query->state == state));
    if (outcome) {
        if (const auto* callback = std::get_if<mv::OAuthLoopbackServer::Callback>(&*outcome))
            FUZZ_CHECK(!callback->code.isEmpty() && callback->state == state);
        else
            FUZZ_CHECK(!std::get<mv::GoogleAuthError>(*outcome).description().isEmpty());
    }

    // Only for one valid UTF-8 line: a sequence cut by the line's end decodes apart from one that goes on.
    const bool oneLine = !requestLine.isEmpty() && !requestLine.contains('\r') && !requestLine.contains('\n');
    if (oneLine && QString::fromUtf8(requestLine).toUtf8() == requestLine) {
        const auto withHeaders = mv::detail::parseRedirectRequest(requestLine
            + "\r\nHost: 127.0.0.1:8123\r\nReferer: http://127.0.0.1/?code=other&state=s\r\n\r\n");
        FUZZ_CHECK(withHeaders == query);
    }
    return 0;
}
