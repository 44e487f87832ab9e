/*
 * Exercises GoogleCredentialStore over three kinds of keyring: a counting in-memory backend, a
 * backend whose lookups can be held back, and the real session keyring checked from outside with
 * secret-tool. Each store call is a coroutine, and the helpers below run it to completion with
 * QCoro::waitFor, so every test reads as straight-line code. The tests cover the ephemeral mode
 * driven by environment variables, the per-account cache that keeps the keyring from being asked
 * on each read, a save racing a lookup, and how refused or locked writes leave the old value. init
 * and cleanup clear the environment variables so that no row leaks its mode into the next.
 */
#include "support/CountingSecretBackend.h"
#include "support/OwnKeyring.h"

#include "google/GoogleCredentialStore.h"
#include "google/SecretBackend.h"

#include <QProcess>
#include <QSemaphore>
#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace mv;
using mv::test::CountingSecretBackend;

namespace {

// The account names the store uses for the client secret and the refresh token; the tests pass
// them as the account argument.
const QString clientSecret = GoogleCredentialStore::clientSecret;
const QString refreshToken = GoogleCredentialStore::refreshToken;

// These are all the variables the tests set. init and cleanup unset each of them, so a variable
// put by one row or test never seeds the next.
const char* const variables[] = { "MARROWVALE_GOOGLE_EPHEMERAL", "MARROWVALE_GOOGLE_CLIENT_SECRET",
    "MARROWVALE_GOOGLE_REFRESH_TOKEN", "MARROWVALE_GOOGLE_ACCOUNT" };

// These three wrappers block on the store's coroutines with QCoro::waitFor, so each step finishes
// before the next one starts and the backend's counters are settled when they are compared.
std::optional<QString> read(GoogleCredentialStore& store, const QString& account)
{
    return QCoro::waitFor(store.read(account));
}

bool save(GoogleCredentialStore& store, const QString& value, const QString& account)
{
    return QCoro::waitFor(store.save(value, account));
}

bool remove(GoogleCredentialStore& store, const QString& account)
{
    return QCoro::waitFor(store.remove(account));
}

// What secret-tool, an independent client of the same keyring, finds under the service and the account.
QStringList seenBySecretTool(const QString& account)
{
    // The real secret-tool binary gives a view of the keyring that shares no code and no cache
    // with the store.
    QProcess tool;
    tool.start("secret-tool",
        { "search", "--all", "service", QString::fromLatin1(googleKeyringService), "account", account });
    // After ten seconds the result is a one-item list naming the timeout, which can never equal an
    // expected list of secrets, so a hung tool fails the comparison instead of passing as empty.
    if (!tool.waitForFinished(10000))
        return { "secret-tool did not finish" };
    QStringList secrets;
    // Only lines starting with "secret = " are kept, and mid(9) drops exactly those nine
    // characters, leaving the secret itself.
    for (const QByteArray& line : tool.readAllStandardOutput().split('\n')) {
        if (line.startsWith("secret = "))
            secrets << QString::fromUtf8(line.mid(9));
    }
    return secrets;
}

// A keyring whose lookups answer what it held when they were asked, but only once released: a slow keyring
// that a save overtakes.
class HeldLookups final : public SecretBackend {
public:
    // The answer is taken before signalling, so it reflects what the keyring held when asked; a
    // save made while the lookup waits on m_release changes m_items but not this answer.
    Lookup lookup(const QString& account) override
    {
        const Lookup found = m_items.lookup(account);
        m_asked.release();
        m_release.acquire();
        return found;
    }
    bool store(const QString& account, const QString& value) override
    {
        return m_items.store(account, value);
    }
    bool remove(const QString& account) override { return m_items.remove(account); }

    // Both semaphores start at zero: waitUntilAsked returns only once a lookup has captured its
    // answer, and that lookup returns only after release.
    void waitUntilAsked() { m_asked.acquire(); }
    void release() { m_release.release(); }

private:
    // Stores and removals go straight to this inner backend without waiting; only lookups are
    // held.
    CountingSecretBackend m_items;
    QSemaphore m_asked;
    QSemaphore m_release;
};

} // namespace

