#include "app/api_slot.h"

#include "app/state.h"

namespace app {

void install_api_client(AppState& state, api::ApiClient client) {
    {
        // With a poisoned lock the installed client stays and `client` is
        // dropped (and wiped) when this function returns.
        auto slot = state.server.api.client.lock();
        if (slot) **slot = std::move(client);
    }
    forget_reported_capture_status(state);
    reset_totals_window(state.status.totals_window);
}

void forget_api_client(AppState& state) {
    {
        auto slot = state.server.api.client.lock();
        if (slot) (*slot)->reset();
    }
    forget_reported_capture_status(state);
    reset_totals_window(state.status.totals_window);
}

std::optional<api::ApiClient> current_api_client(AppState& state) {
    auto slot = state.server.api.client.lock();
    if (!slot) return std::nullopt;
    return **slot;
}

void forget_reported_capture_status(AppState& state) {
    if (auto last = state.server.api.last_capture_status.lock()) (*last)->reset();
}

}  // namespace app
