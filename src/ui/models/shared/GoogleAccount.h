#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

namespace mv {

class GoogleAuthManager;
class GoogleCredentialStore;

// The Google account as the views show and change it: the OAuth client, the account signed in, signing in
// and out, and the client's import. The refresh token itself never leaves this object: views learn only
// whether there is one. changed() follows every change of the account; the services outlive this object.
class GoogleAccount : public QObject {
    Q_OBJECT
public:
    GoogleAccount(GoogleAuthManager& auth, GoogleCredentialStore& credentials, QObject* parent = nullptr);

    bool isConfigured() const;
    QString clientID() const;
    const std::optional<QString>& account() const;
    bool isConnecting() const;
    const std::optional<QString>& lastError() const;
    // Google's page while a sign-in waits for the browser.
    const std::optional<QUrl>& signInAddress() const;
    // Whether the keyring held a refresh token when it was last read (readRefreshToken()).
    bool hasRefreshToken() const;
    // Signed in, no sign-in under way, and a refresh token that is not empty.
    bool isConnected() const;

    // Reads the refresh token from the keyring into the cache that hasRefreshToken() and isConnected() read.
    QCoro::Task<> readRefreshToken();
    void signIn();
    void signOut();
    void cancelSignIn();
    void removeClient();
    // Imports an OAuth client file; answers what the user reads, for a success or a failure.
    QCoro::Task<QString> importClient(QString path);

Q_SIGNALS:
    void changed();

private:
    GoogleAuthManager& m_auth;
    GoogleCredentialStore& m_credentials;
};

} // namespace mv
