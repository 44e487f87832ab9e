/*
 * Carries out Google OAuth for a desktop client: it imports a client file into the credential
 * store and settings, runs a loopback-redirect sign-in with PKCE, stores the refresh token and
 * account e-mail, and hands out cached or refreshed access tokens. connect() owns the published
 * state and delegates to performSignIn(), which chains exchange(), accountEmail() and
 * storeSignIn(); accessToken() falls back to refresh(), and both token paths go through
 * tokenRequest(). Coroutines capture a QPointer to the manager and check it after awaits, since it
 * may be destroyed while a keyring, lane or network call is pending.
 */
#include "google/GoogleAuthManager.h"

#include "google/GoogleAuthError.h"
#include "google/GoogleClientFile.h"
#include "google/GoogleCredentialStore.h"
#include "google/HttpExchange.h"
#include "google/OAuthLoopbackServer.h"
#include "google/OAuthPkce.h"
#include "model/ConfigurationStore.h"
#include "model/FileSystemError.h"
#include "model/Redactor.h"
#include "platform/Clock.h"
#include "platform/DescribedError.h"
#include "platform/SystemLog.h"
#include "platform/UrlOpener.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

const QString driveFileScope = QStringLiteral("https://www.googleapis.com/auth/drive.file");
const QString googleAccount = QStringLiteral("Google account");

// The same string must go into the authorization URL and into the code exchange, so both build it
// from the listener's port.
QString redirectUri(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

// The part of a refused token request's body that may be shown: a JSON answer keeps only its "error" and
// "error_description" (so a stray token never reaches a message), anything else one line of at most 300
// characters, masked before it is cut so that no secret is left half visible.
QString errorBodyText(const QByteArray& body)
{
    // A body that is not JSON, or is a JSON array, is not an object and falls through to the
    // masked single line.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        QJsonObject shown;
        for (const QString& key : { QStringLiteral("error"), QStringLiteral("error_description") }) {
            if (document.object().contains(key))
                shown.insert(key, document.object().value(key));
        }
        return QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
    }
    return Redactor::redact(oneLine(body)).left(300);
}

// Thrown inside a sign-in that was cancelled, to leave it at its next step.
struct SignInCancelled { };

// Leaves a coroutine whose manager was destroyed while it waited: to its caller, the account is gone.
void throwIfGone(const QPointer<GoogleAuthManager>& self)
{
    if (!self)
        throw GoogleAuthError(GoogleAuthError::Kind::notConnected);
}

} // namespace

// One sign-in: its listener, and whether Cancel ended it.
struct GoogleAuthManager::SignInAttempt {
    // Owned by the attempt, which connect(), the scope guard in performSignIn() and m_attempt
    // share, so the listener lives until the last of them lets go.
    OAuthLoopbackServer listener;
    // Set by cancelSignIn() or the destructor; performSignIn() checks it after each network await
    // through throwIfCancelled().
    bool cancelled = false;

    void throwIfCancelled() const
    {
        if (cancelled)
            throw SignInCancelled {};
    }
};