// Runs on a keyring of its own (see main): it locks the keyring, which would disturb tests sharing the
// runner's.
class tst_GoogleCredentialStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        for (const char* variable : variables)
            qunsetenv(variable);
    }
    void cleanup() { init(); }

    // Each row sets the ephemeral flag (null leaves it unset), the client-secret variable, an
    // account, the steps run before reading, the value both the read and the cache must show, and
    // whether the backend saw any call. The rows use "1" for ephemeral mode; with "true" or "yes"
    // the store acts as in normal mode, going to the keyring and ignoring the variable.
    void modes_data()
    {
        QTest::addColumn<QByteArray>("ephemeral");
        QTest::addColumn<QByteArray>("variable"); // MARROWVALE_GOOGLE_CLIENT_SECRET, unset when null
        QTest::addColumn<QString>("account");
        QTest::addColumn<QStringList>("steps"); // "save:<value>", "delete"
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::addColumn<bool>("keyringUsed");

        const std::optional<QString> none;
        QTest::newRow("normal mode ignores the variable")
            << QByteArray() << QByteArray("from-env") << clientSecret << QStringList() << none << true;
        QTest::newRow("\"true\" is not ephemeral")
            << QByteArray("true") << QByteArray("from-env") << clientSecret << QStringList() << none << true;
        QTest::newRow("\"yes\" is not ephemeral")
            << QByteArray("yes") << QByteArray("from-env") << clientSecret << QStringList() << none << true;
        // With ephemeral mode on, an empty variable gives no value and still leaves the keyring
        // untouched.
        QTest::newRow("an empty variable reads as absent")
            << QByteArray("1") << QByteArray("") << clientSecret << QStringList() << none << false;
        QTest::newRow("the variable seeds the value")
            << QByteArray("1") << QByteArray("from-env") << clientSecret << QStringList()
            << std::optional<QString>("from-env") << false;
        QTest::newRow("a saved value wins over the variable")
            << QByteArray("1") << QByteArray("from-env") << clientSecret << QStringList { "save:in-memory" }
            << std::optional<QString>("in-memory") << false;
        QTest::newRow("after a delete the variable shows again")
            << QByteArray("1") << QByteArray("from-env") << clientSecret
            << QStringList { "save:in-memory", "delete" } << std::optional<QString>("from-env") << false;
        // The variable seeds only the client-secret account; another account reads as absent
        // unless it was saved in this store.
        QTest::newRow("another account is absent") << QByteArray("1") << QByteArray("from-env")
                                                   << QString("other") << QStringList() << none << false;
        QTest::newRow("another account once saved")
            << QByteArray("1") << QByteArray() << QString("other") << QStringList { "save:kept" }
            << std::optional<QString>("kept") << false;
    }

    void modes()
    {
        QFETCH(QByteArray, ephemeral);
        QFETCH(QByteArray, variable);
        QFETCH(QString, account);
        QFETCH(QStringList, steps);
        QFETCH(std::optional<QString>, expected);
        QFETCH(bool, keyringUsed);
        // A null QByteArray means "leave unset". An empty but non-null one is put, which is how
        // the empty-variable row differs from an unset variable.
        if (!ephemeral.isNull())
            qputenv("MARROWVALE_GOOGLE_EPHEMERAL", ephemeral);
        if (!variable.isNull())
            qputenv("MARROWVALE_GOOGLE_CLIENT_SECRET", variable);

        CountingSecretBackend backend;
        GoogleCredentialStore store(backend);
        // A step starting with "save:" saves the text after that five-character prefix; any other
        // step is taken as a delete.
        for (const QString& step : steps) {
            if (step.startsWith("save:"))
                QVERIFY(save(store, step.mid(5), account));
            else
                QVERIFY(remove(store, account));
        }
        QCOMPARE(read(store, account), expected);
        QCOMPARE(store.cachedValue(account), expected);
        // All three counters are summed, so any keyring traffic counts, not only lookups; in
        // ephemeral rows the total must stay zero even after saves and deletes.
        QCOMPARE(backend.lookups + backend.stores + backend.removals > 0, keyringUsed);
    }

    void anEphemeralValueSeededOnceStaysWhenTheEnvironmentChanges()
    {
        qputenv("MARROWVALE_GOOGLE_EPHEMERAL", "1");
        qputenv("MARROWVALE_GOOGLE_REFRESH_TOKEN", "first");
        CountingSecretBackend backend;
        GoogleCredentialStore store(backend);
        QCOMPARE(read(store, refreshToken), std::optional<QString>("first"));
        // The store already holds "first" for this account, so the changed variable does not
        // change its answer.
        qputenv("MARROWVALE_GOOGLE_REFRESH_TOKEN", "second");
        QCOMPARE(read(store, refreshToken), std::optional<QString>("first"));
    }

    // Views ask on every redraw: only the first read of an account may reach the keyring.
    void theKeyringIsQueriedOncePerAccount()
    {
        CountingSecretBackend backend;
        GoogleCredentialStore store(backend);
        // Absence is cached too: the second read of a missing token leaves the lookup count at
        // one.
        QCOMPARE(read(store, refreshToken), std::nullopt);
        QCOMPARE(read(store, refreshToken), std::nullopt);
        QCOMPARE(backend.lookups.load(), 1);

        // A save fills the cache, so the read after it is answered without a second lookup.
        QVERIFY(save(store, "token", refreshToken));
        QCOMPARE(read(store, refreshToken), std::optional<QString>("token"));
        QCOMPARE(store.cachedValue(refreshToken), std::optional<QString>("token"));
        QCOMPARE(backend.lookups.load(), 1);

        // A keyring that could not answer is asked again next time.
        backend.failLookups = true;
        // With lookups failing, each of these two reads asks again, so the count goes from one to
        // three and nothing is cached for the client secret.
        QCOMPARE(read(store, clientSecret), std::nullopt);
        QCOMPARE(read(store, clientSecret), std::nullopt);
        QCOMPARE(backend.lookups.load(), 3);
        QCOMPARE(store.cachedValue(clientSecret), std::nullopt);
    }

    // Signing in while a view's first read of the token is still with the keyring: the read's old answer
    // ("none") never hides the token saved since.
    void aSaveOvertakesAReadUnderWay()
    {
        HeldLookups backend;
        GoogleCredentialStore store(backend);
        // The read task starts at once and is parked inside the backend's lookup, which has
        // already captured "no value".
        QCoro::Task<std::optional<QString>> reading = store.read(refreshToken);
        backend.waitUntilAsked();
        QVERIFY(save(store, "token", refreshToken));
        // The release comes only after the save has returned, so the lookup's old "none" arrives
        // last; the store must not let it replace the saved token.
        backend.release();
        QCOMPARE(QCoro::waitFor(std::move(reading)), std::optional<QString>("token"));
        QCOMPARE(store.cachedValue(refreshToken), std::optional<QString>("token"));
    }

    void aRefusedSaveKeepsTheCachedValue()
    {
        CountingSecretBackend backend;
        GoogleCredentialStore store(backend);
        QVERIFY(save(store, "old", refreshToken));
        // From here the backend refuses stores for this account, so the failed save must leave
        // both the cache and the backend holding "old".
        backend.refuseStores(refreshToken);
        QVERIFY(!save(store, "new", refreshToken));
        QCOMPARE(read(store, refreshToken), std::optional<QString>("old"));
        QCOMPARE(backend.stored(refreshToken), std::optional<QString>("old"));
    }

    void theRealKeyringHoldsTheItems()
    {
        // This is the keyring that main sets up through execWithOwnKeyring, reached under the
        // store's keyring service name.
        KeyringSecretBackend keyring;
        GoogleCredentialStore store(keyring);
        QCOMPARE(read(store, "account-email"), std::nullopt);
        QVERIFY(save(store, "person@example.com", "account-email"));
        QCOMPARE(seenBySecretTool("account-email"), QStringList { "person@example.com" });

        // A second process-wide store (a restart) finds it in the keyring.
        GoogleCredentialStore restarted(keyring);
        QCOMPARE(read(restarted, "account-email"), std::optional<QString>("person@example.com"));

        QVERIFY(remove(restarted, "account-email"));
        QVERIFY(seenBySecretTool("account-email").isEmpty());
        // A second remove of an item that is already gone reports failure, and the read after it
        // finds nothing.
        QVERIFY(!remove(restarted, "account-email"));
        QCOMPARE(read(restarted, "account-email"), std::nullopt);
    }

    void aLockedKeyringKeepsTheOldSecret()
    {
        KeyringSecretBackend keyring;
        GoogleCredentialStore store(keyring);
        QVERIFY(save(store, "old-token", refreshToken));
        // The lock comes after the save, so the keyring holds "old-token" while it is locked.
        QVERIFY(test::lockDefaultKeyring());

        QVERIFY(!save(store, "new-token", refreshToken));
        QCOMPARE(store.cachedValue(refreshToken), std::optional<QString>("old-token"));
        // A locked item is neither read nor remembered as missing.
        GoogleCredentialStore restarted(keyring);
        QCOMPARE(read(restarted, refreshToken), std::nullopt);

        QVERIFY(test::unlockDefaultKeyring());
        // After unlocking, the same store finds the item, which shows that the earlier failed read
        // was not cached as missing.
        QCOMPARE(read(restarted, refreshToken), std::optional<QString>("old-token"));
        QCOMPARE(seenBySecretTool(refreshToken), QStringList { "old-token" });
    }
};

// The QCoreApplication exists before the suite runs, and execWithOwnKeyring runs the suite against
// a keyring of its own instead of the caller's.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    tst_GoogleCredentialStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return mv::test::execWithOwnKeyring(test, argc, argv);
}

#include "tst_GoogleCredentialStore.moc"
