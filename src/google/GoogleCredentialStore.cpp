/*
 * Keeps the program's Google secrets per account name, reading them from a keyring backend on the
 * worker pool and caching each answer in memory so later reads need no keyring call. fromCache
 * gives three states: the outer optional is empty when the account is unknown, the inner one is
 * empty when the keyring said it has no such item, and otherwise it holds the cached text. read()
 * fills that cache, while save() and remove() update it and bump a per-account write counter.
 * read() compares that counter before and after its lookup so a slow answer cannot overwrite a
 * newer write. When the ephemeral switch is set, only the in-memory map and the environment are
 * used.
 */
#include "google/GoogleCredentialStore.h"

#include "google/SecretBackend.h"
#include "platform/WorkerPool.h"

#include <qcoro/qcorofuture.h>

namespace mv {

namespace {

// Maps each of the three known account names to its environment variable; any other name has none,
// so readEphemeral answers none for it.
std::optional<QLatin1StringView> environmentVariable(const QString& account)
{
    if (account == GoogleCredentialStore::clientSecret)
        return QLatin1StringView("MARROWVALE_GOOGLE_CLIENT_SECRET");
    if (account == GoogleCredentialStore::refreshToken)
        return QLatin1StringView("MARROWVALE_GOOGLE_REFRESH_TOKEN");
    if (account == GoogleCredentialStore::accountEmail)
        return QLatin1StringView("MARROWVALE_GOOGLE_ACCOUNT");
    return std::nullopt;
}

} // namespace

GoogleCredentialStore::GoogleCredentialStore(SecretBackend& backend)
    : m_backend(backend)
{
}

bool GoogleCredentialStore::isEphemeral()
{
    // Read on every call, so a change to the variable while the program runs switches the mode for
    // the next call.
    return qEnvironmentVariable("MARROWVALE_GOOGLE_EPHEMERAL") == QLatin1String("1");
}

std::optional<QString> GoogleCredentialStore::readEphemeral(const QString& account) const
{
    const std::lock_guard lock(m_lock);
    // A value saved in memory wins over the environment; the environment is only a seed.
    if (const auto found = m_ephemeral.constFind(account); found != m_ephemeral.constEnd())
        return *found;
    const std::optional<QLatin1StringView> variable = environmentVariable(account);
    if (!variable)
        return std::nullopt;
    const QString value = qEnvironmentVariable(variable->data());
    // An empty or unset variable counts as no value and is not remembered, so the environment is
    // asked again on the next read.
    if (value.isEmpty())
        return std::nullopt;
    // m_ephemeral is mutable because this const method remembers the seeded value under the lock.
    m_ephemeral.insert(account, value);
    return value;
}

std::optional<std::optional<QString>> GoogleCredentialStore::fromCache(const QString& account) const
{
    const std::lock_guard lock(m_lock);
    // A cached text is returned even if the account is also somewhere else; found and notFound
    // keep the two collections exclusive by removing from the other.
    if (const auto found = m_cached.constFind(account); found != m_cached.constEnd())
        return std::optional<QString>(*found);
    if (m_absent.contains(account))
        return std::optional<QString>();
    return std::nullopt;
}

std::optional<QString> GoogleCredentialStore::cachedValue(const QString& account) const
{
    if (isEphemeral())
        return readEphemeral(account);
    // value_or collapses "not read yet" and "keyring has no such item" into the same none.
    return fromCache(account).value_or(std::nullopt);
}

QCoro::Task<std::optional<QString>> GoogleCredentialStore::read(QString account)
{
    if (isEphemeral())
        co_return readEphemeral(account);
    if (std::optional<std::optional<QString>> cached = fromCache(account))
        co_return *cached;

    // Snapshot of the write counter for this account before the lookup starts; value() gives 0 for
    // an account never written.
    quint64 writesBefore = 0;
    {
        const std::lock_guard lock(m_lock);
        writesBefore = m_writes.value(account);
    }
    // The lambda captures the backend by reference and the account by value, because it runs on
    // another thread after this frame suspends.
    SecretBackend& backend = m_backend;
    QFuture<SecretBackend::Lookup> asking
        = WorkerPool::run([&backend, account] { return backend.lookup(account); });
    const SecretBackend::Lookup found = co_await asking;

    // The lock is taken only after the await returns, so it is never held while the keyring is
    // asked.
    const std::lock_guard lock(m_lock);
    // Example: the snapshot is 0, and save() finishes during the lookup, raising the counter to 1.
    // The cached saved text is returned instead of the older lookup answer. After a remove() there
    // is no cached entry, so the answer is none.
    if (m_writes.value(account) != writesBefore) {
        // Written while the keyring was asked: what was written is newer than the answer.
        if (const auto written = m_cached.constFind(account); written != m_cached.constEnd())
            co_return *written;
        co_return std::nullopt;
    }
    switch (found.outcome) {
    case SecretBackend::Outcome::found:
        m_cached.insert(account, found.value);
        m_absent.remove(account);
        co_return found.value;
    case SecretBackend::Outcome::notFound:
        m_cached.remove(account);
        m_absent.insert(account);
        co_return std::nullopt;
    // A failure caches nothing and leaves m_absent alone, so the next read asks the keyring again.
    case SecretBackend::Outcome::failed:
        break;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> GoogleCredentialStore::save(QString value, QString account)
{
    if (isEphemeral()) {
        const std::lock_guard lock(m_lock);
        m_ephemeral.insert(account, value);
        co_return true;
    }
    SecretBackend& backend = m_backend;
    QFuture<bool> storing
        = WorkerPool::run([&backend, account, value] { return backend.store(account, value); });
    const bool stored = co_await storing;
    // The cache changes only after the backend reports success; a failed store leaves the old
    // cache and counter as they were.
    if (stored) {
        const std::lock_guard lock(m_lock);
        m_cached.insert(account, value);
        m_absent.remove(account);
        ++m_writes[account];
    }
    co_return stored;
}

QCoro::Task<bool> GoogleCredentialStore::remove(QString account)
{
    if (isEphemeral()) {
        const std::lock_guard lock(m_lock);
        m_ephemeral.remove(account);
        co_return true;
    }
    SecretBackend& backend = m_backend;
    QFuture<bool> removing = WorkerPool::run([&backend, account] { return backend.remove(account); });
    const bool removed = co_await removing;
    // The cache is cleared and the counter bumped whether or not the backend removed anything. The
    // account is not marked absent either, so the next read asks the keyring afresh, and any
    // lookup still in flight is discarded.
    const std::lock_guard lock(m_lock);
    m_cached.remove(account);
    m_absent.remove(account);
    ++m_writes[account];
    co_return removed;
}

} // namespace mv
