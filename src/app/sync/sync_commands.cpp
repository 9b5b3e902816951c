// Commands of the synchronisation with the organization's server.
#include <array>

#include "api/agent_reports.h"
#include "app/commands/registry.h"
#include "app/state/api_slot.h"
#include "app/status_changed.h"
#include "base/try.h"
#include "domain/privacy_notice.h"
#include "engine/notices.h"

namespace app {

namespace {

// POST "/v1/agent/privacy-notice" with this build's version; on success
// records the acceptance, wakes the synchronisation loop (whose next round
// uploads what waited for it) and sends "status-changed".
CommandResult accept_privacy_notice(App& app, AppState& state, const shell::CommandCall&) {
    auto client = current_api_client(state.server.api);
    if (!client) return refuse("you are not connected to a server");

    auto sent = api::send_privacy_notice_acceptance(*client, domain::kPrivacyNoticeVersion);
    if (!sent) {
        const api::ErrorDetail* detail = sent.error().detail();
        if (detail != nullptr && detail->code == "privacy_notice_outdated") {
            return refuse(
                "Your organization's server does not have this privacy notice yet. Ask the owner "
                "to update the server, then try again.");
        }
        return refuse(sent.error());
    }
    TRY(engine::accept_privacy_notice_locally(*state.engine));
    // The next round uploads the day plans and breaks held back until now.
    state.server.sync_wake->notify();
    emit_status_changed(app);
    return nullptr;
}

constexpr std::array kCommands{
    CommandEntry{"accept_privacy_notice", Way::Network, Needs::State, accept_privacy_notice},
};

}  // namespace

std::span<const CommandEntry> sync_commands() { return kCommands; }

}  // namespace app
