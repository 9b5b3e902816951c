// Commands of the shell itself: the window material, and those that only
// exist on another operating system.
#include <array>
#include <utility>

#include "app/commands/registry.h"

namespace app {

namespace {

using shell::CommandCall;

// No window material (backdrop) exists on this platform.
CommandResult has_window_material(App&, AppState& state, const CommandCall&) {
    return state.windows.has_window_material;
}

// These exist so that one front end serves every platform; here they fail at
// once and change nothing.
CommandResult only_on_macos(App&, const CommandCall&) {
    return refuse("This is only available on macOS.");
}

CommandResult open_screen_recording_settings(App&, const CommandCall&) {
    return refuse("Privacy Settings can only be opened on macOS.");
}

constexpr std::array kCommands{
    CommandEntry{"has_window_material", Way::Inline, Needs::State, has_window_material},
    CommandEntry{"rename_with_password", Way::Inline, Needs::Nothing, only_on_macos},
    CommandEntry{"move_old_copy_to_trash", Way::Inline, Needs::Nothing, only_on_macos},
    CommandEntry{"show_old_copy", Way::Inline, Needs::Nothing, only_on_macos},
    CommandEntry{"open_screen_recording_settings", Way::Inline, Needs::Nothing,
                 open_screen_recording_settings},
};

}  // namespace

std::span<const CommandEntry> general_commands() { return kCommands; }

}  // namespace app
