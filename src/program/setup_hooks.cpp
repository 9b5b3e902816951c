#include "program/setup_hooks.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "app/commands/dispatcher.h"
#include "app/windows/window_events.h"

namespace program {

SetupHooks::SetupHooks(MakeApp make_app, app::SetupOptions options, Ready ready)
    : make_app_(std::move(make_app)), options_(std::move(options)), on_ready_(std::move(ready)) {}

shell::Hooks SetupHooks::hooks() {
    shell::Hooks hooks;
    hooks.setup = [this](shell::Shell& shell) { return begin(shell); };
    hooks.window_event = [this](shell::Shell&, const std::string& label,
                                const shell::WindowEvent& event) {
        return ready_ != nullptr && app::handle_window_event(*ready_, label, event);
    };
    hooks.command = [this](shell::Shell&, shell::CommandCall call) {
        return command(std::move(call));
    };
    return hooks;
}

std::expected<void, shell::SetupFailure> SetupHooks::begin(shell::Shell& shell) {
    app_ = &make_app_(shell);
    const bool spawned = app_->runtime.spawn([this] {
        std::optional<std::expected<app::OpenedApp, app::SetupError>> opened;
        try {
            opened = app::open_app(*app_, options_);
        } catch (const std::exception& error) {
            // A programming error, as it was when the setup ran on the main
            // thread: the agent must not go on half set up.
            std::fprintf(stderr, "halyx: the setup hook failed: %s\n", error.what());
            std::terminate();
        }
        (void)app_->shell.post(
            [this, opened = std::move(*opened)]() mutable { finish(std::move(opened)); });
    });
    if (!spawned) return std::unexpected(shell::SetupFailure{"the setup could not be started"});
    return {};
}

void SetupHooks::finish(std::expected<app::OpenedApp, app::SetupError> opened) {
    auto started = opened ? app::start_app(*app_, options_, *opened)
                          : std::unexpected(std::move(opened.error()));
    if (!started) {
        failure_ = started.error().user_text();
        (void)app_->shell.request_exit(1);
        return;
    }
    ready_ = app_;
    if (on_ready_) on_ready_(*ready_);
    for (auto& call : std::exchange(held_calls_, {}))
        (void)app::dispatch_command(*ready_, std::move(call));
}

bool SetupHooks::command(shell::CommandCall call) {
    if (ready_ != nullptr) return app::dispatch_command(*ready_, std::move(call));
    // An unknown name is answered at once, as it would be later.
    if (app::find_command(call.name) == nullptr) return false;
    held_calls_.push_back(std::move(call));
    return true;
}

}  // namespace program
