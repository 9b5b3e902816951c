#include "app/dispatcher.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>

#include "app/args.h"
#include "app/timer_commands.h"

namespace app {

namespace {

using shell::CommandCall;

void answer(CommandCall& call, const engine::Result<void>& result) {
    if (result) {
        call.responder.ok();
    } else {
        call.responder.fail(engine::error_message(result.error()));
    }
}

// The state every command body needs; answers the call itself when setup
// has not put it under management yet.
AppState* managed_state(App& app, CommandCall& call) {
    AppState* state = app.state();
    if (state == nullptr) {
        call.responder.fail(fmt::format(
            "state not managed for field `state` on command `{}`. You must call `.manage()` "
            "before using this command",
            call.name));
    }
    return state;
}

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
    if (!note) return call.responder.fail(note.error());
    answer(call, engine::store_note_draft(*state->engine, std::move(*note)));
}

void quit_app(App& app, CommandCall& call) {
    if (managed_state(app, call)) answer(call, quit_agent(app));
}

void take_pending_link(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto link = state->pending_link.lock();
    if (!link) return call.responder.fail(engine::EngineError::poisoned().user_text());
    std::optional<std::string> taken = std::exchange(**link, std::nullopt);
    call.responder.ok(taken ? shell::Json(*taken) : shell::Json(nullptr));
}

void has_window_material(App& app, CommandCall& call) {
    if (AppState* state = managed_state(app, call)) call.responder.ok(state->has_window_material);
}

// Commands that exist so that one front end serves every platform; here
// they fail at once and change nothing.
void only_on_macos(App&, CommandCall& call) {
    call.responder.fail("This is only available on macOS.");
}

void open_screen_recording_settings(App&, CommandCall& call) {
    call.responder.fail("Privacy Settings can only be opened on macOS.");
}

constexpr std::array kCommands{
    CommandSpec{"start_timer", Way::Inline, start_timer},
    CommandSpec{"pause_timer", Way::Handler, pause_timer},
    CommandSpec{"set_note_draft", Way::Inline, set_note_draft},
    CommandSpec{"quit_app", Way::Inline, quit_app},
    CommandSpec{"take_pending_link", Way::Handler, take_pending_link},
    CommandSpec{"has_window_material", Way::Handler, has_window_material},
    CommandSpec{"rename_with_password", Way::Inline, only_on_macos},
    CommandSpec{"move_old_copy_to_trash", Way::Inline, only_on_macos},
    CommandSpec{"show_old_copy", Way::Inline, only_on_macos},
    CommandSpec{"open_screen_recording_settings", Way::Inline, open_screen_recording_settings},
};

// No command name is shorter or longer; the length is checked first so that
// an unknown name costs at most a few comparisons.
constexpr std::size_t kShortestName = 8;
constexpr std::size_t kLongestName = 30;

static_assert(std::all_of(kCommands.begin(), kCommands.end(), [](const CommandSpec& c) {
    return c.name.size() >= kShortestName && c.name.size() <= kLongestName;
}));

}  // namespace

const CommandSpec* find_command(std::string_view name) {
    if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
    for (const CommandSpec& command : kCommands) {
        if (command.name.size() == name.size() && command.name == name) return &command;
    }
    return nullptr;
}

bool dispatch_command(App& app, CommandCall call) {
    const CommandSpec* command = find_command(call.name);
    if (command == nullptr) return false;
    if (command->way == Way::Task) {
        auto moved = std::make_shared<CommandCall>(std::move(call));
        if (!app.runtime.spawn([&app, command, moved] { command->run(app, *moved); })) {
            moved->responder.fail("Vostrel Halyx is shutting down.");
        }
        return true;
    }
    command->run(app, call);
    return true;
}

}  // namespace app
