#pragma once
// The device token's home: the Secret Service keyring, one entry per
// enrolled device under the service "app.quenmarlo.agent", named by the
// device id. The token is never written anywhere else.
//
// Every call here waits for the keyring, at most the limit of
// platform/keyring.h; make it from a task thread, never while holding a
// lock.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/secret_buffer.h"
#include "domain/product.h"
#include "platform/keyring.h"

namespace api {

inline constexpr std::string_view kCredentialService = domain::kAppId;

// Why the device's credential cannot be kept or read, in this order.
enum class CredentialProblem : std::uint8_t {
    Unavailable,  // no keyring answers, or the entry cannot be opened, written or deleted
    Missing,      // the device has no saved token
    Damaged,      // the saved token is not valid text
};

[[nodiscard]] std::string credential_problem_text(CredentialProblem problem);

// The entry of one device, opened but not yet read.
class DeviceCredential {
  public:
    // The entry's user name: the device id, 36 lower-case characters.
    [[nodiscard]] const std::string& user() const { return user_; }

  private:
    friend std::expected<DeviceCredential, CredentialProblem> open_device_credential(
        std::string_view device_id);
    explicit DeviceCredential(std::string user) : user_(std::move(user)) {}
    std::string user_;
};

// The entry named by the device id written as hyphenated lower-case UUID
// text. Unavailable when the id is not a UUID.
[[nodiscard]] std::expected<DeviceCredential, CredentialProblem> open_device_credential(
    std::string_view device_id);

// The token kept in the entry: Missing when there is none, Damaged when it
// is not valid UTF-8 text, Unavailable for any other failure of the keyring,
// one that stays locked or does not answer within `limit` included (the
// member may unlock it and retry; a locked keyring never counts as a missing
// token).
[[nodiscard]] std::expected<base::SecretBuffer, CredentialProblem> read_device_token(
    const DeviceCredential& credential,
    std::chrono::milliseconds limit = platform::kKeyringAnswerLimit);

// Stores the token under the device id; Unavailable on any failure.
[[nodiscard]] std::expected<void, CredentialProblem> save_device_token(
    std::string_view device_id, const base::SecretBuffer& token);

// Deletes the device's entry; no entry is success; Unavailable otherwise,
// also while the keyring stays locked.
[[nodiscard]] std::expected<void, CredentialProblem> delete_device_token(
    std::string_view device_id);

}  // namespace api
