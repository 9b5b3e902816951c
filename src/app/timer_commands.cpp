#include "app/timer_commands.h"

#include <cstdlib>

#include "app/problems.h"
#include "app/tray.h"
#include "base/random.h"

namespace app {

void emit_status_changed(App& app) {
    log_activity_not_saved(app);
    // The tray menu lives on the main thread; after the loop ended there is
    // nothing to refresh.
    (void)app.shell.post([&app] { refresh_timer_item(app); });
    (void)app.shell.emit("status-changed", nullptr);
}

void AppTimerHooks::wake_sync() { app_.state()->sync_wake->notify(); }

void AppTimerHooks::emit_status_changed() { app::emit_status_changed(app_); }

void AppTimerHooks::spawn_timer_followup() {
    App& app = app_;
    // The capture-status report joins this follow-up with the server API.
    (void)app.runtime.spawn([&app] { app::emit_status_changed(app); });
}

void AppTimerHooks::log_activity_not_saved() { app::log_activity_not_saved(app_); }

bool AppTimerHooks::request_exit(int status) { return app_.shell.request_exit(status); }

void AppTimerHooks::exit_now(int status) { std::exit(status); }

engine::Result<void> switch_timer(App& app, bool pause) {
    AppTimerHooks hooks(app);
    base::SodiumRandom random;
    return engine::switch_timer(*app.state()->engine, hooks, app.clock, random, pause);
}

engine::Result<void> quit_agent(App& app) {
    AppTimerHooks hooks(app);
    return engine::quit_agent(*app.state()->engine, hooks, app.clock);
}

}  // namespace app
