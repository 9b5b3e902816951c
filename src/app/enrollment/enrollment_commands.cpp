// The commands of enrollment: the link kept for the popover, the preview of
// what it leads to, and the confirmation that connects this computer.
#include <array>
#include <utility>

#include "app/commands/args.h"
#include "app/commands/registry.h"
#include "app/enrollment/enroll_device.h"
#include "base/try.h"
#include "enrollment/preview.h"

namespace app {
namespace {

using shell::CommandCall;

CommandResult take_pending_link(App&, AppState& state, const CommandCall&) {
    auto link = state.pending_link.lock();
    // A poisoned slot holds nothing the popover could use.
    if (!link) return nullptr;
    std::optional<std::string> taken = std::exchange(**link, std::nullopt);
    return taken ? shell::Json(*taken) : shell::Json(nullptr);
}

// Network commands: the dispatcher runs them on the network pool, so the
// requests are made right here, holding no lock.
CommandResult preview_enrollment(App&, AppState& state, const CommandCall& call) {
    const std::string link = TRY(read_string_argument(call, "link"));
    const auto preview =
        TRY(enrollment::fetch_enrollment_preview(link, state.server.api.http_settings));
    return preview.to_json();
}

CommandResult confirm_enrollment(App& app, AppState& state, const CommandCall& call) {
    const std::string link = TRY(read_string_argument(call, "link"));
    const std::string fingerprint = TRY(read_string_argument(call, "fingerprintHex"));
    TRY(enroll_device(app, state, link, fingerprint));
    return nullptr;
}

constexpr std::array kCommands{
    CommandEntry{"take_pending_link", Way::Inline, Needs::State, take_pending_link},
    CommandEntry{"preview_enrollment", Way::Network, Needs::State, preview_enrollment},
    CommandEntry{"confirm_enrollment", Way::Network, Needs::State, confirm_enrollment},
};

}  // namespace

CommandTable enrollment_commands() { return kCommands; }

}  // namespace app
