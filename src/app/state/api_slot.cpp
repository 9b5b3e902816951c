#include "app/state/api_slot.h"

namespace app {

void install_api_client(ApiSlot& slot, TotalsWindow& totals, api::ApiClient client) {
    {
        // With a poisoned lock the installed client stays and `client` is
        // dropped (and wiped) when this function returns.
        auto installed = slot.client.lock();
        if (installed) **installed = std::move(client);
    }
    forget_reported_capture_status(slot);
    reset_totals_window(totals);
}

void forget_api_client(ApiSlot& slot, TotalsWindow& totals) {
    {
        auto installed = slot.client.lock();
        if (installed) (*installed)->reset();
    }
    forget_reported_capture_status(slot);
    reset_totals_window(totals);
}

std::optional<api::ApiClient> current_api_client(ApiSlot& slot) {
    auto installed = slot.client.lock();
    if (!installed) return std::nullopt;
    return **installed;
}

void forget_reported_capture_status(ApiSlot& slot) {
    if (auto last = slot.last_capture_status.lock()) (*last)->reset();
}

}  // namespace app
