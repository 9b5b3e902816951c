#pragma once
// The program's hooks into the shell: the setup in its two halves, and the
// page's commands held until the second half has run.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/setup.h"
#include "app/state.h"
#include "shell/shell.h"

namespace program {

// The setup hook starts the first half of the setup (app::open_app: the
// lock, the store, the engine, the local state) on a worker of the runtime,
// so that the main thread serves the popover's page meanwhile; the second
// half (app::start_app: the tray, the popover) comes back to the main thread
// through Shell::post. Until it has run, the commands the page sends wait in
// their order and window events are not the program's yet.
//
// The hooks and the second half run on the shell's main thread, so nothing
// here needs a lock: the worker only hands its result over through post.
class SetupHooks {
  public:
    // The application, made on the main thread once the shell exists.
    using MakeApp = std::function<app::App&(shell::Shell&)>;
    // Called on the main thread right after the second half has run.
    using Ready = std::function<void(app::App&)>;

    SetupHooks(MakeApp make_app, app::SetupOptions options, Ready ready = {});
    SetupHooks(const SetupHooks&) = delete;
    SetupHooks& operator=(const SetupHooks&) = delete;

    // The hooks for the shell, which hold this object: it must outlive the
    // loop, and the worker's half.
    [[nodiscard]] shell::Hooks hooks();

    // Why the setup failed; the loop has then been asked to end with status 1.
    [[nodiscard]] const std::optional<std::string>& failure() const { return failure_; }

  private:
    std::expected<void, shell::SetupFailure> begin(shell::Shell& shell);
    void finish(std::expected<app::OpenedApp, app::SetupError> opened);
    bool command(shell::CommandCall call);

    MakeApp make_app_;
    const app::SetupOptions options_;
    Ready on_ready_;
    app::App* app_ = nullptr;
    // Set once the second half has run.
    app::App* ready_ = nullptr;
    std::vector<shell::CommandCall> held_calls_;
    std::optional<std::string> failure_;
};

}  // namespace program
