#include <array>

#include "app/commands/args.h"
#include "app/commands/registry.h"
#include "app/timer_control.h"
#include "base/try.h"

namespace app {

namespace {

using shell::CommandCall;

CommandResult start_timer(App& app, AppState&, const CommandCall&) {
    TRY(switch_timer(app, /*pause=*/false));
    return nullptr;
}

CommandResult pause_timer(App& app, AppState&, const CommandCall&) {
    TRY(switch_timer(app, /*pause=*/true));
    return nullptr;
}

CommandResult set_note_draft(App&, AppState& state, const CommandCall& call) {
    auto note = TRY(read_string_argument(call, "note"));
    TRY(engine::store_note_draft(*state.engine, std::move(note)));
    return nullptr;
}

CommandResult quit_app(App& app, AppState&, const CommandCall&) {
    TRY(quit_agent(app));
    return nullptr;
}

constexpr std::array kCommands{
    CommandEntry{"start_timer", Way::Inline, Needs::State, start_timer},
    CommandEntry{"pause_timer", Way::Inline, Needs::State, pause_timer},
    CommandEntry{"set_note_draft", Way::Inline, Needs::State, set_note_draft},
    CommandEntry{"quit_app", Way::Inline, Needs::State, quit_app},
};

}  // namespace

std::span<const CommandEntry> timer_commands() { return kCommands; }

}  // namespace app
