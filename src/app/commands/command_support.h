#pragma once
// What every command body shares: the command table entry and the answers.
// Each feature keeps its table beside its bodies; commands/registry.cpp
// lists the tables.
#include <string_view>

#include "app/state.h"
#include "engine/engine.h"
#include "shell/shell.h"

namespace app {

// Inline runs on the calling thread, Task on the runtime, Network
// on App::network and Desk on App::desk. A command whose body waits for the
// organization's server, or for a synchronisation round, is a Network one,
// and the owner desk's are Desk ones: none of them may hold a runtime worker,
// since the screenshot review's keep, discard and deadline and the tick's
// capture run there and must not queue behind a stalled server.
enum class Way { Inline, Task, Network, Desk };

struct CommandEntry {
    std::string_view name;
    Way way;
    void (*run)(App& app, shell::CommandCall& call);
};

// Answers null on success, the error's user text on failure.
void answer(shell::CommandCall& call, const engine::Result<void>& result);

// The state every command body needs; answers the call itself (with the
// not-managed text) and gives null while setup has not run.
[[nodiscard]] AppState* managed_state(App& app, shell::CommandCall& call);

}  // namespace app
