#pragma once
// The single entry point of the front end's commands.
//
// A command runs inline (on the calling thread), as a task on the runtime
// or, when it waits for the server, on the network pool (the owner desk's on
// the desk pool). Wherever it runs, the dispatcher looks up what it needs,
// runs its body and answers the body's result, exactly once
// (commands/command_support.h).
// Only commands whose bodies exist are in the tables: any other name is
// unknown, and the shell answers "Command {name} not found".
#include <span>
#include <string_view>
#include <unordered_map>

#include "app/commands/command_support.h"
#include "app/commands/registry.h"

namespace app {

// The commands of some tables by name, built once. Any name may be looked
// up and any name may be registered, whatever its length. A name listed
// twice is a mistake in the tables, not a choice between two bodies: the
// index refuses it (std::invalid_argument naming it) rather than let one
// entry hide the other.
class CommandIndex {
  public:
    explicit CommandIndex(std::span<const CommandTable> tables);

    // The command of exactly this name (case-sensitive, no prefixes), if any.
    [[nodiscard]] const CommandEntry* find(std::string_view name) const;

  private:
    std::unordered_map<std::string_view, const CommandEntry*> by_name_;
};

// find() on the index of every feature's table.
[[nodiscard]] const CommandEntry* find_command(std::string_view name);

// Runs the command's body on the calling thread as its entry declares (what
// it needs looked up first) and answers the call with the body's result:
// what dispatch_command does on the thread the command's way chooses.
void run_command(App& app, const CommandEntry& command, shell::CommandCall& call);

// Runs the call's command found in `index`; false when the name is unknown.
bool dispatch_command(App& app, const CommandIndex& index, shell::CommandCall call);

// dispatch_command on the index of every feature's table.
bool dispatch_command(App& app, shell::CommandCall call);

}  // namespace app
