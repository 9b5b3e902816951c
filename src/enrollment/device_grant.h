#pragma once
// The server's half of enrolling this computer: POST "/v1/enrollment"
// issues a device id, a device token and the organization key; the token is
// kept in the keyring and the configuration fetched with it. Nothing local
// changes here; the switch-over of the store is the caller's.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/client.h"
#include "api/config.h"
#include "api/credential.h"
#include "base/secret_buffer.h"
#include "enrollment/error.h"
#include "enrollment/invitation_link.h"

namespace enrollment {

// The server's answer: {"device_id", "device_token", "public_key"} or the
// array of the three values.
struct EnrollmentBody {
    std::string device_id;  // lower-case hyphenated, whatever form the server wrote
    base::SecretBuffer device_token;
    std::string public_key;  // Base64, still to be decoded
};

[[nodiscard]] std::expected<EnrollmentBody, api::ApiError> decode_enrollment_body(
    std::string_view body);

// The keyring operations a grant needs; tests may count or fail them.
struct TokenKeeper {
    std::function<std::expected<void, api::CredentialProblem>(std::string_view,
                                                              const base::SecretBuffer&)>
        save = api::save_device_token;
    std::function<std::expected<void, api::CredentialProblem>(std::string_view)> remove =
        api::delete_device_token;
};

struct DeviceGrant {
    std::string server;     // the server's origin, no trailing "/"
    std::string device_id;  // lower-case hyphenated
    std::array<std::uint8_t, 32> public_key{};
    api::ApiClient client;  // the device's client, with its token
    api::AgentConfig config;
};

struct GrantRequest {
    const InvitationLink& link;
    std::string_view fingerprint_hex;  // the one the member reviewed
    std::string_view device_name;
    // The device id of the enrollment being replaced, if any: its keyring
    // entry is not removed when a failed grant stored the new token under
    // that same id.
    std::optional<std::string_view> replaced_device_id;
};

// Asks the server for the device, checks the key against the reviewed
// fingerprint, keeps the token, builds the device's client and fetches the
// configuration with it. A token stored before a later step fails is
// removed again, so that a failed enrollment leaves no credential behind.
[[nodiscard]] std::expected<DeviceGrant, EnrollmentError> obtain_device_grant(
    const GrantRequest& request, const api::HttpSettings& settings = {},
    const TokenKeeper& tokens = {});

}  // namespace enrollment
