#include "platform/keyring.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>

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

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;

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
    ErrorPtr error(raw_error);
    if (!stored || error) return std::unexpected(KeyringError::Unavailable);
    return {};
}

std::expected<base::SecretBuffer, KeyringError> read_password(std::string_view service,
                                                              std::string_view user) {
    const std::string service_text(service);
    const std::string user_text(user);
    GError* raw_error = nullptr;
    ValuePtr value(secret_password_lookup_binary_sync(credential_schema(), nullptr, &raw_error,
                                                      "service", service_text.c_str(), "username",
                                                      user_text.c_str(), nullptr));
    ErrorPtr error(raw_error);
    if (error) return std::unexpected(KeyringError::Unavailable);
    if (!value) return std::unexpected(KeyringError::NotFound);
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
    ErrorPtr error(raw_error);
    if (error) return std::unexpected(KeyringError::Unavailable);
    if (!removed) return std::unexpected(KeyringError::NotFound);
    return {};
}

}  // namespace platform
