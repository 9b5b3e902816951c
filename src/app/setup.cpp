#include "app/setup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/capture/activity_sampler.h"
#include "app/capture/desktop_sources.h"
#include "app/enrollment/links.h"
#include "app/local_state/local_state.h"
#include "app/login/link_handler.h"
#include "app/login/login_item.h"
#include "app/problems.h"
#include "app/settings/settings_refresh.h"
#include "app/status_changed.h"
#include "app/sync/sync_task.h"
#include "app/timer/tick.h"
#include "app/updates/update_loop.h"
#include "app/windows/popover.h"
#include "app/windows/tray.h"
#include "base/try.h"
#include "engine/breaks.h"
#include "engine/notices.h"
#include "engine/store_swap.h"
#include "platform/folders.h"
#include "platform/instance_lock.h"

namespace app {

namespace {

// Why the instance lock could not be taken; each is logged with its code.
enum class LockFailure { NoDataFolder, FolderUnavailable, Unopened, Unavailable };

std::string_view failure_code(LockFailure failure) {
    switch (failure) {
        case LockFailure::NoDataFolder:
            return "instance_lock_no_data_folder";
        case LockFailure::FolderUnavailable:
            return "instance_lock_folder_unavailable";
        case LockFailure::Unopened:
            return "instance_lock_unopened";
        case LockFailure::Unavailable:
            break;
    }
    return "instance_lock_unavailable";
}

LockFailure lock_failure_of(platform::InstanceLockError::Kind kind) {
    using Kind = platform::InstanceLockError::Kind;
    switch (kind) {
        case Kind::FolderUnavailable:
            return LockFailure::FolderUnavailable;
        case Kind::Unopened:
            return LockFailure::Unopened;
        case Kind::Unavailable:
        case Kind::HeldByOther:
            break;
    }
    return LockFailure::Unavailable;
}

using LockResult = std::expected<platform::InstanceLockFile, LockFailure>;

// Takes "instance.lock", waiting up to 10 s for another agent to let go of
// it. Answers the lock, or why it failed; exits the process when
// the lock stays taken.
LockResult take_instance_lock(App& app, const SetupOptions& options) {
    auto data_dir = platform::data_dir();
    if (!data_dir) return std::unexpected(LockFailure::NoDataFolder);
    const base::MonoTime first = app.clock.monotonic();
    for (;;) {
        auto lock = platform::try_lock_instance(*data_dir);
        if (lock) return std::move(*lock);
        const base::MonoTime now = app.clock.monotonic();
        const auto elapsed = now > first ? std::chrono::duration_cast<base::Duration>(now - first)
                                         : base::Duration::zero();
        switch (platform::after_failed_lock(lock.error().kind, elapsed)) {
            case platform::LockDecision::Retry:
                options.sleep(platform::kInstanceLockRetryDelay);
                break;
            // Another agent works on this data folder: this one was never needed.
            case platform::LockDecision::Taken:
                // Other threads may run already: end without running
                // destructors under their feet.
                std::fflush(nullptr);
                std::_Exit(0);
            case platform::LockDecision::Fail:
                return std::unexpected(lock_failure_of(lock.error().kind));
        }
    }
}

#ifdef HALYX_AUTOMATION
// The end-to-end suite's fake server has a certificate made for one run:
// a build made for that suite trusts the one it is pointed at.
std::optional<std::string> test_server_certificate() {
    const char* file = std::getenv("HALYX_TEST_CA_PEM_FILE");
    if (file == nullptr) return std::nullopt;
    std::ifstream in(file);
    std::stringstream pem;
    pem << in.rdbuf();
    return pem.str();
}
#else
std::optional<std::string> test_server_certificate() { return std::nullopt; }
#endif

// The data and log folders, each readable by this user alone.
struct Folders {
    std::filesystem::path data;
    std::filesystem::path log;
};

std::expected<Folders, DataFolderError> private_folders() {
    const auto folder_problem = [](const platform::FolderError& error) {
        return std::unexpected(DataFolderError{error});
    };
    auto data_dir = platform::data_dir();
    if (!data_dir) return folder_problem(data_dir.error());
    auto log_dir = platform::log_dir();
    if (!log_dir) return folder_problem(log_dir.error());
    // Whoever made them first (the web engine, an earlier version), both end
    // up readable by this user alone.
    for (const auto& folder : {*data_dir, *log_dir}) {
        if (auto made = platform::make_private_folder(folder); !made)
            return folder_problem(made.error());
    }
    return Folders{*data_dir, *log_dir};
}

// The store in the data folder, or one in memory with the problem that kept
// the file from opening: damaged data leaves the engine on memory.
std::expected<engine::StartingStore, engine::StartupError> open_store_or_memory(
    const std::filesystem::path& data_dir) {
    auto starting = engine::open_starting_store(data_dir);
    if (!starting) {
        return std::unexpected(engine::StartupError::engine(starting.error()));
    }
    return std::move(*starting);
}

// The engine around the store, and AppState under management. This platform
// has no window material.
AppState& manage_state(App& app, const Folders& folders, engine::StartingStore opened) {
    auto state = std::make_unique<AppState>();
    state->data_dir = folders.data;
    state->log_dir = folders.log;
    state->engine = std::make_shared<engine::Engine>(std::move(opened));
    state->windows.has_window_material = false;
    // One pool of connections for every request the agent makes: no caller
    // pays a new handshake (and trust-store read) where another left a
    // connection open.
    share_connections(*state, test_server_certificate());
    return app.manage(std::move(state));
}

// The app-opened activity of an enrolled computer; when it cannot be kept,
// the next status change logs that.
void record_app_opened(engine::Engine& engine, base::DateTime opened_at) {
    auto enrollment = engine::load_enrollment(engine);
    if (!enrollment) {
        engine.activity_unsaved = true;
    } else if (*enrollment) {
        engine::note_activity_event(engine, domain::ActivityCode::AppOpened, opened_at);
    }
}

// A meal or personal break left open when the agent last stopped, and
// already past its planned end, ends where the agent was last known to run,
// never lasting the time it was off.
void settle_open_breaks(AppState& state, base::DateTime opened_at) {
    auto settled = engine::settle_breaks_left_open(*state.engine, opened_at);
    if (settled && *settled) state.server.sync_wake->notify();
}

// The instance lock stays held until the process ends; why it could not be
// taken is logged.
void keep_instance_lock(App& app, AppState& state, LockResult lock) {
    if (lock) {
        state.instance_lock = std::move(*lock);
    } else {
        report_failure(app, failure_code(lock.error()));
    }
}

// The device credential and the API client, then the state problem, if
// there is one, logged by its code.
engine::Result<std::optional<domain::StateProblem>> load_and_report_local_state(App& app) {
    TRY(load_local_state(app));
    return report_state_problem(app);
}

// The device token comes last, once the tray and a first popover are up:
// the keyring may hold it behind an unlock prompt until its answer limit,
// and every window and command goes on meanwhile. A problem the load finds
// shows the popover with its recovery sheet; a failure of the load itself
// (the store or its lock) is the problem text, since the agent already runs.
// The start-up task follows, so that its first refresh has the client.
void load_local_state_after_start(App& app, bool popover_shown, bool startup_task) {
    (void)app.network.spawn([&app, popover_shown, startup_task] {
        if (auto loaded = load_and_report_local_state(app); !loaded) {
            record_problem(app, loaded.error().user_text());
            emit_status_changed(app);
        } else if (*loaded) {
            // The popover says what the problem is. A client installed
            // quietly changes nothing shown.
            if (!popover_shown) show_popover(app);
            emit_status_changed(app);
        }
        if (startup_task) spawn_startup_task(app);
    });
}

// What the tray and the popover will show, read on the first half's thread
// so that the main thread does not wait for the store. The device token is
// not read yet: a problem with it shows the popover later.
engine::Result<OpenedApp> first_view(engine::Engine& engine) {
    OpenedApp opened;
    opened.timer_running = TRY(engine::timer_running(engine));
    if (TRY(engine::state_problem(engine))) {
        opened.needs_popover = true;
    } else {
        opened.needs_popover = !TRY(engine::load_enrollment(engine));
    }
    return opened;
}

// The long-lived loops, once open_app has opened the desktop's sources they
// read. The update loop runs only in a build that carries the updater's key.
void spawn_loops(App& app, const SetupOptions& options) {
    (void)spawn_tick_loop(app);
    (void)spawn_activity_sampler(app);
    (void)spawn_sync_loop(app, app.state()->server.sync_lock);
    (void)spawn_settings_refresh(app);
    (void)spawn_update_loop(app, options.start_arguments);
}

}  // namespace

std::string DataFolderError::user_text() const {
    return "the app data folder is unavailable: " + cause.user_text();
}

std::expected<OpenedApp, SetupError> open_app(App& app, const SetupOptions& options) {
    // Before anything is written: every file any library makes from here on
    // is this user's alone.
    platform::keep_new_files_private();
    LockResult lock = take_instance_lock(app, options);
    const Folders folders = TRY(private_folders());
    engine::StartingStore opened_store = TRY(open_store_or_memory(folders.data));
    AppState& state = manage_state(app, folders, std::move(opened_store));
    engine::Engine& engine = *state.engine;

    const base::DateTime opened_at = app.clock.now();
    record_app_opened(engine, opened_at);
    settle_open_breaks(state, opened_at);
    keep_instance_lock(app, state, std::move(lock));
    if (!engine::init_name_notice(engine)) report_failure(app, "name_notice_unavailable");
    // Open at login: the older entry moved over, a stale one refreshed.
    keep_login_item(app);
    // The desktop hands links of the agent's scheme to this executable.
    keep_link_handler(app);
    // The idle and application sources the tick and the sampler share. Off
    // the main thread: opening them is a compositor's round trips, a bus call
    // to Mutter or a probe of the X server, none of which a window should
    // wait for.
    if (options.start_background_tasks) open_desktop_sources(app);
    return first_view(engine);
}

std::expected<void, SetupError> start_app(App& app, const SetupOptions& options,
                                          const OpenedApp& opened) {
    if (auto link = deep_link_argument(app, options.start_arguments))
        accept_enrollment_link(app, *link);
    TRY(build_tray(app, opened.timer_running));
    // The popover, when the agent is not usable yet.
    if (opened.needs_popover) show_popover(app);
    if (options.start_background_tasks) spawn_loops(app, options);
    load_local_state_after_start(app, opened.needs_popover, options.start_background_tasks);
    return {};
}

std::expected<void, SetupError> setup_app(App& app, const SetupOptions& options) {
    const OpenedApp opened = TRY(open_app(app, options));
    return start_app(app, options, opened);
}

}  // namespace app
