// The commands of enrollment: the link kept for the popover, the preview of
// what it leads to, and the confirmation that connects this computer.
#include <array>
#include <utility>

#include "app/commands/args.h"
#include "app/commands/registry.h"
#include "app/enrollment/enroll_device.h"
#include "enrollment/preview.h"

namespace app {
namespace {

using shell::CommandCall;

void take_pending_link(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto link = state->pending_link.lock();
    // A poisoned slot holds nothing the popover could use.
    if (!link) return call.responder.ok(nullptr);
    std::optional<std::string> taken = std::exchange(**link, std::nullopt);
    call.responder.ok(taken ? shell::Json(*taken) : shell::Json(nullptr));
}

// Network commands: the dispatcher runs them on the network pool, so the
// requests are made right here, holding no lock.
void preview_enrollment(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    const auto link = read_string_argument(call, "link");
    if (!link) return call.responder.fail(link.error().user_text());
    const auto preview =
        enrollment::fetch_enrollment_preview(*link, state->server.api.http_settings);
    if (!preview) return call.responder.fail(preview.error().user_text());
    call.responder.ok(preview->to_json());
}

void confirm_enrollment(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    const auto link = read_string_argument(call, "link");
    if (!link) return call.responder.fail(link.error().user_text());
    const auto fingerprint = read_string_argument(call, "fingerprintHex");
    if (!fingerprint) return call.responder.fail(fingerprint.error().user_text());
    const auto enrolled = enroll_device(app, *state, *link, *fingerprint);
    if (!enrolled) return call.responder.fail(enrolled.error());
    call.responder.ok(nullptr);
}

constexpr std::array kCommands{
    CommandEntry{"take_pending_link", Way::Inline, take_pending_link},
    CommandEntry{"preview_enrollment", Way::Network, preview_enrollment},
    CommandEntry{"confirm_enrollment", Way::Network, confirm_enrollment},
};

}  // namespace

CommandTable enrollment_commands() { return kCommands; }

}  // namespace app
