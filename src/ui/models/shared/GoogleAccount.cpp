/*
 * Wraps the Google auth manager and credential store for the views. Queries pass straight through
 * to the manager, except that refresh-token state comes from the store's cache. Actions start the
 * manager's tasks, and changed() is forwarded from the manager. importClient() turns the outcome
 * of an import into the sentence shown to the user.
 */
#include "ui/models/shared/GoogleAccount.h"

#include "google/GoogleAuthError.h"
#include "google/GoogleAuthManager.h"
#include "google/GoogleCredentialStore.h"
#include "platform/DescribedError.h"

namespace mv {

namespace {

// What the user reads when an import fails. A secret the keyring refused is said plainly: nothing changed.
QString importFailure(std::exception_ptr failure)
{
    try {
        // The exception is rethrown so its type can be inspected.
        std::rethrow_exception(failure);
    } catch (const GoogleAuthError& error) {
        // Only the keyring kind gets its own sentence; other auth errors and every other exception
        // fall through to describeError().
        if (error.kind() == GoogleAuthError::Kind::keyring)
            return QStringLiteral("The client secret could not be stored in the keyring.");
    } catch (...) {
        // Said below, in the words every other view uses.
    }
    return describeError(failure);
}

} // namespace

GoogleAccount::GoogleAccount(GoogleAuthManager& auth, GoogleCredentialStore& credentials, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_credentials(credentials)
{
    connect(&m_auth, &GoogleAuthManager::changed, this, &GoogleAccount::changed);
}

bool GoogleAccount::isConfigured() const
{
    return m_auth.isConfigured();
}

QString GoogleAccount::clientID() const
{
    return m_auth.clientID();
}

const std::optional<QString>& GoogleAccount::account() const
{
    return m_auth.account();
}

bool GoogleAccount::isConnecting() const
{
    return m_auth.isConnecting();
}

const std::optional<QString>& GoogleAccount::lastError() const
{
    return m_auth.lastError();
}

const std::optional<QUrl>& GoogleAccount::signInAddress() const
{
    return m_auth.signInAddress();
}

bool GoogleAccount::hasRefreshToken() const
{
    // A cached token counts even when it is empty, unlike in isConnected().
    return m_credentials.cachedValue(GoogleCredentialStore::refreshToken).has_value();
}

bool GoogleAccount::isConnected() const
{
    // All three conditions are needed: a finished sign-in, a known account and a non-empty cached
    // token.
    return !isConnecting() && account()
        && !m_credentials.cachedValue(GoogleCredentialStore::refreshToken).value_or(QString()).isEmpty();
}

QCoro::Task<> GoogleAccount::readRefreshToken()
{
    // The read fills the store's cache; this task answers nothing itself.
    auto reading = m_credentials.read(QString(GoogleCredentialStore::refreshToken));
    co_await reading;
}

void GoogleAccount::signIn()
{
    QCoro::Task<> started = m_auth.connect();
}

void GoogleAccount::signOut()
{
    QCoro::Task<> started = m_auth.disconnect();
}

void GoogleAccount::cancelSignIn()
{
    m_auth.cancelSignIn();
}

void GoogleAccount::removeClient()
{
    QCoro::Task<> started = m_auth.clearClient();
}

// The account manager outlives every view, so the answer is made even when the page that asked has gone.
QCoro::Task<QString> GoogleAccount::importClient(QString path)
{
    GoogleAuthManager& auth = m_auth;
    // The exception is kept and described after the try block, since the answer is produced by a
    // single co_return.
    std::exception_ptr failure;
    try {
        auto importing = auth.importClientFile(path);
        co_await importing;
    } catch (...) {
        failure = std::current_exception();
    }
    // A success answers with the next step for the user; a failure answers with importFailure()'s
    // sentence.
    co_return failure ? importFailure(failure)
                      : QStringLiteral("Google OAuth client imported. Click Sign In with Google to connect.");
}

} // namespace mv
