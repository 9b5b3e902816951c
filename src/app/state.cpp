#include "app/state.h"

#include <stdexcept>

#include "base/try.h"
#include "net/https_client.h"

namespace app {

AppState& App::manage(std::unique_ptr<AppState> state) {
    if (owned_) throw std::logic_error("AppState is already under management");
    owned_ = std::move(state);
    state_.store(owned_.get(), std::memory_order_release);
    return *owned_;
}

void share_connections(AppState& state, std::optional<std::string> ca_pem) {
    auto connections = std::make_shared<net::HttpsConnections>(std::move(ca_pem));
    state.server.api.http_settings.connections = connections;
    state.desk.desk_client.connections = std::move(connections);
}

std::expected<base::SecretBuffer, api::CredentialProblem> App::read_device_token_from_keyring(
    const std::string& device_id) {
    auto credential = TRY(api::open_device_credential(device_id));
    return api::read_device_token(credential);
}

}  // namespace app
