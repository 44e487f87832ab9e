/*
 * Exercises the Google sign-in manager end to end against a fake Google server, a fake browser
 * that follows the sign-in page, a manual clock and an in-memory keyring that records what is
 * stored. Each test builds a Fixture, which wires one GoogleAuthManager to those fakes. Most tests
 * then import the fake server's client with configure() before calling connect(), accessToken() or
 * another manager call. They then check the manager's account and lastError against what the
 * keyring holds and which requests the server recorded. Data-driven tests pair a _data table with
 * its test, and failureOf turns a task's thrown error into the text the rows compare against.
 */
#include "support/CountingSecretBackend.h"
#include "support/FakeBrowser.h"
#include "support/FakeGoogleServer.h"
#include "support/FakeGoogleSuite.h"
#include "support/IntegrationTimeout.h"
#include "support/LoopbackHttp.h"
#include "support/ManualClock.h"
#include "support/RecordingSystemLog.h"
#include "support/TaskOutcome.h"
#include "support/TempDir.h"

#include "google/GoogleAuthError.h"
#include "google/GoogleAuthManager.h"
#include "google/GoogleCredentialStore.h"
#include "google/GoogleEndpoints.h"
#include "google/OAuthLoopbackServer.h"
#include "google/OAuthPkce.h"
#include "google/PercentEncoding.h"
#include "model/ConfigurationStore.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtTest>

using namespace mv;
using namespace std::chrono_literals;
using mv::test::CountingSecretBackend;
using mv::test::FakeGoogleServer;
using mv::test::FakeGoogleSuite;

