#include "app/timer_control.h"

#include <cstdlib>

#include "app/capture_status.h"
#include "app/problems.h"
#include "app/status_changed.h"
#include "base/random.h"

namespace app {

void AppTimerHooks::wake_sync() { app_.state()->server.sync_wake->notify(); }

void AppTimerHooks::emit_status_changed() { app::emit_status_changed(app_); }

void AppTimerHooks::spawn_timer_followup() {
    App& app = app_;
    (void)app.runtime.spawn([&app] {
        request_capture_status_report(app);
        app::emit_status_changed(app);
    });
}

void AppTimerHooks::log_activity_not_saved() { app::log_activity_not_saved(app_); }

bool AppTimerHooks::request_exit(int status) { return app_.shell.request_exit(status); }

// Called from any thread: the process ends without running destructors
// under the other threads' feet; everything kept is committed already.
void AppTimerHooks::exit_now(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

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
