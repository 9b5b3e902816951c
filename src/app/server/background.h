#pragma once
// Work outside commands that keeps the agent in step with its organisation:
// the settings refresh, the capture-status report, the connection state and
// the handling of a device the server no longer knows.
//
// All of it blocks on the network; run it on a task or loop thread, never on
// the main thread. No lock is held across a request.
#include <atomic>
#include <memory>

#include "app/state.h"
#include "base/clock.h"
#include "base/signal.h"
#include "engine/engine_state.h"

namespace app {

// How often the settings refresh fetches the agent configuration.
inline constexpr base::Duration kSettingsRefreshPeriod = std::chrono::seconds(600);

// Fetches the agent configuration with a copy of the installed client and
// applies it: the connection state, the privacy-notice version, whether the
// organisation key changed, the work minimum, the enrollment's capture
// template, idle minutes and tracking flag; then reports the capture status.
// Without an installed client it does nothing. Every failure ends as the
// last problem text, the connection state, or a revocation
// (mark_device_revoked); nothing reaches the caller.
void refresh_agent_config(App& app);

// Sends the capture status (PUT "/v1/agent/capture-status") when it differs
// from the one the server last accepted. Answers whether capturing is
// possible, also when nothing was sent. A failed send only sets the problem
// text; the next report tries again.
bool report_capture_status(App& app, engine::Engine& engine);

// Stores the connection state, records its activity event when it differs
// from the latest one, and sends "status-changed" when it changed. Answers
// true only when the agent came back online from offline or
// server_unavailable (callers then wake the synchronisation loop).
bool set_connection_state(App& app, engine::Connection state);

// The server answered that this device is no longer enrolled: stops the
// running entry at now, sets the revoked flag, drops the pending preview and
// closes its window, sends "status-changed". Leaves the client installed.
void mark_device_revoked(App& app);

// One tick of the settings refresh: refresh_agent_config, then
// emit_status_changed.
void settings_refresh_tick(App& app);

// When the settings refresh runs next after a tick that was due at `due`
// and finished at `now`: one period later, or at once when that moment has
// already passed (a long tick or a stalled clock runs one tick to catch up,
// not one per period missed).
[[nodiscard]] base::MonoTime next_settings_refresh(base::MonoTime due, base::MonoTime now);

// What a long-lived loop sleeps on: a wake-up and a stop request.
struct LoopControl {
    base::Signal wake;
    std::atomic<bool> stopping{false};
    void request_stop() {
        stopping = true;
        wake.notify();
    }
};

// Runs the settings refresh until `control` asks it to stop: the first tick
// at once, then every 600 s on app.clock.
void run_settings_refresh(App& app, LoopControl& control);

// Starts the background loops, each on a thread of its own, detached. Today
// that is the settings refresh; the tick loop, the synchronisation loop and
// the activity sampler join here, in that order around it, as they are
// built. The answer lets the caller stop the loops; dropping it leaves them
// running for the life of the process.
std::shared_ptr<LoopControl> spawn_background_tasks(App& app);

// The one-shot start-up task on app.runtime: refresh_agent_config, then
// report_capture_status.
void spawn_startup_task(App& app);

}  // namespace app