namespace {

// Names under which the credential store keeps each value; the tests read them back, and make the
// counting backend refuse them, to see what reached the keyring.
const QString clientSecretAccount = GoogleCredentialStore::clientSecret;
const QString refreshTokenAccount = GoogleCredentialStore::refreshToken;
const QString accountEmailAccount = GoogleCredentialStore::accountEmail;
// Shared by the two signInOutcomes rows where the keyring refuses a sign-in value; lastError must
// begin with this text.
const QString notStoredText = "Marrowvale could not store the Google sign-in in the keyring.";

// Builds an installed-app client JSON with one loopback redirect URI; the id and secret are
// written exactly as given, so padding and blanks reach the importer untouched.
QByteArray clientFile(const QString& id, const QString& secret)
{
    return QJsonDocument(QJsonObject { { "installed",
                             QJsonObject { { "client_id", id }, { "client_secret", secret },
                                 { "redirect_uris", QJsonArray { "http://localhost" } } } } })
        .toJson();
}

// The description of what a task threw, or the empty text when it returned.
template <typename T> QString failureOf(const test::TaskOutcome<T>& outcome)
{
    // A task that returned leaves no error, giving the empty text that tests compare against for
    // success.
    if (!outcome.error)
        return {};
    // The Google error types are caught before std::exception so that their own description is
    // used; an exception of any other type escapes this function.
    try {
        std::rethrow_exception(outcome.error);
    } catch (const GoogleAuthError& error) {
        return error.description();
    } catch (const GoogleTransportError& error) {
        return error.description();
    } catch (const GoogleDecodingError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// A desktop where nothing can show a web page.
struct NoBrowser final : UrlOpener {
    bool open(const QUrl&) override { return false; }
};

// The port of the loopback listener that Google's page at `address` redirects to.
quint16 redirectPort(const QUrl& address)
{
    // Reads the fully decoded redirect_uri query item; QUrl::port() gives -1 when that URI has no
    // port, which this cast turns into 65535.
    return quint16(QUrl(QUrlQuery(address).queryItemValue("redirect_uri", QUrl::FullyDecoded)).port());
}

// One of the manager's calls that waits on the keyring, by name, as a task of no value.
QCoro::Task<> keyringCall(QString name, GoogleAuthManager* manager)
{
    // Any name other than "load" or "disconnect" runs clearClient.
    if (name == "load") {
        auto loading = manager->load();
        co_await loading;
    } else if (name == "disconnect") {
        auto disconnecting = manager->disconnect();
        co_await disconnecting;
    } else {
        auto clearing = manager->clearClient();
        co_await clearing;
    }
}

const QString noBrowserText
    = "Marrowvale could not open your web browser. Open this address in a browser to sign in:";

// Everything a manager needs, around the fake server; `opener` plays the desktop (the fake browser when
// none).
struct Fixture {
    // Members are initialised in declaration order, so dir and clock exist before store uses them.
    // The manager, declared last, is built after everything it refers to and destroyed before any
    // of it; reordering the fields would hand it destroyed objects.
    explicit Fixture(FakeGoogleServer& server, UrlOpener* opener = nullptr)
        : store(dir.path(), clock)
        , credentials(backend)
        , manager(store, credentials, network, opener ? *opener : browser,
              GoogleEndpoints::at(server.baseUrl()), clock, log)
    {
    }

    // Imports the fake server's own client.
    bool configure()
    {
        // The file is written into the fixture's temporary directory; the result is whether the
        // import task ended without an error, so tests can QVERIFY it.
        const QString path = dir.write(
            "client.json", clientFile(FakeGoogleServer::clientID, FakeGoogleServer::clientSecret));
        return !test::waitForOutcome(manager.importClientFile(path)).error;
    }

    // QVERIFY inside a void helper returns only from the helper, so a failed connect marks the
    // test failed while the caller goes on.
    void connect() { QVERIFY(!test::waitForOutcome(manager.connect()).error); }

    test::TempDir dir;
    test::ManualClock clock;
    ConfigurationStore store;
    CountingSecretBackend backend;
    GoogleCredentialStore credentials;
    QNetworkAccessManager network;
    test::FakeBrowser browser;
    test::RecordingSystemLog log;
    GoogleAuthManager manager;
};

} // namespace

// Sign-in, tokens and the account against the fake Google server, with a fake browser behind the opener seam
// and an in-memory keyring that counts its calls.
class tst_GoogleAuthManager : public FakeGoogleSuite {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Resets the fake server and clears the three environment variables before each test, so
        // an override set by endpointOverride or clientFileAtLaunch cannot leak into the next
        // test.
        m_server.reset();
        for (const char* variable :
            { "MARROWVALE_GOOGLE_EPHEMERAL", "MARROWVALE_GOOGLE_CLIENT_JSON", "MARROWVALE_GOOGLE_ENDPOINT" })
            qunsetenv(variable);
    }

    void pkceValues()
    {
        const OAuthPkce first = OAuthPkce::make();
        const OAuthPkce second = OAuthPkce::make();
        const QRegularExpression alphabet("^[A-Za-z0-9_-]+$");
        // The challenge is the SHA-256 digest of the verifier in unpadded Base64url: the 32 digest
        // bytes give 43 characters, since 32 × 4 / 3 rounds up to 43.
        QCOMPARE(first.state.size(), 32);
        QCOMPARE(first.verifier.size(), 64);
        QCOMPARE(first.challenge.size(), 43);
        for (const QString& value : { first.state, first.verifier, first.challenge })
            QVERIFY2(alphabet.match(value).hasMatch(), qPrintable(value));
        const QByteArray digest
            = QCryptographicHash::hash(first.verifier.toUtf8(), QCryptographicHash::Sha256);
        QCOMPARE(first.challenge,
            QString::fromLatin1(
                digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
        // Two calls must draw fresh state and verifier values.
        QVERIFY(first.state != second.state && first.verifier != second.verifier);
    }

    void queryValuesAreEncodedWhole_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        // A plus becomes %2B and a blank becomes %20, never a plus, so a form decoder on the other
        // side cannot confuse the two.
        QTest::newRow("plus and blank") << "C++ projects" << QByteArray("C%2B%2B%20projects");
        QTest::newRow("secret") << FakeGoogleServer::clientSecret << QByteArray("s3cr%2Bt%2F%3D%26x");
        // Unreserved characters pass through unchanged.
        QTest::newRow("unreserved stay") << "aZ09-._~" << QByteArray("aZ09-._~");
        // A non-ASCII character is encoded as its two UTF-8 bytes.
        QTest::newRow("UTF-8") << QString::fromUtf8("é") << QByteArray("%C3%A9");
    }

    void queryValuesAreEncodedWhole()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        QCOMPARE(PercentEncoding::encode(value), encoded);
        // withQuery must keep the items in the order given and encode each value by the same rule;
        // this is checked on the encoded URL.
        const QUrl url
            = PercentEncoding::withQuery(QUrl("http://127.0.0.1:1/p"), { { "v", value }, { "w", "x" } });
        QCOMPARE(url.toEncoded(), "http://127.0.0.1:1/p?v=" + encoded + "&w=x");
    }

    void endpointOverride_data()
    {
        QTest::addColumn<QByteArray>("value"); // null: unset
        QTest::addColumn<QString>("origin"); // empty: Google's own
        // Only loopback http origins and https origins without a path or user info are accepted;
        // anything else falls back to Google's own endpoints.
        QTest::newRow("unset") << QByteArray() << QString();
        QTest::newRow("loopback http") << QByteArray("http://127.0.0.1:41234") << "http://127.0.0.1:41234";
        QTest::newRow("localhost") << QByteArray("http://localhost:8080/") << "http://localhost:8080";
        QTest::newRow("IPv6 loopback") << QByteArray("http://[::1]:5") << "http://[::1]:5";
        QTest::newRow("https anywhere") << QByteArray("https://google.example") << "https://google.example";
        QTest::newRow("plain http elsewhere") << QByteArray("http://google.example") << QString();
        QTest::newRow("a path") << QByteArray("http://127.0.0.1:1/evil") << QString();
        QTest::newRow("credentials") << QByteArray("https://user@google.example") << QString();
        QTest::newRow("another scheme") << QByteArray("ftp://localhost") << QString();
        QTest::newRow("not a URL") << QByteArray("127.0.0.1:41234") << QString();
    }

    void endpointOverride()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, origin);
        // A null value leaves the variable unset, which init guarantees.
        if (!value.isNull())
            qputenv(googleEndpointVariable, value);
        test::RecordingSystemLog log;
        const GoogleEndpoints endpoints = GoogleEndpoints::fromEnvironment(log);
        if (origin.isEmpty()) {
            QCOMPARE(endpoints, GoogleEndpoints::google());
            // A rejected override is logged once; an unset variable logs nothing.
            QCOMPARE(log.lines().size(), value.isNull() ? 0 : 1);
        } else {
            QCOMPARE(endpoints, GoogleEndpoints::at(QUrl(origin)));
            // The localhost row shows that a trailing slash is dropped before the endpoint paths
            // are appended.
            QCOMPARE(endpoints.token.toString(), origin + "/token");
            QCOMPARE(endpoints.uploadBase.toString(), origin + "/upload/drive/v3/files");
            QVERIFY(log.lines().isEmpty());
        }
        // Google's own authorization endpoint stays fixed whatever the override.
        QCOMPARE(GoogleEndpoints::google().authorization.toString(),
            QString("https://accounts.google.com/o/oauth2/v2/auth"));
    }

    void signInStoresTheAccount()
    {
        Fixture f(m_server);
        QVERIFY(!f.manager.isConfigured());
        QVERIFY(f.configure());
        QVERIFY(f.manager.isConfigured());
        // The spy is attached before connect so that it counts only the changes made during the
        // sign-in.
        QSignalSpy changed(&f.manager, &GoogleAuthManager::changed);
        f.connect();

        QCOMPARE(f.manager.account(), std::optional<QString>("person@example.com"));
        QCOMPARE(f.manager.lastError(), std::nullopt);
        QVERIFY(!f.manager.isConnecting());
        // More than one change is expected over a sign-in; the exact count is left open.
        QVERIFY(changed.size() >= 2);
        // The keyring holds a refresh token with a 1// prefix and the account's e-mail.
        QVERIFY(f.backend.stored(refreshTokenAccount).value_or("").startsWith("1//"));
        QCOMPARE(f.backend.stored(accountEmailAccount), std::optional<QString>("person@example.com"));

        // The browser came back to the listener and was told so.
        QCOMPARE(f.browser.opened(), 1);
        // The listener's answer to the browser may land after the sign-in task ends, hence the
        // retrying compare.
        MV_TRY_COMPARE(f.browser.finished(), 1);
        QCOMPARE(f.browser.lastPage().body, OAuthLoopbackServer::connectedPage());

        // The nine query items in order (the fake checks them too); the secret holding "+", "/", "=" and "&"
        // and the code holding "+" and "/" reached the token endpoint intact, or the exchange would have
        // failed.
        const QJsonArray auth = m_server.requestsTo("/o/oauth2/v2/auth");
        QCOMPARE(auth.size(), 1);
        // Collects the name of each query item as the fake server recorded it.
        QStringList names;
        for (const QJsonValue& item : auth.at(0).toObject().value("query").toArray())
            names << item.toArray().at(0).toString();
        QCOMPARE(names,
            QStringList({ "client_id", "redirect_uri", "response_type", "scope", "access_type", "prompt",
                "state", "code_challenge", "code_challenge_method" }));
        QCOMPARE(m_server.requestsTo("/token").size(), 1);
        // The e-mail came from the identity token, whose payload has no Base64 padding.
        QCOMPARE(m_server.requestsTo("/oauth2/v2/userinfo").size(), 0);
        // The first log line records the auth URL and the second records the opener's result, 1
        // because the fake browser opened the page.
        QVERIFY(f.log.lines().value(0).startsWith(
            "Google auth URL: " + m_server.baseUrl().toString() + "/o/oauth2/v2/auth?"));
        QCOMPARE(f.log.lines().value(1), QString("Google sign-in browser open result: 1"));

        // The token of the sign-in is used without another request.
        const auto token = test::waitForOutcome(f.manager.accessToken());
        QVERIFY(token.value && token.value->startsWith("ya29."));
        QCOMPARE(m_server.requestsTo("/token").size(), 1);
    }

    void connectTwiceRunsOneSignIn()
    {
        Fixture f(m_server);
        QVERIFY(f.configure());
        // connect() is held unawaited so that a second call runs while the first is still
        // connecting. The second call must join the first, leaving one browser open and one auth
        // request.
        QCoro::Task<> first = f.manager.connect();
        QVERIFY(f.manager.isConnecting());
        QVERIFY(!test::waitForOutcome(f.manager.connect()).error);
        QVERIFY(!test::waitForOutcome(std::move(first)).error);
        QCOMPARE(f.browser.opened(), 1);
        QCOMPARE(m_server.requestsTo("/o/oauth2/v2/auth").size(), 1);
        QCOMPARE(f.manager.account(), std::optional<QString>("person@example.com"));
    }

    void connectWithoutClient()
    {
        Fixture f(m_server);
        // connect() itself ends without error; the failure is reported only through lastError, and
        // no browser opens.
        f.connect();
        QCOMPARE(f.manager.lastError(),
            std::optional<QString>(
                "Google sign-in is not configured. Import the OAuth client JSON in Settings."));
        QVERIFY(!f.manager.isConnecting());
        QCOMPARE(f.browser.opened(), 0);
    }

    void signInOutcomes_data()
    {
        QTest::addColumn<QJsonObject>("knobs");
        QTest::addColumn<QString>("refusedAccount"); // the keyring refuses to store this one
        QTest::addColumn<QString>("account"); // the account after success, empty for a failure
        QTest::addColumn<QString>("error"); // lastError begins with this after a failure

        // The empty text fills the columns a row does not use.
        const QString none;
        QTest::newRow("denied") << QJsonObject { { "oauth.deny", true } } << none << none
                                << "Google sign-in did not complete. access_denied";
        QTest::newRow("no code") << QJsonObject { { "oauth.noCode", true } } << none << none
                                 << "Google sign-in did not complete. Google did not return a code.";
        QTest::newRow("error without value beside a code")
            << QJsonObject { { "oauth.errorWithoutValue", true } } << none << "person@example.com" << none;
        QTest::newRow("token answer 201") << QJsonObject { { "oauth.tokenStatus", 201 } } << none << none
                                          << "Google rejected the token exchange. HTTP 201. {";
        QTest::newRow("token answer 204") << QJsonObject { { "oauth.tokenStatus", 204 } } << none << none
                                          << "Google rejected the token exchange. HTTP 204. ";
        QTest::newRow("no refresh token")
            << QJsonObject { { "oauth.tokenOmit", QJsonArray { "refresh_token" } } } << none << none
            << "Google rejected the token exchange. Google did not return a refresh token. Remove Marrowvale "
               "from "
               "your Google account permissions and sign in again.";
        QTest::newRow("no access token")
            << QJsonObject { { "oauth.tokenOmit", QJsonArray { "access_token" } } } << none << none
            << "Google's token answer could not be read: \"access_token\" is missing.";
        QTest::newRow("not JSON") << QJsonObject { { "oauth.tokenBody", "<html>oops</html>" } } << none
                                  << none
                                  << "Google's token answer could not be read: it is not a JSON object.";
        QTest::newRow("e-mail from user-info")
            << QJsonObject { { "oauth.idToken", "none" } } << none << "person@example.com" << none;
        // With no e-mail in the identity token and the user-info request refused with 403, the
        // account falls back to the text "Google account".
        QTest::newRow("no e-mail anywhere")
            << QJsonObject { { "oauth.idToken", "noEmail" }, { "oauth.userinfoStatus", 403 } } << none
            << "Google account" << none;
        QTest::newRow("refresh token not stored")
            << QJsonObject() << refreshTokenAccount << none << notStoredText;
        QTest::newRow("e-mail not stored") << QJsonObject() << accountEmailAccount << none << notStoredText;
    }

    void signInOutcomes()
    {
        QFETCH(QJsonObject, knobs);
        QFETCH(QString, refusedAccount);
        QFETCH(QString, account);
        QFETCH(QString, error);
        Fixture f(m_server);
        QVERIFY(f.configure());
        // Knobs and refusals are set after configure so they shape only the sign-in, not the
        // client import.
        m_server.setKnobs(knobs);
        f.backend.refuseStores(refusedAccount);
        f.connect();

        QVERIFY(!f.manager.isConnecting());
        // An empty account column marks a row that must fail.
        if (account.isEmpty()) {
            QVERIFY2(f.manager.lastError().value_or("").startsWith(error),
                qPrintable(f.manager.lastError().value_or("")));
            QCOMPARE(f.manager.account(), std::nullopt);
            // A failed sign-in stores nothing.
            QCOMPARE(f.backend.stored(refreshTokenAccount), std::nullopt);
            QCOMPARE(f.backend.stored(accountEmailAccount), std::nullopt);
            // Error texts must never quote the access or refresh token, recognised by their ya29.
            // and 1// prefixes.
            QVERIFY(!f.manager.lastError()->contains("ya29.") && !f.manager.lastError()->contains("1//"));
        } else {
            QCOMPARE(f.manager.lastError(), std::nullopt);
            QCOMPARE(f.manager.account(), std::optional<QString>(account));
            QCOMPARE(f.backend.stored(accountEmailAccount), std::optional<QString>(account));
        }
        // Rows that fail before the browser opens have no page to wait for.
        if (f.browser.opened() > 0)
            MV_TRY_COMPARE(f.browser.finished(), 1);
    }

    void importClearAndDisconnect()
    {
        Fixture f(m_server);
        QVERIFY(f.configure());
        QCOMPARE(f.manager.clientID(), QString(FakeGoogleServer::clientID));
        QCOMPARE(
            f.backend.stored(clientSecretAccount), std::optional<QString>(FakeGoogleServer::clientSecret));
        // The import stamps the configuration with the clock's time and leaves its save pending.
        QCOMPARE(f.store.config().updatedAt, f.clock.now());
        QVERIFY(f.store.hasPendingSave());
        // The file is read after the clock moves on 1 s. It must hold the client ID but no part of
        // the secret, which lives only in the keyring.
        f.clock.advance(1s);
        const QByteArray saved = test::TempDir::read(f.dir.filePath("config.json"));
        QVERIFY(saved.contains(FakeGoogleServer::clientID));
        QVERIFY(!saved.contains("s3cr"));

        f.connect();
        QVERIFY(f.manager.account());
        // Importing again (a replaced client) forgets the account.
        const QString other = f.dir.write("other.json", clientFile(" other-id \n", " other-secret "));
        QVERIFY(!test::waitForOutcome(f.manager.importClientFile(other)).error);
        QCOMPARE(f.manager.clientID(), QString("other-id"));
        QCOMPARE(f.backend.stored(clientSecretAccount), std::optional<QString>("other-secret"));
        QCOMPARE(f.manager.account(), std::nullopt);
        QCOMPARE(f.backend.stored(refreshTokenAccount), std::nullopt);
        QCOMPARE(f.backend.stored(accountEmailAccount), std::nullopt);

        // Blank values, or a keyring that refuses the secret: nothing changes.
        const QString blank = f.dir.write("blank.json", clientFile("id", "  "));
        QCOMPARE(failureOf(test::waitForOutcome(f.manager.importClientFile(blank))),
            QString("That file is not a Google OAuth client JSON file."));
        // With the keyring refusing the secret, the import fails and the earlier client ID and
        // secret both stay.
        f.backend.refuseStores(clientSecretAccount);
        const QString third = f.dir.write("third.json", clientFile("third-id", "third-secret"));
        QCOMPARE(failureOf(test::waitForOutcome(f.manager.importClientFile(third))),
            QString(
                "Marrowvale could not store the OAuth client secret in the keyring. Nothing was imported."));
        QCOMPARE(f.manager.clientID(), QString("other-id"));
        QCOMPARE(f.backend.stored(clientSecretAccount), std::optional<QString>("other-secret"));

        // clearClient empties the stored client ID and removes the secret, leaving the manager
        // unconfigured.
        QVERIFY(!test::waitForOutcome(f.manager.clearClient()).error);
        QVERIFY(!f.manager.isConfigured());
        QCOMPARE(f.store.config().settings.googleClientID, QString());
        QCOMPARE(f.backend.stored(clientSecretAccount), std::nullopt);
    }

    void disconnectKeepsTheClient()
    {
        Fixture f(m_server);
        QVERIFY(f.configure());
        f.connect();
        // Disconnecting removes the refresh token and e-mail but keeps the client, so
        // accessToken() then fails and asks for a sign-in.
        QVERIFY(!test::waitForOutcome(f.manager.disconnect()).error);
        QCOMPARE(f.manager.account(), std::nullopt);
        QCOMPARE(f.backend.stored(refreshTokenAccount), std::nullopt);
        QCOMPARE(f.backend.stored(accountEmailAccount), std::nullopt);
        QVERIFY(f.manager.isConfigured());
        QCOMPARE(failureOf(test::waitForOutcome(f.manager.accessToken())),
            QString("Sign in with Google in Settings before running this destination."));
    }

    void clientFileAtLaunch()
    {
        // The environment path comes first, followed by two default file paths in the order
        // checked below.
        qputenv("MARROWVALE_GOOGLE_CLIENT_JSON", "/somewhere/client.json");
        QCOMPARE(GoogleAuthManager::clientFileCandidates().value(0), QString("/somewhere/client.json"));
        QVERIFY(GoogleAuthManager::clientFileCandidates().value(1).endsWith(
            "/Marrowvale/google-oauth-client.json"));
        QVERIFY(GoogleAuthManager::clientFileCandidates().value(2).endsWith("/google-oauth-client.json"));

        Fixture f(m_server);
        // The broken file lacks a client secret; the missing file is never written.
        const QString broken = f.dir.write("broken.json", "{\"installed\":{\"client_id\":\"a\"}}");
        const QString good = f.dir.write(
            "good.json", clientFile(FakeGoogleServer::clientID, FakeGoogleServer::clientSecret));
        const QString missing = f.dir.filePath("missing.json");

        // The outer optional is the task's value and the inner one is the path that was loaded. A
        // missing file is skipped, and a broken one leaves lastError set with nothing loaded.
        auto onlyBroken
            = test::waitForOutcome(f.manager.loadClientAutomatically(QStringList { missing, broken }));
        QVERIFY(onlyBroken.value && !*onlyBroken.value);
        QVERIFY(f.manager.lastError().has_value());
        QVERIFY(!f.manager.isConfigured());

        // Candidates are tried in order until one imports; the good file is reported and the
        // earlier error is cleared.
        auto loaded
            = test::waitForOutcome(f.manager.loadClientAutomatically(QStringList { missing, broken, good }));
        QCOMPARE(loaded.value, std::optional<std::optional<QString>>(good));
        QCOMPARE(f.manager.lastError(), std::nullopt);
        QVERIFY(f.manager.isConfigured());

        // Configured: no candidate is read.
        auto again = test::waitForOutcome(f.manager.loadClientAutomatically(QStringList { broken }));
        QVERIFY(again.value && !*again.value);
        QCOMPARE(f.manager.lastError(), std::nullopt);
    }

    void theAccessTokenIsCachedUntil60SecondsBeforeItsEnd()
    {
        Fixture f(m_server);
        QVERIFY(f.configure());
        f.connect();
        const QString first = test::waitForOutcome(f.manager.accessToken()).value.value_or("");
        // The token is still served from the cache 3239 s after sign-in, with no new /token
        // request. One more second reaches the point the test's name sets at 60 s before the
        // token's end, so the next call refreshes.
        f.clock.advance(3239s);
        const auto cached = test::waitForOutcome(f.manager.accessToken());
        QCOMPARE(failureOf(cached), QString());
        QCOMPARE(cached.value.value_or(""), first);
        QCOMPARE(m_server.requestsTo("/token").size(), 1);
        f.clock.advance(1s);
        const QString second = test::waitForOutcome(f.manager.accessToken()).value.value_or("");
        QVERIFY(second.startsWith("ya29.") && second != first);
        QCOMPARE(m_server.requestsTo("/token").size(), 2);
        // invalidateAccessToken drops the cached token and forces another refresh.
        f.manager.invalidateAccessToken();
        QVERIFY(test::waitForOutcome(f.manager.accessToken()).value.value_or(second) != second);
    }

    void refreshFailures_data()
    {
        QTest::addColumn<QString>("failure"); // "revoked", "REVOKED", "network"
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("revoked") << "revoked"
                                 << "Google rejected the token exchange. HTTP 400. " << true;
        QTest::newRow("revoked, in capitals") << "REVOKED"
                                              << "Google rejected the token exchange. HTTP 400. " << true;
        QTest::newRow("no network") << "network"
                                    << "Could not reach Google:" << false;
    }

    void refreshFailures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, error);
        QFETCH(bool, signedOut);
        Fixture f(m_server);
        QVERIFY(f.configure());
        f.connect();
        // Dropping the cached token makes accessToken() go to /token with the stored refresh
        // token.
        f.manager.invalidateAccessToken();
        // The network case closes the /token connection. The other cases revoke the grant on the
        // fake, with the error text in capitals for the REVOKED row.
        if (failure == "network")
            m_server.addFaults({ QJsonObject { { "path", "/token" }, { "close", true } } });
        else
            m_server.control("POST", "oauth/revoke", QJsonObject());
        if (failure == "REVOKED")
            m_server.setKnobs({ { "oauth.capitalErrors", true } });

        const QString text = failureOf(test::waitForOutcome(f.manager.accessToken()));
        QVERIFY2(text.startsWith(error), qPrintable(text));
        // A revoked grant signs out and deletes the refresh token, whatever the case of Google's
        // error; a network failure keeps both.
        QCOMPARE(!f.manager.account().has_value(), signedOut);
        QCOMPARE(!f.backend.stored(refreshTokenAccount).has_value(), signedOut);
        // Refresh failures reach the caller only as the thrown error; lastError stays empty.
        QCOMPARE(f.manager.lastError(), std::nullopt);
    }

    // Without a browser the sign-in says so at once, with Google's page to open by hand, and its listener
    // waits for that page: opened in a browser of the person's own, it completes the sign-in.
    void noBrowserLeavesTheAddressToOpen()
    {
        NoBrowser nothing;
        Fixture f(m_server, &nothing);
        QVERIFY(f.configure());
        // The task is held unawaited so the waiting state can be inspected.
        QCoro::Task<> signingIn = f.manager.connect();
        QVERIFY(f.manager.isConnecting());
        // The no-browser message is set at once, while the sign-in is still waiting.
        QCOMPARE(f.manager.lastError(), noBrowserText);
        const std::optional<QUrl> address = f.manager.signInAddress();
        QVERIFY(address);
        QVERIFY(address->toString().startsWith(m_server.baseUrl().toString() + "/o/oauth2/v2/auth?"));
        QCOMPARE(f.log.lines().value(1), QString("Google sign-in browser open result: 0"));

        test::FakeBrowser byHand;
        // A second fake browser opens the address by hand, which completes the waiting sign-in.
        byHand.open(*address);
        QVERIFY(!test::waitForOutcome(std::move(signingIn)).error);
        QCOMPARE(f.manager.account(), std::optional<QString>("person@example.com"));
        QCOMPARE(f.manager.lastError(), std::nullopt);
        // The address is cleared once the sign-in succeeds.
        QCOMPARE(f.manager.signInAddress(), std::nullopt);
        QVERIFY(!f.manager.isConnecting());
        MV_TRY_COMPARE(byHand.finished(), 1);
        QCOMPARE(byHand.lastPage().body, OAuthLoopbackServer::connectedPage());
    }

    // What reaches the listener before Google's redirect (another program on this machine, a page's icon, a
    // redirect with another state) is answered and ends nothing: the redirect that follows completes the
    // sign-in, with one code exchanged.
    void strayRequestsDoNotEndTheSignIn()
    {
        NoBrowser nothing;
        Fixture f(m_server, &nothing);
        QVERIFY(f.configure());
        QCoro::Task<> signingIn = f.manager.connect();
        const QUrl address = *f.manager.signInAddress();
        const quint16 port = redirectPort(address);
        const QUrl listener(QStringLiteral("http://127.0.0.1:%1").arg(port));

        // A request for any other path gets the not-the-redirect page.
        QCOMPARE(test::loopbackRequest(listener.resolved(QUrl("/favicon.ico"))).body,
            OAuthLoopbackServer::notTheRedirectPage());
        // With wrongState the fake redirects with a state that does not match. The listener
        // answers with the same page and keeps waiting, and no code is exchanged.
        m_server.setKnobs({ { "oauth.wrongState", true } });
        test::FakeBrowser stale;
        stale.open(address);
        MV_TRY_COMPARE(stale.finished(), 1);
        QCOMPARE(stale.lastPage().body, OAuthLoopbackServer::notTheRedirectPage());
        QVERIFY(f.manager.isConnecting());
        QCOMPARE(m_server.requestsTo("/token").size(), 0);

        // Setting the knob to null clears it, so the next redirect carries the right state.
        m_server.setKnobs({ { "oauth.wrongState", QJsonValue::Null } });
        test::FakeBrowser byHand;
        byHand.open(address);
        QVERIFY(!test::waitForOutcome(std::move(signingIn)).error);
        QCOMPARE(f.manager.account(), std::optional<QString>("person@example.com"));
        MV_TRY_COMPARE(byHand.finished(), 1);
        QCOMPARE(byHand.lastPage().body, OAuthLoopbackServer::connectedPage());
        QCOMPARE(m_server.requestsTo("/token").size(), 1);
        // Once the sign-in ends, its listener port no longer accepts connections.
        QVERIFY(test::connectionRefused(port));
    }

    // Cancel ends a waiting sign-in at once: its port is closed, nothing is stored and no message stays; a
    // new sign-in then runs whole.
    void cancelWhileWaiting()
    {
        NoBrowser nothing;
        Fixture f(m_server, &nothing);
        QVERIFY(f.configure());
        QCoro::Task<> signingIn = f.manager.connect();
        const quint16 port = redirectPort(*f.manager.signInAddress());
        // While waiting, the listener's port accepts connections.
        QVERIFY(!test::connectionRefused(port));
        QSignalSpy changed(&f.manager, &GoogleAuthManager::changed);
        f.manager.cancelSignIn();
        // Cancelling emits exactly one change.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!f.manager.isConnecting());
        QCOMPARE(f.manager.lastError(), std::nullopt);
        QCOMPARE(f.manager.signInAddress(), std::nullopt);
        // The cancelled task still ends without error.
        QVERIFY(!test::waitForOutcome(std::move(signingIn)).error);
        QVERIFY(test::connectionRefused(port));
        QCOMPARE(f.manager.account(), std::nullopt);
        QCOMPARE(f.manager.lastError(), std::nullopt);
        QCOMPARE(f.backend.stored(refreshTokenAccount), std::nullopt);

        // A fresh sign-in after the cancel must run from start to finish.
        QCoro::Task<> again = f.manager.connect();
        test::FakeBrowser byHand;
        byHand.open(*f.manager.signInAddress());
        QVERIFY(!test::waitForOutcome(std::move(again)).error);
        QCOMPARE(f.manager.account(), std::optional<QString>("person@example.com"));
        MV_TRY_COMPARE(byHand.finished(), 1);
    }

    // Cancel after the redirect, while the code is being exchanged: the sign-in ends at once, and the
    // exchange's late end changes nothing.
    void cancelDuringTheTokenExchange()
    {
        Fixture f(m_server);
        QVERIFY(f.configure());
        // A delay fault holds back the /token answer, so cancelSignIn lands while the exchange is
        // in flight.
        m_server.addFaults({ QJsonObject { { "path", "/token" }, { "delay", 600 } } });
        QCoro::Task<> signingIn = f.manager.connect();
        // Waits until the exchange request has reached the server.
        MV_TRY_COMPARE(m_server.requestsTo("/token").size(), 1);
        f.manager.cancelSignIn();
        QVERIFY(!f.manager.isConnecting());
        m_server.reset(); // drops the held token answer
        QVERIFY(!test::waitForOutcome(std::move(signingIn)).error);
        QVERIFY(!f.manager.isConnecting());
        QCOMPARE(f.manager.account(), std::nullopt);
        QCOMPARE(f.manager.lastError(), std::nullopt);
        QCOMPARE(f.backend.stored(refreshTokenAccount), std::nullopt);
        // The browser still gets its page from the listener.
        MV_TRY_COMPARE(f.browser.finished(), 1);
    }

    // A manager destroyed while one of its calls waits on the keyring: the call ends without touching it.
    void theManagerMayGoWhileItWaits_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("load") << "load";
        QTest::newRow("disconnect") << "disconnect";
        QTest::newRow("clear client") << "clearClient";
    }

    void theManagerMayGoWhileItWaits()
    {
        QFETCH(QString, call);
        Fixture f(m_server);
        // The stored values give load() something to read from the keyring.
        f.backend.store(refreshTokenAccount, "1//stored");
        f.backend.store(accountEmailAccount, "stored@example.com");
        // A separate manager is built so it can be destroyed while the fixture's own manager
        // stays.
        auto manager = std::make_unique<GoogleAuthManager>(f.store, f.credentials, f.network, f.browser,
            GoogleEndpoints::at(m_server.baseUrl()), f.clock, f.log);
        QCoro::Task<> waiting = keyringCall(call, manager.get());
        // Destroying the manager while its keyring call waits must let the task end without error
        // and without any request to the server.
        manager.reset();
        QCOMPARE(failureOf(test::waitForOutcome(std::move(waiting))), QString());
        QVERIFY(m_server.journal().isEmpty());
    }

    void aRestartShowsTheStoredAccountWithoutNetwork()
    {
        Fixture f(m_server);
        f.backend.store(refreshTokenAccount, "1//stored");
        f.backend.store(accountEmailAccount, "stored@example.com");
        QVERIFY(!test::waitForOutcome(f.manager.load()).error);
        QCOMPARE(f.manager.account(), std::optional<QString>("stored@example.com"));
        // An empty journal shows that loading the stored account made no request to the server.
        QVERIFY(m_server.journal().isEmpty());

        // Without a refresh token the stored e-mail is not shown.
        Fixture other(m_server);
        other.backend.store(accountEmailAccount, "stored@example.com");
        QVERIFY(!test::waitForOutcome(other.manager.load()).error);
        QCOMPARE(other.manager.account(), std::nullopt);
    }
};

// Runs the suite without a GUI application; the .moc include supplies the meta-object code for the
// Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(tst_GoogleAuthManager)
#include "tst_GoogleAuthManager.moc"
