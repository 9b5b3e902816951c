// The login commands: reading and switching open at login.
#include <array>

#include "app/commands/registry.h"
#include "app/login/login_item.h"

namespace app {

namespace {

void launch_at_login_command(App& app, shell::CommandCall& call) {
    launch_at_login(app, call, process_login_system());
}

void set_launch_at_login_command(App& app, shell::CommandCall& call) {
    set_launch_at_login(app, call, process_login_system());
}

constexpr std::array kCommands{
    CommandEntry{"launch_at_login", Way::Inline, launch_at_login_command},
    CommandEntry{"set_launch_at_login", Way::Inline, set_launch_at_login_command},
};

}  // namespace

std::span<const CommandEntry> login_commands() { return kCommands; }

}  // namespace app
