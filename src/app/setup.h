#pragma once
// The setup hook: one agent per data folder, the store and the engine,
// AppState, the tray and the first popover, in two halves.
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

// What the first half of the setup learnt for the second.
struct OpenedApp {
    bool timer_running = false;
    // Not enrolled yet, or the local state has a problem.
    bool needs_popover = false;
};

// The first half: one agent per data folder, the store, the engine and
// AppState under management, the local state and the login item. It touches
// no window and may run on any thread, so that the main thread serves the
// first page meanwhile; it may wait up to 10 s for another agent's lock.
[[nodiscard]] std::expected<OpenedApp, std::string> open_app(App& app, const SetupOptions& options);

// The second half, on the main thread: the start link, the tray, the
// popover and the background tasks.
[[nodiscard]] std::expected<void, std::string> start_app(App& app, const SetupOptions& options,
                                                         const OpenedApp& opened);

// Both halves, one after the other. An error of either ends the process
// with "Failed to setup app: " and its text.
[[nodiscard]] std::expected<void, std::string> setup_app(App& app, const SetupOptions& options);

}  // namespace app
