#pragma once
// The setup hook: one agent per data folder, the store and the engine,
// AppState, the tray and the first popover.
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "app/state.h"

namespace app {

struct SetupOptions {
    // The process's arguments, for the invitation link it was started with.
    std::vector<std::string> start_arguments;
    // How the instance-lock retry waits; tests pass one that only advances a
    // fake clock.
    std::function<void(std::chrono::milliseconds)> sleep;
    // The long-lived loops and the start-up task talk to the server; tests of
    // the setup hook itself leave them out.
    bool start_background_tasks = true;
};

// Runs once on the main thread when the loop is ready. An error ends the
// process with "Failed to setup app: " and its text.
[[nodiscard]] std::expected<void, std::string> setup_app(App& app, const SetupOptions& options);

}  // namespace app