GoogleAuthManager::GoogleAuthManager(ConfigurationStore& store, GoogleCredentialStore& credentials,
    QNetworkAccessManager& network, UrlOpener& opener, GoogleEndpoints endpoints, Clock& clock,
    SystemLog& log, VolumeLane& lane, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_credentials(credentials)
    , m_network(network)
    , m_opener(opener)
    , m_endpoints(std::move(endpoints))
    , m_clock(clock)
    , m_log(log)
    , m_lane(lane)
{
}

GoogleAuthManager::~GoogleAuthManager()
{
    // Quietly: the views that listen may be going too.
    if (m_attempt) {
        // Marks the attempt so that performSignIn(), when it resumes, leaves instead of going on;
        // no changed() is emitted here.
        m_attempt->cancelled = true;
        m_attempt->listener.stop();
    }
}

QCoro::Task<> GoogleAuthManager::load()
{
    const QPointer<GoogleAuthManager> self(this);
    // The client secret read here is not used; only the refresh token decides whether an account
    // is shown.
    auto secret = m_credentials.read(GoogleCredentialStore::clientSecret);
    co_await secret;
    if (!self)
        co_return;
    auto token = m_credentials.read(GoogleCredentialStore::refreshToken);
    const std::optional<QString> refreshToken = co_await token;
    // Without a stored refresh token no account is published and changed() is not emitted.
    if (!self || !refreshToken)
        co_return;
    auto reading = m_credentials.read(GoogleCredentialStore::accountEmail);
    const std::optional<QString> email = co_await reading;
    if (!self)
        co_return;
    // When no e-mail is stored, account() stays empty even though a refresh token exists.
    m_account = email;
    Q_EMIT changed();
}

QString GoogleAuthManager::clientID() const
{
    // Trimmed, so an identifier that is only whitespace counts as not configured.
    return m_store.config().settings.googleClientID.trimmed();
}

bool GoogleAuthManager::isConfigured() const
{
    // Uses the credential store's cached secret rather than a read, so it answers synchronously;
    // both the identifier and the secret must be non-empty.
    return !clientID().isEmpty()
        && !m_credentials.cachedValue(GoogleCredentialStore::clientSecret).value_or(QString()).isEmpty();
}

QStringList GoogleAuthManager::clientFileCandidates()
{
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("MARROWVALE_GOOGLE_CLIENT_JSON");
    if (!fromEnvironment.isEmpty())
        candidates << fromEnvironment;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to a Documents folder under the home directory when the platform names no
    // documents location.
    if (documents.isEmpty())
        documents = QDir::home().filePath(QStringLiteral("Documents"));
    const QDir folder(documents);
    // The order of the list is the search order: the environment variable first, then the
    // subfolder, then Documents itself.
    candidates << folder.filePath(QStringLiteral("Marrowvale/google-oauth-client.json"))
               << folder.filePath(QStringLiteral("google-oauth-client.json"));
    return candidates;
}

QCoro::Task<std::optional<QString>> GoogleAuthManager::loadClientAutomatically(
    std::optional<QStringList> candidates)
{
    if (isConfigured())
        co_return std::nullopt;
    const QPointer<GoogleAuthManager> self(this);
    // An explicit empty list tries no candidate at all, unlike nullopt, which uses the default
    // list.
    for (const QString& candidate : candidates.value_or(clientFileCandidates())) {
        // Failures are caught rather than propagated so that the loop can move on to the next
        // candidate.
        std::exception_ptr failure;
        try {
            auto reading = readClientFile(candidate, true);
            const std::optional<GoogleClientFile> file = co_await reading;
            // A client imported by hand while the share was silent is the person's choice: it stays.
            if (!self || isConfigured())
                co_return std::nullopt;
            // A candidate with nothing at its path is skipped without touching lastError().
            if (!file)
                continue;
            auto importing = importClient(*file);
            co_await importing;
        } catch (...) {
            failure = std::current_exception();
        }
        // A failure is not shown when a client got configured meanwhile, since that client stands.
        if (!self || (failure && isConfigured()))
            co_return std::nullopt;
        // Example: the first candidate fails to decode, so lastError() takes its text and the loop
        // goes on; the second imports, so lastError() is cleared and its path returned. When every
        // candidate fails, the last failure's text remains.
        m_lastError = failure ? std::optional<QString>(describeError(failure)) : std::nullopt;
        Q_EMIT changed();
        if (!failure)
            co_return candidate;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<GoogleClientFile>> GoogleAuthManager::readClientFile(QString path, bool atLaunch)
{
    const QPointer<GoogleAuthManager> self(this);
    QFuture<VolumeAnswer<std::optional<GoogleClientFile>>> reading = m_lane.run(
        { path }, this,
        [path, atLaunch]() -> std::optional<GoogleClientFile> {
            // Only at launch does a missing file count as nothing; an explicit import hands the
            // missing path on to GoogleClientFile::read.
            if (atLaunch && !QFileInfo::exists(path))
                return std::nullopt;
            return GoogleClientFile::read(path);
        },
        atLaunch ? VolumeLane::WhenSilent::wait : VolumeLane::WhenSilent::refuse);
    // Said once the lane judges the share silent, and taken back once the file is read.
    const QString waiting = atLaunch
        ? QStringLiteral("%1 Marrowvale looks for the Google OAuth client file \"%2\" once it answers.")
        : QStringLiteral("%1 Marrowvale imports \"%2\" once it answers.");
    // Shared so that the ask callback and the scope guard, which both outlive this frame's
    // suspension, see the exact text that was shown.
    auto saidWaiting = std::make_shared<std::optional<QString>>();
    const std::shared_ptr<VolumeLane::Question> asked
        = m_lane.ask({ path }, [self, saidWaiting, waiting, path](const QStringList& silent) {
              // An empty list of silent paths gives nothing to say.
              if (!self || silent.isEmpty())
                  return;
              *saidWaiting = waiting.arg(VolumeNotAnswering { silent.first() }.sentence(), path);
              self->m_lastError = *saidWaiting;
              Q_EMIT self->changed();
          });
    const auto takeBack = qScopeGuard([self, saidWaiting] {
        // Clears lastError() only while it still holds this exact waiting text, so an error set
        // meanwhile survives; the guard also runs when the throw below unwinds.
        if (self && *saidWaiting && self->m_lastError == *saidWaiting) {
            self->m_lastError.reset();
            Q_EMIT self->changed();
        }
    });
    const VolumeAnswer<std::optional<GoogleClientFile>> answer = co_await reading;
    if (!self)
        co_return std::nullopt;
    // A lane error becomes a FileSystemError carrying the lane's own sentence.
    if (!answer)
        throw FileSystemError(answer.error().sentence());
    co_return *answer;
}

QCoro::Task<> GoogleAuthManager::importClientFile(QString path)
{
    const QPointer<GoogleAuthManager> self(this);
    auto reading = readClientFile(path, false);
    const std::optional<GoogleClientFile> file = co_await reading;
    if (!self || !file)
        co_return;
    auto importing = importClient(*file);
    co_await importing;
}

QCoro::Task<> GoogleAuthManager::importClient(GoogleClientFile file)
{
    // Stored trimmed; an identifier or secret that is empty after trimming rejects the file before
    // anything is written.
    const QString clientID = file.details.client_id.trimmed();
    const QString secret = file.details.client_secret.trimmed();
    if (clientID.isEmpty() || secret.isEmpty())
        throw GoogleAuthError(GoogleAuthError::Kind::invalidClientFile);
    const QPointer<GoogleAuthManager> self(this);
    // The secret is written before the identifier, so a keyring refusal leaves the settings
    // untouched.
    auto saving = m_credentials.save(secret, GoogleCredentialStore::clientSecret);
    const bool saved = co_await saving;
    if (!self)
        co_return;
    if (!saved)
        throw GoogleAuthError(GoogleAuthError::Kind::keyring,
            QStringLiteral(
                "Marrowvale could not store the OAuth client secret in the keyring. Nothing was imported."));
    // A new client identifier makes any account signed in through the old client useless, hence
    // the disconnect that follows.
    setClientID(clientID);
    auto forgetting = disconnect();
    co_await forgetting;
}

void GoogleAuthManager::setClientID(const QString& clientID)
{
    // Copies the configuration, changes it, stamps updatedAt and sets it back; scheduleSave()
    // leaves the write for later.
    AppConfiguration config = m_store.config();
    config.settings.googleClientID = clientID;
    config.updatedAt = m_clock.now();
    m_store.setConfig(config);
    m_store.scheduleSave();
}

QCoro::Task<> GoogleAuthManager::connect()
{
    // A second call while a sign-in is under way returns without touching any state.
    if (m_isConnecting)
        co_return;
    m_lastError.reset();
    if (!isConfigured()) {
        m_lastError = GoogleAuthError(GoogleAuthError::Kind::notConfigured).description();
        Q_EMIT changed();
        co_return;
    }
    m_isConnecting = true;
    Q_EMIT changed();
    // Compared with m_attempt after the sign-in ends, so that an attempt cancelled and replaced by
    // a new connect() does not clear the new one's state.
    const auto attempt = std::make_shared<SignInAttempt>();
    m_attempt = attempt;
    const QPointer<GoogleAuthManager> self(this);
    std::exception_ptr failure;
    std::optional<QString> email;
    try {
        auto signingIn = performSignIn(attempt);
        email = co_await signingIn;
    } catch (...) {
        // Catches everything, SignInCancelled included, so the published state is settled below
        // whatever happened.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A sign-in that reached the keyring is complete, even when Cancel came too late to stop it.
    if (email)
        m_account = email;
    if (m_attempt == attempt) {
        m_attempt.reset();
        m_signInAddress.reset();
        // SignInCancelled never reaches describeError here: cancelSignIn() clears m_attempt, and
        // the destructor's cancel leaves through the check on self.
        m_lastError = failure ? std::optional<QString>(describeError(failure)) : std::nullopt;
        m_isConnecting = false;
    }
    // Emitted even for a replaced attempt, since m_account may have changed above.
    Q_EMIT changed();
}

void GoogleAuthManager::cancelSignIn()
{
    // Does nothing when no sign-in is under way.
    if (!m_attempt)
        return;
    m_attempt->cancelled = true;
    m_attempt->listener.stop();
    // connect() and performSignIn() still hold their own references, so the listener object lives
    // until that coroutine finishes.
    m_attempt.reset();
    m_signInAddress.reset();
    m_lastError.reset();
    m_isConnecting = false;
    Q_EMIT changed();
}

QCoro::Task<QString> GoogleAuthManager::performSignIn(std::shared_ptr<SignInAttempt> attempt)
{
    const QPointer<GoogleAuthManager> self(this);
    OAuthLoopbackServer& listener = attempt->listener;
    // Stops the listener on every way out: success, failure, cancellation or the manager going
    // away.
    const auto stopListener = qScopeGuard([attempt] { attempt->listener.stop(); });
    const quint16 port = listener.start();
    // PKCE: state ties the callback to this sign-in, the challenge goes into the URL, and the
    // verifier is sent only in the code exchange.
    const OAuthPkce pkce = OAuthPkce::make();
    const QUrl url = authorizationUrl(port, pkce.state, pkce.challenge);
    if (!url.isValid())
        throw GoogleAuthError::server(QStringLiteral("Could not build the Google URL."));

    m_log.write(QStringLiteral("Google auth URL: ") + QString::fromLatin1(url.toEncoded()));
    const bool opened = m_opener.open(url);
    m_log.write(QStringLiteral("Google sign-in browser open result: %1").arg(opened ? 1 : 0));
    if (!opened) {
        // Said at once, and the listener stays open so that the address works when opened by hand.
        m_lastError = QStringLiteral(
            "Marrowvale could not open your web browser. Open this address in a browser to sign in:");
        // m_isConnecting stays true and the listener keeps waiting, so the failure is published
        // without ending the sign-in.
        m_signInAddress = url;
        Q_EMIT changed();
    }

    // Only the redirect that carries this sign-in's state ends the wait.
    auto waiting = listener.waitForCallback(pkce.state, signInTimeout);
    const OAuthLoopbackServer::Callback callback = co_await waiting;
    // The destructor cancels the attempt, so this also leaves once the manager is gone.
    attempt->throwIfCancelled();
    auto exchanging = exchange(callback.code, pkce.verifier, port);
    const GoogleTokenResponse tokens = co_await exchanging;
    attempt->throwIfCancelled();
    // accessToken() depends on a stored refresh token, so a sign-in without one is refused rather
    // than stored.
    if (tokens.refresh_token.value_or(QString()).isEmpty())
        throw GoogleAuthError::tokenExchange(
            QStringLiteral("Google did not return a refresh token. Remove Marrowvale "
                           "from your Google account permissions and sign in again."));
    auto learning = accountEmail(tokens);
    const QString email = co_await learning;
    attempt->throwIfCancelled();
    auto storing = storeSignIn(*tokens.refresh_token, email);
    co_await storing;
    // storeSignIn() does not check for cancellation; once it has written to the keyring the
    // sign-in counts as done.
    throwIfGone(self);
    // Caches the access token from the exchange so that the first Drive call needs no refresh.
    cacheAccessToken(tokens.access_token);
    co_return email;
}

QCoro::Task<> GoogleAuthManager::storeSignIn(QString refreshToken, QString email)
{
    // Built once and thrown at both failure points below.
    const GoogleAuthError notStored(GoogleAuthError::Kind::keyring,
        QStringLiteral("Marrowvale could not store the Google sign-in in the keyring."));
    const QPointer<GoogleAuthManager> self(this);
    // Read before it is overwritten, so that a failed e-mail write can put it back.
    auto readingPrevious = m_credentials.read(GoogleCredentialStore::refreshToken);
    const std::optional<QString> previous = co_await readingPrevious;
    throwIfGone(self);
    auto savingToken = m_credentials.save(refreshToken, GoogleCredentialStore::refreshToken);
    const bool tokenSaved = co_await savingToken;
    throwIfGone(self);
    if (!tokenSaved)
        throw notStored;
    auto savingEmail = m_credentials.save(email, GoogleCredentialStore::accountEmail);
    const bool emailSaved = co_await savingEmail;
    if (emailSaved)
        co_return;
    // Checked only on the failure path; on success the caller checks for itself.
    throwIfGone(self);
    // Half a sign-in is none: put back the token that was there before.
    if (previous) {
        auto restoring = m_credentials.save(*previous, GoogleCredentialStore::refreshToken);
        co_await restoring;
    } else {
        auto removing = m_credentials.remove(GoogleCredentialStore::refreshToken);
        co_await removing;
    }
    // Whatever the rollback managed, the caller gets the keyring error.
    throw notStored;
}

QUrl GoogleAuthManager::authorizationUrl(quint16 port, const QString& state, const QString& challenge) const
{
    // access_type offline and prompt consent ask Google for a refresh token, which performSignIn()
    // requires; S256 tells Google the challenge is a SHA-256 hash of the verifier.
    return PercentEncoding::withQuery(m_endpoints.authorization,
        {
            { QStringLiteral("client_id"), clientID() },
            { QStringLiteral("redirect_uri"), redirectUri(port) },
            { QStringLiteral("response_type"), QStringLiteral("code") },
            { QStringLiteral("scope"), QStringLiteral("openid email profile ") + driveFileScope },
            { QStringLiteral("access_type"), QStringLiteral("offline") },
            { QStringLiteral("prompt"), QStringLiteral("consent") },
            { QStringLiteral("state"), state },
            { QStringLiteral("code_challenge"), challenge },
            { QStringLiteral("code_challenge_method"), QStringLiteral("S256") },
        });
}

QCoro::Task<GoogleTokenResponse> GoogleAuthManager::exchange(QString code, QString verifier, quint16 port)
{
    const QPointer<GoogleAuthManager> self(this);
    auto secret = m_credentials.read(GoogleCredentialStore::clientSecret);
    // A missing secret is sent as an empty string, and Google then refuses the exchange.
    const QString clientSecret = (co_await secret).value_or(QString());
    throwIfGone(self);
    auto requesting = tokenRequest({
        { QStringLiteral("client_id"), clientID() },
        { QStringLiteral("client_secret"), clientSecret },
        { QStringLiteral("code"), code },
        { QStringLiteral("code_verifier"), verifier },
        { QStringLiteral("grant_type"), QStringLiteral("authorization_code") },
        { QStringLiteral("redirect_uri"), redirectUri(port) },
    });
    co_return co_await requesting;
}

QCoro::Task<GoogleTokenResponse> GoogleAuthManager::tokenRequest(PercentEncoding::Pairs body)
{
    // An invalid endpoint fails as a listener error before any request goes out.
    if (!m_endpoints.token.isValid())
        throw GoogleAuthError::server(QStringLiteral("Invalid token URL."));
    QNetworkRequest request(m_endpoints.token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    auto sending = exchangeHttp(
        m_network, request, QByteArrayLiteral("POST"), PercentEncoding::join(body), std::chrono::seconds(30));
    const HttpAnswer answer = co_await sending;
    // Status 0 is taken to mean that no HTTP answer arrived at all.
    if (answer.status == 0)
        throw GoogleAuthError::tokenExchange(QStringLiteral("No HTTP response."));
    if (answer.status != 200)
        throw GoogleAuthError::tokenExchange(
            QStringLiteral("HTTP %1. %2").arg(QString::number(answer.status), errorBodyText(answer.body)));
    co_return GoogleTokenResponse::decode(answer.body);
}

QCoro::Task<QString> GoogleAuthManager::accountEmail(GoogleTokenResponse tokens)
{
    // The e-mail comes from the ID token's payload when possible, which needs no network call;
    // otherwise the user-info endpoint is asked.
    if (tokens.id_token) {
        if (const std::optional<QJsonObject> payload = GoogleTokenResponse::jwtPayload(*tokens.id_token)) {
            if (const QJsonValue email = payload->value(QStringLiteral("email")); email.isString())
                co_return email.toString();
        }
    }
    // Never throws for want of an e-mail; the generic account label stands in.
    if (!m_endpoints.userInfo.isValid())
        co_return googleAccount;
    QNetworkRequest request(m_endpoints.userInfo);
    request.setRawHeader("Authorization", "Bearer " + tokens.access_token.toUtf8());
    auto asking = exchangeHttp(m_network, request, QByteArrayLiteral("GET"), {}, std::chrono::seconds(60));
    const HttpAnswer answer = co_await asking;
    // Any other status, or an answer without a string e-mail, quietly yields the generic label.
    if (answer.status == 200) {
        const QJsonDocument document = QJsonDocument::fromJson(answer.body);
        if (const QJsonValue email = document.object().value(QStringLiteral("email")); email.isString())
            co_return email.toString();
    }
    co_return googleAccount;
}

QCoro::Task<> GoogleAuthManager::disconnect()
{
    // State is cleared and published before the keyring removals, so the views update before the
    // awaits below.
    m_account.reset();
    invalidateAccessToken();
    Q_EMIT changed();
    const QPointer<GoogleAuthManager> self(this);
    auto removingToken = m_credentials.remove(GoogleCredentialStore::refreshToken);
    co_await removingToken;
    // The e-mail is not removed once the manager is gone.
    if (!self)
        co_return;
    auto removingEmail = m_credentials.remove(GoogleCredentialStore::accountEmail);
    co_await removingEmail;
}

QCoro::Task<> GoogleAuthManager::clearClient()
{
    const QPointer<GoogleAuthManager> self(this);
    // The secret goes first, then the identifier is cleared and the account forgotten.
    auto removingSecret = m_credentials.remove(GoogleCredentialStore::clientSecret);
    co_await removingSecret;
    if (!self)
        co_return;
    setClientID(QString());
    auto forgetting = disconnect();
    co_await forgetting;
}

void GoogleAuthManager::invalidateAccessToken()
{
    m_accessToken.reset();
    m_accessTokenExpiry.reset();
}

void GoogleAuthManager::cacheAccessToken(const QString& token)
{
    m_accessToken = token;
    // Expiry is now plus 3300 s, that is 55 minutes.
    m_accessTokenExpiry = m_clock.now().addSecs(accessTokenLifetime.count());
}

QCoro::Task<QString> GoogleAuthManager::accessToken()
{
    // Example: a cached token with 61 s left is returned; with 60 s or less, a refresh is made.
    if (m_accessToken && m_accessTokenExpiry && m_clock.now().secsTo(*m_accessTokenExpiry) > 60) {
        // A copy: GCC 12 moves out of the lvalue named in a co_return, which would empty the cache.
        const QString cached = *m_accessToken;
        co_return cached;
    }
    const QPointer<GoogleAuthManager> self(this);
    auto reading = m_credentials.read(GoogleCredentialStore::refreshToken);
    const std::optional<QString> refreshToken = co_await reading;
    throwIfGone(self);
    // No stored refresh token means no account, reported as notConnected.
    if (!refreshToken)
        throw GoogleAuthError(GoogleAuthError::Kind::notConnected);
    auto refreshing = refresh(*refreshToken);
    const QString token = co_await refreshing;
    throwIfGone(self);
    cacheAccessToken(token);
    co_return token;
}

QCoro::Task<QString> GoogleAuthManager::refresh(QString refreshToken)
{
    const QPointer<GoogleAuthManager> self(this);
    auto secret = m_credentials.read(GoogleCredentialStore::clientSecret);
    const QString clientSecret = (co_await secret).value_or(QString());
    throwIfGone(self);
    std::exception_ptr failure;
    bool revoked = false;
    try {
        auto requesting = tokenRequest({
            { QStringLiteral("client_id"), clientID() },
            { QStringLiteral("client_secret"), clientSecret },
            { QStringLiteral("refresh_token"), refreshToken },
            { QStringLiteral("grant_type"), QStringLiteral("refresh_token") },
        });
        const GoogleTokenResponse response = co_await requesting;
        co_return response.access_token;
    } catch (const GoogleAuthError& error) {
        failure = std::current_exception();
        // Only a tokenExchange error whose payload contains invalid_grant, in any letter case,
        // counts as a revoked grant; any other error is rethrown without signing out.
        revoked = error.kind() == GoogleAuthError::Kind::tokenExchange
            && error.payload().contains(QLatin1String("invalid_grant"), Qt::CaseInsensitive);
    }
    // The disconnect is awaited outside the handler because co_await cannot appear inside a catch
    // block.
    if (revoked && self) {
        auto forgetting = disconnect();
        co_await forgetting;
    }
    // Rethrows the original error after any sign-out; an exception that is not a GoogleAuthError
    // leaves through the try without reaching here.
    std::rethrow_exception(failure);
}

} // namespace mv
