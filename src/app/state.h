#pragma once
// AppState, the state every command and background task shares, and App, the
// application handle through which they reach it, the shell and the runtime.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "api/credential.h"
#include "app/server/api_slot.h"
#include "app/context.h"
#include "app/windows/popover_placement.h"
#include "app/status/totals_window.h"
#include "base/clock.h"
#include "base/guarded.h"
#include "base/signal.h"
#include "base/task_pool.h"
#include "engine/engine.h"
#include "platform/instance_lock.h"
#include "shell/shell.h"

namespace app {

// The tray's toggle item and which text it shows.
struct TimerItem {
    std::atomic<bool> shows_running{false};
    std::atomic<bool> built{false};
};

struct AppState {
    std::filesystem::path data_dir;
    std::filesystem::path log_dir;
    std::shared_ptr<engine::Engine> engine;
    // Wakes the synchronisation loop; safe to notify from any thread.
    std::shared_ptr<base::Signal> sync_wake = std::make_shared<base::Signal>();
    // The invitation link waiting for the front end.
    base::Guarded<std::optional<std::string>> pending_link;
    bool has_window_material = false;
    // Each of these three is its own struct, kept in its feature's header.
    PopoverPlacement popover_placement;
    TotalsWindow totals_window;
    ApiSlot api;
    std::atomic<bool> today_unsaved{false};
    TimerItem timer_item;
    // Held for the whole of a synchronisation round, and by anything that
    // must not run in the middle of one (deleting a sent screenshot).
    std::mutex sync_lock;
    // Held, and the file locked, until the process ends.
    std::optional<platform::InstanceLockFile> instance_lock;
};

// The application handle. AppState is put under management once, by the
// setup hook, and lives until the process ends.
class App {
public:
    App(shell::Shell& shell, base::TaskPool& runtime, const base::Clock& clock, AppContext context)
        : shell(shell), runtime(runtime), clock(clock), context(std::move(context)) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Null until setup put AppState under management.
    [[nodiscard]] AppState* state() const { return state_.load(std::memory_order_acquire); }
    // Called once; a second call is a programming error.
    AppState& manage(std::unique_ptr<AppState> state);

    shell::Shell& shell;
    base::TaskPool& runtime;
    const base::Clock& clock;
    const AppContext context;
    // Where the device token comes from: the keyring. Tests that run the
    // setup hook put their own here.
    std::function<std::expected<base::SecretBuffer, api::CredentialProblem>(const std::string&)>
        read_device_token = read_device_token_from_keyring;

    static std::expected<base::SecretBuffer, api::CredentialProblem> read_device_token_from_keyring(
        const std::string& device_id);

private:
    std::unique_ptr<AppState> owned_;
    std::atomic<AppState*> state_{nullptr};
};

}  // namespace app
