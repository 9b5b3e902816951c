#include "app/state.h"

#include <stdexcept>

namespace app {

AppState& App::manage(std::unique_ptr<AppState> state) {
    if (owned_) throw std::logic_error("AppState is already under management");
    owned_ = std::move(state);
    state_.store(owned_.get(), std::memory_order_release);
    return *owned_;
}

std::expected<base::SecretBuffer, api::CredentialProblem> App::read_device_token_from_keyring(
    const std::string& device_id) {
    auto credential = api::open_device_credential(device_id);
    if (!credential) return std::unexpected(credential.error());
    return api::read_device_token(*credential);
}

}  // namespace app
