/*
 * Calls the Google Drive v3 REST API with a bearer token obtained per attempt from a token
 * provider. Every exchange ends in successBody, which either returns the body of an accepted
 * status or throws the matching GoogleDriveError. A 401 becomes an auth error that
 * withRenewedToken handles around the whole attempt. Reads go request → requestWithTransientRetry
 * → performRequest, retrying transient failures with doubling waits. Writes go send → sendOnce,
 * with token renewal only. list follows page tokens, and ensureFolder serializes
 * search-then-create per parent and name through a process-wide keyed lock.
 */
#include "google/GoogleDriveClient.h"

#include "google/AsyncKeyedLock.h"
#include "google/DriveJson.h"
#include "google/GoogleAuthError.h"
#include "google/GoogleAuthManager.h"
#include "google/GoogleDriveError.h"
#include "google/GoogleDriveList.h"
#include "google/GoogleEndpoints.h"
#include "google/HttpExchange.h"
#include "google/PercentEncoding.h"
#include "platform/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>

namespace mv {

namespace {

// A 401 is turned into an auth error by successBody rather than an api error.
constexpr int unauthorized = 401;

bool isTransientStatus(int status)
{
    return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

// Worth another attempt: a transient status, or a transport failure a later attempt may not meet.
bool isTransient(const std::exception_ptr& failure)
{
    // Rethrowing is the only way to inspect the type behind an exception_ptr. Auth errors,
    // decoding errors and anything from the token provider fall to the last handler and are not
    // retried.
    try {
        std::rethrow_exception(failure);
    } catch (const GoogleDriveError& error) {
        return error.kind() == GoogleDriveError::Kind::api && isTransientStatus(error.status());
    } catch (const GoogleTransportError& error) {
        return error.isTransient();
    } catch (...) {
        return false;
    }
}

// The body of an answer in [lowest, highest], or the error the answer means. A server that echoes the
// token never gets it into a message.
QByteArray successBody(const HttpAnswer& answer, const QString& token, int lowest, int highest)
{
    // Status 0 means no HTTP answer was parsed, so no status or body can be reported.
    if (answer.status == 0)
        throw GoogleDriveError::invalidResponse();
    if (answer.status >= lowest && answer.status <= highest)
        return answer.body;
    // The token is passed so answered() masks it if the server echoed it in the body.
    GoogleDriveError error = GoogleDriveError::answered(answer.status, answer.body, token);
    if (answer.status == unauthorized)
        throw GoogleDriveError::auth(error.message());
    throw error;
}

// A text inside a query string literal: backslashes doubled first, then apostrophes escaped.
QString queryLiteral(QString text)
{
    // Backslashes go first so the backslashes added for apostrophes are not doubled. For example,
    // it's becomes it\'s, whereas the other order would give it\\'s.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return text;
}

// Held across ensureFolder's search and creation, so that racing callers in this process make one folder.
AsyncKeyedLock& folderCreationLock()
{
    // A function-local static is created on first use and shared by every client in the process,
    // so the exclusion holds across client instances.
    static AsyncKeyedLock lock;
    return lock;
}

GoogleDriveClient::Sleeper realSleeper()
{
    return [](std::chrono::milliseconds delay) { return sleepFor(Clock::system(), delay); };
}

} // namespace

// An empty sleeper is replaced by real waits on the system clock, so m_sleeper is always callable.
GoogleDriveClient::GoogleDriveClient(QNetworkAccessManager& network, QUrl driveApiBase,
    TokenProvider tokenProvider, TokenRefresh tokenRefresh, Sleeper sleeper)
    : m_network(&network)
    , m_driveApiBase(std::move(driveApiBase))
    , m_tokenProvider(std::move(tokenProvider))
    , m_tokenRefresh(std::move(tokenRefresh))
    , m_sleeper(sleeper ? std::move(sleeper) : realSleeper())
{
}

GoogleDriveClient::GoogleDriveClient(QNetworkAccessManager& network, const GoogleEndpoints& endpoints,
    GoogleAuthManager& account, Sleeper sleeper)
    : GoogleDriveClient(network, endpoints.driveApiBase, accountTokens(account), accountTokenRefresh(account),
        std::move(sleeper))
{
}

GoogleDriveClient::TokenProvider GoogleDriveClient::accountTokens(GoogleAuthManager& account)
{
    // The QPointer turns null when the manager is destroyed, so a provider that outlives it throws
    // instead of touching a dead object.
    return [account = QPointer<GoogleAuthManager>(&account)]() -> QCoro::Task<QString> {
        if (!account)
            throw GoogleAuthError(GoogleAuthError::Kind::notConnected);
        auto asking = account->accessToken();
        const QString token = co_await asking;
        co_return token;
    };
}

GoogleDriveClient::TokenRefresh GoogleDriveClient::accountTokenRefresh(GoogleAuthManager& account)
{
    return [account = QPointer<GoogleAuthManager>(&account)]() -> QCoro::Task<> {
        if (account)
            account->invalidateAccessToken();
        co_return;
    };
}

QUrl GoogleDriveClient::endpoint(const QString& path) const
{
    QUrl url = m_driveApiBase;
    // The path is appended to the base's own path. For example, a base path ending in /drive/v3
    // plus /files gives /drive/v3/files.
    url.setPath(url.path() + path, QUrl::StrictMode);
    return url;
}

QUrl GoogleDriveClient::itemUrl(const QString& id) const
{
    // An empty identifier would name the listing itself.
    if (id.isEmpty())
        throw GoogleDecodingError(
            QStringLiteral("A Google Drive item has an empty identifier; nothing was sent."));
    // One path segment whatever it holds: "/" and "?" are encoded too.
    return endpoint(QStringLiteral("/files/") + QString::fromLatin1(PercentEncoding::encode(id)));
}

QCoro::Task<QByteArray> GoogleDriveClient::performRequest(QUrl url, qint64 maximumBody)
{
    // A token is fetched on every attempt, so after a renewal or a retry the attempt carries
    // whatever the provider holds then.
    auto providing = m_tokenProvider();
    const QString token = co_await providing;
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    auto exchanging
        = exchangeHttp(*m_network, request, QByteArrayLiteral("GET"), {}, readTimeout, maximumBody);
    const HttpAnswer answer = co_await exchanging;
    co_return successBody(answer, token, 200, 299);
}

QCoro::Task<QByteArray> GoogleDriveClient::requestWithTransientRetry(QUrl url, qint64 maximumBody)
{
    // retry counts failed attempts. With maximumRetries 4 there are at most five attempts, with
    // waits of 1, 2, 4 and 8 seconds (1 << retry) between them, 15 seconds in all. A failure that
    // is not transient is rethrown at once.
    for (int retry = 0;; ++retry) {
        std::exception_ptr failure;
        try {
            auto attempt = performRequest(url, maximumBody);
            QByteArray body = co_await attempt;
            co_return body;
        } catch (...) {
            // The exception is stored and handled outside the catch block because a coroutine
            // cannot co_await inside a handler.
            failure = std::current_exception();
        }
        if (retry >= maximumRetries || !isTransient(failure))
            std::rethrow_exception(failure);
        auto waiting = m_sleeper(std::chrono::seconds(1 << retry));
        co_await waiting;
    }
}

QCoro::Task<QByteArray> GoogleDriveClient::request(QUrl url, qint64 maximumBody)
{
    // The lambda builds a new task each time it is called, so a renewed token starts the whole
    // retry loop again rather than resuming an old one.
    auto requesting = withRenewedToken<QByteArray>(
        m_tokenRefresh, [this, url, maximumBody] { return requestWithTransientRetry(url, maximumBody); });
    QByteArray body = co_await requesting;
    co_return body;
}

QCoro::Task<QByteArray> GoogleDriveClient::sendOnce(
    QByteArray verb, QUrl url, QByteArray body, int lowest, int highest)
{
    // Unlike reads, writes use writeTimeout and the fixed bodyLimit, and send a JSON content type.
    auto providing = m_tokenProvider();
    const QString token = co_await providing;
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    auto exchanging = exchangeHttp(*m_network, request, verb, body, writeTimeout, bodyLimit);
    const HttpAnswer answer = co_await exchanging;
    co_return successBody(answer, token, lowest, highest);
}

QCoro::Task<QByteArray> GoogleDriveClient::send(
    QByteArray verb, QUrl url, QByteArray body, int lowest, int highest)
{
    // Everything is captured by value so each attempt the renewal starts has its own copy of the
    // body.
    auto sending = withRenewedToken<QByteArray>(m_tokenRefresh,
        [this, verb, url, body, lowest, highest] { return sendOnce(verb, url, body, lowest, highest); });
    QByteArray answer = co_await sending;
    co_return answer;
}

QCoro::Task<QList<GoogleDriveItem>> GoogleDriveClient::list(QString query, int pageSize)
{
    QList<GoogleDriveItem> items;
    std::optional<QString> pageToken;
    for (;;) {
        // pageSize is clamped to maximumPageSize, so a request for 5000 asks for 1000 a page.
        PercentEncoding::Pairs pairs {
            { QStringLiteral("q"), query },
            { QStringLiteral("pageSize"), QString::number(std::min(pageSize, maximumPageSize)) },
            { QStringLiteral("fields"),
                QStringLiteral("nextPageToken,files(%1)").arg(QLatin1String(fields)) },
            { QStringLiteral("spaces"), QStringLiteral("drive") },
        };
        if (pageToken)
            pairs.append({ QStringLiteral("pageToken"), *pageToken });
        auto reading = request(
            PercentEncoding::withQuery(endpoint(QStringLiteral("/files")), pairs), listingBodyLimit);
        const QByteArray body = co_await reading;
        GoogleDriveList page = GoogleDriveList::decode(body);
        items.append(std::move(page.files));
        // The cap is checked only when more pages remain, so a last page that takes the total past
        // 250,000 is still returned whole.
        if (!page.nextPageToken)
            co_return items;
        if (items.size() >= listingItemCap)
            throw GoogleListingTruncatedError();
        pageToken = page.nextPageToken;
    }
}

QCoro::Task<GoogleDriveItem> GoogleDriveClient::ensureFolder(QString name, QString parentID)
{
    // The 0x1F separator keeps parent "ab" with name "c" and parent "a" with name "bc" on
    // different keys.
    auto locking = folderCreationLock().lock(parentID + QChar(0x1F) + name);
    const AsyncKeyedLock::Guard guard = co_await locking;
    const QString query
        = QStringLiteral("name = '%1' and mimeType = '%2' and trashed = false and '%3' in parents")
              .arg(
                  queryLiteral(name), QLatin1String(GoogleDriveItem::folderMimeType), queryLiteral(parentID));
    // Ten a page is enough for this search, and list() still follows any further pages.
    auto searching = list(query, 10);
    const QList<GoogleDriveItem> found = co_await searching;
    for (const GoogleDriveItem& item : found) {
        // The mime type is checked again on each result, and the first folder found is used even
        // if duplicates exist.
        if (item.mimeType == QLatin1String(GoogleDriveItem::folderMimeType))
            co_return item;
    }
    const QJsonObject metadata {
        { QStringLiteral("name"), name },
        { QStringLiteral("mimeType"), QLatin1String(GoogleDriveItem::folderMimeType) },
        { QStringLiteral("parents"), QJsonArray { parentID } },
    };
    // Creation runs while the guard is still held, so a racing caller waits and then finds this
    // folder in its search.
    auto creating = createFile(metadata, QLatin1String(fields));
    const GoogleDriveItem created = co_await creating;
    co_return created;
}

QCoro::Task<GoogleDriveItem> GoogleDriveClient::createFile(QJsonObject metadata, QString fields)
{
    const QUrl url = PercentEncoding::withQuery(
        endpoint(QStringLiteral("/files")), { { QStringLiteral("fields"), fields } });
    // A create is accepted with 200 or 201.
    auto sending = send(
        QByteArrayLiteral("POST"), url, QJsonDocument(metadata).toJson(QJsonDocument::Compact), 200, 201);
    const QByteArray body = co_await sending;
    co_return GoogleDriveItem::decode(body);
}

QCoro::Task<GoogleDriveItem> GoogleDriveClient::folder(QString id)
{
    const QUrl url
        = PercentEncoding::withQuery(itemUrl(id), { { QStringLiteral("fields"), QLatin1String(fields) } });
    auto reading = request(url, bodyLimit);
    const QByteArray body = co_await reading;
    co_return GoogleDriveItem::decode(body);
}

QCoro::Task<GoogleQuotaBytes> GoogleDriveClient::quota()
{
    const QUrl url = PercentEncoding::withQuery(endpoint(QStringLiteral("/about")),
        { { QStringLiteral("fields"), QStringLiteral("storageQuota(limit,usage)") } });
    auto reading = request(url, bodyLimit);
    const QByteArray body = co_await reading;
    co_return GoogleQuota::decode(body).bytes();
}

QCoro::Task<> GoogleDriveClient::trash(QString id)
{
    const QUrl url
        = PercentEncoding::withQuery(itemUrl(id), { { QStringLiteral("fields"), QStringLiteral("id") } });
    // Only the id is asked back, keeping the answer small; any status from 200 to 204 counts as
    // done.
    auto sending = send(QByteArrayLiteral("PATCH"), url, QByteArrayLiteral(R"({"trashed":true})"), 200, 204);
    co_await sending;
}

} // namespace mv
