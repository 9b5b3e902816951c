#include <array>

#include "app/commands/args.h"
#include "app/commands/registry.h"
#include "app/timer_service.h"

namespace app {

namespace {

using shell::CommandCall;

void start_timer(App& app, CommandCall& call) {
    if (managed_state(app, call)) answer(call, switch_timer(app, /*pause=*/false));
}

void pause_timer(App& app, CommandCall& call) {
    if (managed_state(app, call)) answer(call, switch_timer(app, /*pause=*/true));
}

void set_note_draft(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto note = read_string_argument(call, "note");
    if (!note) return call.responder.fail(note.error().user_text());
    answer(call, engine::store_note_draft(*state->engine, std::move(*note)));
}

void quit_app(App& app, CommandCall& call) {
    if (managed_state(app, call)) answer(call, quit_agent(app));
}

constexpr std::array kCommands{
    CommandEntry{"start_timer", Way::Inline, start_timer},
    CommandEntry{"pause_timer", Way::Inline, pause_timer},
    CommandEntry{"set_note_draft", Way::Inline, set_note_draft},
    CommandEntry{"quit_app", Way::Inline, quit_app},
};

}  // namespace

std::span<const CommandEntry> timer_commands() { return kCommands; }

}  // namespace app
