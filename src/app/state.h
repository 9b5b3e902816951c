#pragma once
// AppState, the state every command and background task shares, and App, the
// application handle through which they reach it, the shell and the runtime.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/credential.h"
#include "app/context.h"
#include "app/state/capture_state.h"
#include "app/state/desk_state.h"
#include "app/state/plans_state.h"
#include "app/state/server_state.h"
#include "app/state/status_state.h"
#include "app/state/windows_state.h"
#include "base/clock.h"
#include "base/guarded.h"
#include "base/task_pool.h"
#include "platform/instance_lock.h"
#include "shell/shell.h"

namespace engine {
class Engine;
}

namespace app {

// Workers of App::network. Enough for a report, a refresh and a command that
// waits on the server side by side; few enough that a stalled server holds
// no more threads than these.
inline constexpr std::size_t kNetworkWorkers = 3;
// Workers of App::desk. The owner window asks for every thumbnail of a page
// at once; these many go to the desk server side by side, the rest wait
// their turn here, and the agent's own reports never wait behind them.
inline constexpr std::size_t kDeskWorkers = 4;

// The state every command and background task shares: what the core keeps
// here, and each feature's own state struct as a member named after the
// feature (state.desk.desk_session). A feature with state of its own puts
// its struct in app/state/, beside the others, and adds the member here:
// features then reach each other's state through this aggregate without
// including each other.
class App;

struct AppState {
    ServerState server;
    StatusState status;
    WindowsState windows;
    DeskState desk;
    PlansState plans;
    CaptureState capture;
    std::filesystem::path data_dir;
    std::filesystem::path log_dir;
    std::shared_ptr<engine::Engine> engine;
    // The invitation link waiting for the front end.
    base::Guarded<std::optional<std::string>> pending_link;
    // Held, and the file locked, until the process ends.
    std::optional<platform::InstanceLockFile> instance_lock;
    // What each "status-changed" also refreshes on the main thread: the tray
    // puts its toggle item's refresh here once it is built, so that the core
    // which sends the event need not know the tray.
    std::atomic<void (*)(App&)> refresh_on_status_changed{nullptr};
};

// Puts one set of HTTPS connections and one TLS set-up, trusting `ca_pem`
// in place of the system store when given, under every client the agent
// builds: the API client and each rebuild of it, enrollment, the owner desk
// and the updater each send on them with its own time-out and user agent.
// Setup calls it once, before anything talks to a server.
void share_connections(AppState& state, std::optional<std::string> ca_pem = std::nullopt);

// The application handle. AppState is put under management once, by the
// setup hook, and lives until the process ends.
class App {
  public:
    App(shell::Shell& app_shell, base::TaskPool& app_runtime, const base::Clock& app_clock,
        AppContext app_context)
        : shell(app_shell),
          runtime(app_runtime),
          clock(app_clock),
          context(std::move(app_context)) {}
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

  public:
    // Blocking network calls (reports to the server, the commands that wait
    // for its answer) run here, never on the runtime: a stalled server can
    // hold these workers for a whole time-out, and command answers, window
    // work and the tick must go on meanwhile. Declared after AppState's
    // owner, so its queued calls finish while AppState is still there.
    base::TaskPool network{kNetworkWorkers};
    // The owner desk's commands, which wait for the desk server, run here:
    // neither on the runtime nor in the way of the agent's own reports.
    // Declared last for the same reason as network.
    base::TaskPool desk{kDeskWorkers};
};

}  // namespace app
