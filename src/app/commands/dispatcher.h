#pragma once
// The single entry point of the front end's commands.
//
// A command runs inline (on the calling thread), through its handler (also
// on the calling thread) or as a task on the runtime; it answers exactly once.
// Only commands whose bodies exist are in the table: any other name is
// unknown, and the shell answers "Command {name} not found".
#include <string_view>

#include "app/commands/command_support.h"

namespace app {

// The command of exactly this name (case-sensitive, no prefixes), if any.
[[nodiscard]] const CommandSpec* find_command(std::string_view name);

// Runs the call's command; false when the name is unknown.
bool dispatch_command(App& app, shell::CommandCall call);

}  // namespace app
