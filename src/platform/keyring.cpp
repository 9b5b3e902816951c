#include "platform/keyring.h"

#include <libsecret/secret.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/joined_text.h"
#include "base/task_pool.h"
#include "base/try.h"
#include "domain/product.h"
#include "handles/glib.h"

namespace platform {

namespace {

// Entries are matched by these two attributes alone, so entries written by
// another build of the schema are still found.
const SecretSchema* credential_schema() {
    static const SecretSchema schema = {
        base::joined<domain::kAppId, ".Credential">,
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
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
    return &schema;
}

struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;

using handles::GErrorPtr;
using handles::GObjectList;
using handles::GObjectPtr;

std::expected<GObjectPtr<SecretService>, KeyringError> default_service() {
    GError* raw = nullptr;
    auto service = GObjectPtr<SecretService>::adopt(
        secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    const GErrorPtr error(raw);
    if (error || !service) return std::unexpected(KeyringError::Unavailable);
    return service;
}

// The entries that match: the first, or all with SECRET_SEARCH_ALL in
// `flags`. A locked collection that holds one is unlocked on the way (the
// service may prompt); a failed unlock leaves its entries locked and without
// their secrets.
std::expected<GObjectList, KeyringError> search(SecretService* service, GHashTable* attributes,
                                                SecretSearchFlags flags) {
    GError* raw = nullptr;
    GObjectList items(secret_service_search_sync(
        service, credential_schema(), attributes,
        static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_UNLOCK), nullptr, &raw));
    const GErrorPtr error(raw);
    if (error) return std::unexpected(KeyringError::Unavailable);
    return items;
}

enum class DefaultCollection { Open, JustUnlocked, StaysLocked };

// Unlocks the default collection (where our entries are stored) when it is
// locked; the service may prompt. A missing default collection is open: it
// hides nothing.
std::expected<DefaultCollection, KeyringError> unlock_default_collection(SecretService* service) {
    GError* raw = nullptr;
    const auto collection = GObjectPtr<SecretCollection>::adopt(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    const GErrorPtr error(raw);
    if (error) return std::unexpected(KeyringError::Unavailable);
    if (!collection || !secret_collection_get_locked(collection.get())) {
        return DefaultCollection::Open;
    }
    GList objects{collection.get(), nullptr, nullptr};
    GList* raw_unlocked = nullptr;
    const gint count = secret_service_unlock_sync(service, &objects, nullptr, &raw_unlocked, &raw);
    const GObjectList unlocked(raw_unlocked);
    const GErrorPtr unlock_error(raw);
    // The count, not the proxy's Locked property: the property follows the
    // service's change signal, which this blocking call does not wait for.
    return count > 0 ? DefaultCollection::JustUnlocked : DefaultCollection::StaysLocked;
}

// The entries of `service_text` and `user_text`, never empty. A plain lookup
// answers an entry in a locked collection with neither a value nor an error,
// as if there were none; the search reports it and unlocks it. NotFound
// only when nothing matches while the default collection is open, since a
// locked keyring is no proof that an entry is missing (not every Secret
// Service lets a locked collection be searched): Locked then.
std::expected<GObjectList, KeyringError> find_entries(SecretService* service,
                                                      const std::string& service_text,
                                                      const std::string& user_text,
                                                      SecretSearchFlags flags) {
    const handles::GHashTablePtr attributes(
        secret_attributes_build(credential_schema(), "service", service_text.c_str(), "username",
                                user_text.c_str(), nullptr));
    GObjectList items = TRY(search(service, attributes.get(), flags));
    if (items) return items;
    switch (TRY(unlock_default_collection(service))) {
        case DefaultCollection::Open:
            return std::unexpected(KeyringError::NotFound);
        case DefaultCollection::StaysLocked:
            return std::unexpected(KeyringError::Locked);
        case DefaultCollection::JustUnlocked:
            break;
    }
    items = TRY(search(service, attributes.get(), flags));
    if (!items) return std::unexpected(KeyringError::NotFound);
    return items;
}

std::expected<void, KeyringError> store_now(const std::string& service_text,
                                            const std::string& user_text,
                                            const std::string& label_text,
                                            const base::SecretBuffer& password) {
    // libsecret copies the bytes into its own non-pageable memory and wipes
    // them when the value is released.
    ValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(password.data()),
                                    static_cast<gssize>(password.size()), "text/plain"));
    GError* raw_error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        credential_schema(), SECRET_COLLECTION_DEFAULT, label_text.c_str(), value.get(), nullptr,
        &raw_error, "service", service_text.c_str(), "username", user_text.c_str(), nullptr);
    const GErrorPtr error(raw_error);
    if (!stored || error) return std::unexpected(KeyringError::Unavailable);
    return {};
}

std::expected<base::SecretBuffer, KeyringError> read_now(const std::string& service,
                                                         const std::string& user) {
    const GObjectPtr<SecretService> secrets = TRY(default_service());
    const GObjectList items =
        TRY(find_entries(secrets.get(), service, user, SECRET_SEARCH_LOAD_SECRETS));
    auto* item = SECRET_ITEM(items->data);
    const ValuePtr value(secret_item_get_secret(item));
    if (!value) {
        return std::unexpected(secret_item_get_locked(item) ? KeyringError::Locked
                                                            : KeyringError::Unavailable);
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    if (length > 0 && !g_utf8_validate_len(bytes, length, nullptr)) {
        return std::unexpected(KeyringError::NotText);
    }
    base::SecretBuffer password(length);
    password.append(std::string_view(bytes, length));
    return password;
}

std::expected<void, KeyringError> delete_now(const std::string& service, const std::string& user) {
    const GObjectPtr<SecretService> secrets = TRY(default_service());
    const GObjectList items = TRY(find_entries(secrets.get(), service, user, SECRET_SEARCH_ALL));
    // An entry that stays locked cannot be deleted: it is not gone.
    bool kept_locked = false;
    for (GList* node = items.get(); node != nullptr; node = node->next) {
        auto* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) {
            kept_locked = true;
            continue;
        }
        GError* raw = nullptr;
        const gboolean deleted = secret_item_delete_sync(item, nullptr, &raw);
        const GErrorPtr error(raw);
        if (!deleted || error) return std::unexpected(KeyringError::Unavailable);
    }
    if (kept_locked) return std::unexpected(KeyringError::Locked);
    return {};
}

// The one worker every keyring call runs on, in the order they were asked
// for. It is never stopped or destroyed: a call the keyring leaves waiting
// may hold it until the process ends, and the pool's destructor would join
// it.
base::TaskPool& keyring_thread() {
    static base::TaskPool* const pool = new base::TaskPool(1);
    return *pool;
}

// A read its caller stopped waiting for is NoAnswer. Work that threw, or a
// thread that took no more work, is a keyring that failed.
KeyringError keyring_failure(base::TaskFailure failure) {
    switch (failure) {
        case base::TaskFailure::TimedOut:
            return KeyringError::NoAnswer;
        case base::TaskFailure::Threw:
        case base::TaskFailure::Refused:
            break;
    }
    return KeyringError::Unavailable;
}

// Runs `work` on the keyring thread and waits for its outcome, at most
// `limit` when there is one. A read not yet begun when its caller is told
// NoAnswer is not made: it would only bring up another prompt.
template <class Work>
auto on_keyring_thread(std::optional<std::chrono::milliseconds> limit, Work work)
    -> std::invoke_result_t<const Work&> {
    auto outcome = base::run_and_wait(keyring_thread(), std::move(work), limit);
    if (!outcome) return std::unexpected(keyring_failure(outcome.error()));
    return std::move(*outcome);
}

}  // namespace

std::expected<void, KeyringError> store_password(std::string_view service, std::string_view user,
                                                 std::string_view label,
                                                 const base::SecretBuffer& password) {
    return on_keyring_thread(
        std::nullopt,
        [service = std::string(service), user = std::string(user), label = std::string(label),
         password = password] { return store_now(service, user, label, password); });
}

std::expected<base::SecretBuffer, KeyringError> read_password(std::string_view service,
                                                              std::string_view user,
                                                              std::chrono::milliseconds limit) {
    return on_keyring_thread(limit, [service = std::string(service), user = std::string(user)] {
        return read_now(service, user);
    });
}

std::expected<void, KeyringError> delete_password(std::string_view service, std::string_view user) {
    return on_keyring_thread(std::nullopt,
                             [service = std::string(service), user = std::string(user)] {
                                 return delete_now(service, user);
                             });
}

}  // namespace platform
