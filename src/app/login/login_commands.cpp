// The login commands: reading and switching open at login.
#include <array>

#include "app/commands/registry.h"
#include "app/login/login_item.h"

namespace app {

namespace {

CommandResult launch_at_login_command(App& app, const shell::CommandCall& call) {
    return launch_at_login(app, call, process_login_system());
}

CommandResult set_launch_at_login_command(App& app, const shell::CommandCall& call) {
    return set_launch_at_login(app, call, process_login_system());
}

constexpr std::array kCommands{
    CommandEntry{"launch_at_login", Way::Inline, Needs::Nothing, launch_at_login_command},
    CommandEntry{"set_launch_at_login", Way::Inline, Needs::Nothing, set_launch_at_login_command},
};

}  // namespace

std::span<const CommandEntry> login_commands() { return kCommands; }

}  // namespace app
