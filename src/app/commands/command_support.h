#pragma once
// What every command body shares: the command table entry and the answers.
#include <span>
#include <string_view>

#include "app/state.h"
#include "engine/engine.h"
#include "shell/shell.h"

namespace app {

enum class Way { Inline, Handler, Task };

struct CommandSpec {
    std::string_view name;
    Way way;
    void (*run)(App& app, shell::CommandCall& call);
};

// Answers null on success, the error's user text on failure.
void answer(shell::CommandCall& call, const engine::Result<void>& result);

// The state every command body needs; answers the call itself (with the
// not-managed text) and gives null while setup has not run.
[[nodiscard]] AppState* managed_state(App& app, shell::CommandCall& call);

// The commands of each feature; the dispatcher serves the union of these
// tables. A feature adds its table here once its bodies exist.
[[nodiscard]] std::span<const CommandSpec> timer_commands();    // timer_commands.cpp
[[nodiscard]] std::span<const CommandSpec> general_commands();  // general_commands.cpp
[[nodiscard]] std::span<const CommandSpec> status_commands();   // status_commands.cpp
[[nodiscard]] std::span<const CommandSpec> window_commands();   // window_commands.cpp
[[nodiscard]] std::span<const CommandSpec> login_commands();    // login_commands.cpp
[[nodiscard]] std::span<const CommandSpec> local_state_commands();  // local_state_commands.cpp
[[nodiscard]] std::span<const CommandSpec> break_commands();    // break_commands.cpp
[[nodiscard]] std::span<const CommandSpec> sync_commands();     // sync_commands.cpp

}  // namespace app
