#include "api/credential.h"

#include <fmt/format.h>

#include "base/try.h"
#include "base/uuid.h"
#include "platform/keyring.h"

namespace api {

std::string credential_problem_text(CredentialProblem problem) {
    switch (problem) {
        case CredentialProblem::Unavailable:
            return "The system keychain is not available. On Linux, install and unlock a Secret "
                   "Service keyring.";
        case CredentialProblem::Missing:
            return "This device has no saved credentials. Enroll it again with a new invitation "
                   "link.";
        case CredentialProblem::Damaged:
            return "The saved credentials of this device are damaged.";
    }
    return {};
}

std::expected<DeviceCredential, CredentialProblem> open_device_credential(
    std::string_view device_id) {
    auto user = base::canonical_uuid(device_id);
    if (!user) return std::unexpected(CredentialProblem::Unavailable);
    return DeviceCredential(std::move(*user));
}

std::expected<base::SecretBuffer, CredentialProblem> read_device_token(
    const DeviceCredential& credential, std::chrono::milliseconds limit) {
    auto token = platform::read_password(kCredentialService, credential.user(), limit);
    if (token) return std::move(*token);
    switch (token.error()) {
        case platform::KeyringError::NotFound:
            return std::unexpected(CredentialProblem::Missing);
        case platform::KeyringError::NotText:
            return std::unexpected(CredentialProblem::Damaged);
        // A keyring that stays locked, or whose unlock prompt is still open,
        // may be unlocked later: unlike a missing token, that leaves the
        // device's data where it is.
        case platform::KeyringError::Locked:
        case platform::KeyringError::NoAnswer:
        case platform::KeyringError::Unavailable:
            break;
    }
    return std::unexpected(CredentialProblem::Unavailable);
}

std::expected<void, CredentialProblem> save_device_token(std::string_view device_id,
                                                         const base::SecretBuffer& token) {
    const DeviceCredential credential = TRY(open_device_credential(device_id));
    const std::string label = fmt::format("{} device {}", domain::kProductName, credential.user());
    if (!platform::store_password(kCredentialService, credential.user(), label, token)) {
        return std::unexpected(CredentialProblem::Unavailable);
    }
    return {};
}

std::expected<void, CredentialProblem> delete_device_token(std::string_view device_id) {
    const DeviceCredential credential = TRY(open_device_credential(device_id));
    auto deleted = platform::delete_password(kCredentialService, credential.user());
    if (deleted || deleted.error() == platform::KeyringError::NotFound) return {};
    return std::unexpected(CredentialProblem::Unavailable);
}

}  // namespace api
