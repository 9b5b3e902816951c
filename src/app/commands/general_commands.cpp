// Commands of the shell itself: the window material, and those that only
// exist on another operating system.
#include <array>
#include <utility>

#include "app/commands/registry.h"

namespace app {

namespace {

using shell::CommandCall;

// No window material (backdrop) exists on this platform.
void has_window_material(App& app, CommandCall& call) {
    if (AppState* state = managed_state(app, call))
        call.responder.ok(state->windows.has_window_material);
}

// These exist so that one front end serves every platform; here they fail at
// once and change nothing.
void only_on_macos(App&, CommandCall& call) {
    call.responder.fail("This is only available on macOS.");
}

void open_screen_recording_settings(App&, CommandCall& call) {
    call.responder.fail("Privacy Settings can only be opened on macOS.");
}

constexpr std::array kCommands{
    CommandEntry{"has_window_material", Way::Inline, has_window_material},
    CommandEntry{"rename_with_password", Way::Inline, only_on_macos},
    CommandEntry{"move_old_copy_to_trash", Way::Inline, only_on_macos},
    CommandEntry{"show_old_copy", Way::Inline, only_on_macos},
    CommandEntry{"open_screen_recording_settings", Way::Inline, open_screen_recording_settings},
};

}  // namespace

std::span<const CommandEntry> general_commands() { return kCommands; }

}  // namespace app
