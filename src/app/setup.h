#pragma once
// The setup hook: one agent per data folder, the store and the engine,
// AppState, the tray and the first popover, in two halves.
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "app/state.h"
#include "base/any_error.h"
#include "engine/errors.h"
#include "platform/folders.h"
#include "shell/shell.h"

namespace app {

// The data or log folder could not be made this user's own.
struct DataFolderError {
    platform::FolderError cause;
    [[nodiscard]] std::string user_text() const;
};

// Why the setup could not finish; its user_text() follows "Failed to setup
// app: ".
using SetupError =
    base::AnyError<DataFolderError, engine::StartupError, engine::EngineError, shell::ShellError>;

struct SetupOptions {
    // The process's arguments, for the invitation link it was started with.
    std::vector<std::string> start_arguments;
    // How the instance-lock retry waits; tests pass one that only advances a
    // fake clock.
    std::function<void(std::chrono::milliseconds)> sleep;
    // The long-lived loops and the start-up task talk to the server; tests of
    // the setup hook itself leave them out (the local state is still loaded).
    bool start_background_tasks = true;
};

// What the first half of the setup learnt for the second.
struct OpenedApp {
    bool timer_running = false;
    // Not enrolled yet, or the store has a problem.
    bool needs_popover = false;
};

// The first half: one agent per data folder, the store, the engine and
// AppState under management, the login item and, with the background
// tasks, the desktop's idle and application sources. It touches no window and
// may run on any thread, so that the main thread serves the first page
// meanwhile; it may wait up to 10 s for another agent's lock.
[[nodiscard]] std::expected<OpenedApp, SetupError> open_app(App& app, const SetupOptions& options);

// The second half, on the main thread: the start link, the tray, the
// popover and the background tasks; then, on the network pool, the local
// state (the device token from the keyring and the API client), whose
// problem shows the popover, and after it the start-up task.
[[nodiscard]] std::expected<void, SetupError> start_app(App& app, const SetupOptions& options,
                                                        const OpenedApp& opened);

// Both halves, one after the other. An error of either ends the process
// with "Failed to setup app: " and its user_text().
[[nodiscard]] std::expected<void, SetupError> setup_app(App& app, const SetupOptions& options);

}  // namespace app
