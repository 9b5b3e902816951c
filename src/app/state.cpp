#include "app/state.h"

#include <stdexcept>

#include "base/try.h"

namespace app {

AppState& App::manage(std::unique_ptr<AppState> state) {
    if (owned_) throw std::logic_error("AppState is already under management");
    owned_ = std::move(state);
    state_.store(owned_.get(), std::memory_order_release);
    return *owned_;
}

std::expected<base::SecretBuffer, api::CredentialProblem> App::read_device_token_from_keyring(
    const std::string& device_id) {
    auto credential = TRY(api::open_device_credential(device_id));
    return api::read_device_token(credential);
}

}  // namespace app
