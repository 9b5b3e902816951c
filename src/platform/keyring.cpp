#include "platform/keyring.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "base/try.h"
#include "platform/glib_ptr.h"

namespace platform {

namespace {

// Entries are matched by these two attributes alone, so entries written by
// another build of the schema are still found.
const SecretSchema* credential_schema() {
    static const SecretSchema schema = {
        "app.quenmarlo.agent.Credential",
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

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ObjectList = std::unique_ptr<GList, ObjectListFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

std::expected<ObjectPtr<SecretService>, KeyringError> default_service() {
    GError* raw = nullptr;
    ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    const GErrorPtr error(raw);
    if (error || !service) return std::unexpected(KeyringError::Unavailable);
    return service;
}

// The first entry that matches, none when there is none. A locked
// collection that holds it is unlocked on the way (the service may prompt);
// a failed unlock leaves the entry locked and without its secret.
std::expected<ObjectPtr<SecretItem>, KeyringError> find_item(SecretService* service,
                                                             GHashTable* attributes) {
    GError* raw = nullptr;
    const ObjectList items(secret_service_search_sync(
        service, credential_schema(), attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &raw));
    const GErrorPtr error(raw);
    if (error) return std::unexpected(KeyringError::Unavailable);
    if (!items) return ObjectPtr<SecretItem>();
    return ObjectPtr<SecretItem>(SECRET_ITEM(g_object_ref(items->data)));
}

enum class DefaultCollection { Open, JustUnlocked, StaysLocked };

// Unlocks the default collection (where our entries are stored) when it is
// locked; the service may prompt. A missing default collection is open: it
// hides nothing.
std::expected<DefaultCollection, KeyringError> unlock_default_collection(SecretService* service) {
    GError* raw = nullptr;
    const ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    const GErrorPtr error(raw);
    if (error) return std::unexpected(KeyringError::Unavailable);
    if (!collection || !secret_collection_get_locked(collection.get())) {
        return DefaultCollection::Open;
    }
    GList objects{collection.get(), nullptr, nullptr};
    GList* raw_unlocked = nullptr;
    const gint count = secret_service_unlock_sync(service, &objects, nullptr, &raw_unlocked, &raw);
    const ObjectList unlocked(raw_unlocked);
    const GErrorPtr unlock_error(raw);
    // The count, not the proxy's Locked property: the property follows the
    // service's change signal, which this blocking call does not wait for.
    return count > 0 ? DefaultCollection::JustUnlocked : DefaultCollection::StaysLocked;
}

}  // namespace

std::expected<void, KeyringError> store_password(std::string_view service, std::string_view user,
                                                 std::string_view label,
                                                 const base::SecretBuffer& password) {
    const std::string service_text(service);
    const std::string user_text(user);
    const std::string label_text(label);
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

std::expected<base::SecretBuffer, KeyringError> read_password(std::string_view service,
                                                              std::string_view user) {
    const std::string service_text(service);
    const std::string user_text(user);
    // A plain lookup answers an entry in a locked collection with neither a
    // value nor an error, as if there were no entry: the search reports the
    // entry and unlocks it.
    const ObjectPtr<SecretService> secrets = TRY(default_service());
    const Attributes attributes(secret_attributes_build(credential_schema(), "service",
                                                        service_text.c_str(), "username",
                                                        user_text.c_str(), nullptr));
    ObjectPtr<SecretItem> item = TRY(find_item(secrets.get(), attributes.get()));
    if (!item) {
        switch (TRY(unlock_default_collection(secrets.get()))) {
            case DefaultCollection::Open:
                return std::unexpected(KeyringError::NotFound);
            case DefaultCollection::StaysLocked:
                return std::unexpected(KeyringError::Locked);
            case DefaultCollection::JustUnlocked:
                item = TRY(find_item(secrets.get(), attributes.get()));
                if (!item) return std::unexpected(KeyringError::NotFound);
                break;
        }
    }
    const ValuePtr value(secret_item_get_secret(item.get()));
    if (!value) {
        return std::unexpected(secret_item_get_locked(item.get()) ? KeyringError::Locked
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

std::expected<void, KeyringError> delete_password(std::string_view service, std::string_view user) {
    const std::string service_text(service);
    const std::string user_text(user);
    GError* raw_error = nullptr;
    const gboolean removed =
        secret_password_clear_sync(credential_schema(), nullptr, &raw_error, "service",
                                   service_text.c_str(), "username", user_text.c_str(), nullptr);
    const GErrorPtr error(raw_error);
    if (error) return std::unexpected(KeyringError::Unavailable);
    if (!removed) return std::unexpected(KeyringError::NotFound);
    return {};
}

}  // namespace platform
