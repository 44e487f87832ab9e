#include "platform/SecretStore.h"

#include "platform/LoadedLibrary.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace mv::SecretStore {

namespace {

// libsecret and the GLib calls around it, found through libsecret (which depends on them).
struct Secret {
    decltype(&secret_attributes_build) attributesBuild;
    decltype(&secret_service_search_sync) serviceSearchSync;
    decltype(&secret_item_get_secret) itemGetSecret;
    decltype(&secret_value_new) valueNew;
    decltype(&secret_value_get) valueGet;
    decltype(&secret_value_unref) valueUnref;
    decltype(&secret_password_store_binary_sync) passwordStoreBinarySync;
    decltype(&secret_password_clear_sync) passwordClearSync;
    decltype(&g_cancellable_new) cancellableNew;
    decltype(&g_cancellable_cancel) cancellableCancel;
    decltype(&g_object_unref) objectUnref;
    decltype(&g_clear_error) clearError;
    decltype(&g_list_free_full) listFreeFull;
    decltype(&g_hash_table_unref) hashTableUnref;
};

// Loaded at the first keyring call; null when libsecret is missing, so that every call reads as a keyring
// that could not answer.
const Secret* secret()
{
    return loadedFunctions<Secret>(
        "libsecret-1.so.0", "The keyring cannot be used", [](LoadedLibrary& library) {
            return Secret {
                MV_RESOLVE(library, secret_attributes_build),
                MV_RESOLVE(library, secret_service_search_sync),
                MV_RESOLVE(library, secret_item_get_secret),
                MV_RESOLVE(library, secret_value_new),
                MV_RESOLVE(library, secret_value_get),
                MV_RESOLVE(library, secret_value_unref),
                MV_RESOLVE(library, secret_password_store_binary_sync),
                MV_RESOLVE(library, secret_password_clear_sync),
                MV_RESOLVE(library, g_cancellable_new),
                MV_RESOLVE(library, g_cancellable_cancel),
                MV_RESOLVE(library, g_object_unref),
                MV_RESOLVE(library, g_clear_error),
                MV_RESOLVE(library, g_list_free_full),
                MV_RESOLVE(library, g_hash_table_unref),
            };
        });
}

// Items are matched by their two attributes only, so items written by other tools with the same
// attributes (secret-tool) are found as well.
const SecretSchema* schema()
{
    static const SecretSchema value = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &value;
}

// Runs one synchronous libsecret call on a thread of its own and waits at most `timeout` for it. On time-out
// the call is cancelled and abandoned: the thread owns everything it touches, so it may finish later.
// Without libsecret nothing is called and the answer is none, as for a keyring that could not answer.
template <typename Result>
std::optional<Result> bounded(
    std::function<Result(const Secret&, GCancellable*)> call, std::chrono::milliseconds timeout)
{
    const Secret* functions = secret();
    if (!functions)
        return std::nullopt;
    struct Shared {
        const Secret& functions;
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<Result> result;
        GCancellable* cancellable = functions.cancellableNew();
        ~Shared() { functions.objectUnref(cancellable); }
    };
    auto shared = std::make_shared<Shared>(*functions);
    std::thread([shared, call = std::move(call)] {
        Result result = call(shared->functions, shared->cancellable);
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->finished.notify_all();
    }).detach();

    std::unique_lock lock(shared->mutex);
    const auto done = [&] { return shared->result.has_value(); };
    if (!shared->finished.wait_for(lock, timeout, done)) {
        // A short grace lets the cancelled call dismiss the prompt it may have opened before the caller goes
        // on (or the askpass process ends).
        functions->cancellableCancel(shared->cancellable);
        shared->finished.wait_for(lock, std::chrono::milliseconds(250), done);
        return std::nullopt;
    }
    return std::move(shared->result);
}

} // namespace

Lookup find(const QString& service, const QString& account, std::chrono::milliseconds timeout)
{
    auto found = bounded<Lookup>(
        [service = service.toUtf8(), account = account.toUtf8()](const Secret& s, GCancellable* cancellable) {
            Lookup lookup;
            GHashTable* attributes = s.attributesBuild(
                schema(), "service", service.constData(), "account", account.constData(), nullptr);
            GError* error = nullptr;
            // Without SECRET_SEARCH_UNLOCK a locked item comes back without its secret instead of raising an
            // unlock prompt: it is there, but cannot be read now.
            GList* items = s.serviceSearchSync(
                nullptr, schema(), attributes, SECRET_SEARCH_LOAD_SECRETS, cancellable, &error);
            if (error == nullptr && items == nullptr)
                lookup.outcome = LookupOutcome::notFound;
            for (GList* item = items; item && lookup.outcome != LookupOutcome::found; item = item->next) {
                if (SecretValue* value = s.itemGetSecret(static_cast<SecretItem*>(item->data))) {
                    gsize length = 0;
                    const gchar* bytes = s.valueGet(value, &length);
                    lookup = { LookupOutcome::found, QByteArray(bytes, qsizetype(length)) };
                    s.valueUnref(value);
                }
            }
            s.clearError(&error);
            s.listFreeFull(items, s.objectUnref);
            s.hashTableUnref(attributes);
            return lookup;
        },
        timeout);
    return found.value_or(Lookup {});
}

std::optional<QByteArray> lookup(
    const QString& service, const QString& account, std::chrono::milliseconds timeout)
{
    Lookup found = find(service, account, timeout);
    if (found.outcome != LookupOutcome::found)
        return std::nullopt;
    return std::move(found.secret);
}

bool store(const QString& service, const QString& account, const QByteArray& secret,
    std::chrono::milliseconds timeout)
{
    auto stored = bounded<bool>(
        [service = service.toUtf8(), account = account.toUtf8(), secret](
            const Secret& s, GCancellable* cancellable) {
            SecretValue* value = s.valueNew(secret.constData(), secret.size(), "text/plain");
            GError* error = nullptr;
            // Stores into the default collection, replacing an item with the same attributes in the same
            // call.
            const gboolean ok = s.passwordStoreBinarySync(schema(), SECRET_COLLECTION_DEFAULT, "", value,
                cancellable, &error, "service", service.constData(), "account", account.constData(), nullptr);
            s.valueUnref(value);
            s.clearError(&error);
            return ok == TRUE;
        },
        timeout);
    return stored.value_or(false);
}

RemoveOutcome erase(const QString& service, const QString& account, std::chrono::milliseconds timeout)
{
    auto answered = bounded<RemoveOutcome>(
        [service = service.toUtf8(), account = account.toUtf8()](const Secret& s, GCancellable* cancellable) {
            GError* error = nullptr;
            const gboolean removed = s.passwordClearSync(schema(), cancellable, &error, "service",
                service.constData(), "account", account.constData(), nullptr);
            const RemoveOutcome outcome = error != nullptr ? RemoveOutcome::failed
                : removed                                  ? RemoveOutcome::removed
                                                           : RemoveOutcome::nothingToRemove;
            s.clearError(&error);
            return outcome;
        },
        timeout);
    return answered.value_or(RemoveOutcome::failed);
}

bool remove(const QString& service, const QString& account, std::chrono::milliseconds timeout)
{
    return erase(service, account, timeout) != RemoveOutcome::failed;
}

} // namespace mv::SecretStore
