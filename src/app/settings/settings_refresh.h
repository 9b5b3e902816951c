#pragma once
// The settings refresh: the agent configuration fetched from the
// organization's server at start-up and every ten minutes, and applied to
// this computer.
//
// All of it blocks on the network; run it on a task or loop thread, never on
// the main thread. No lock is held across a request.
#include <memory>

#include "app/loop.h"
#include "app/state.h"
#include "base/clock.h"

namespace app {

// How often the settings refresh fetches the agent configuration.
inline constexpr base::Duration kSettingsRefreshPeriod = std::chrono::seconds(600);

// Fetches the agent configuration with a copy of the installed client and
// applies it: the connection state, the privacy-notice version, whether the
// organization key changed, the work minimum, the enrollment's capture
// template, idle minutes and tracking flag; then reports the capture status.
// Without an installed client it does nothing. Every failure ends as the
// last problem text, the connection state, or a revocation
// (mark_device_revoked); nothing reaches the caller.
void refresh_agent_config(App& app);

// One tick of the settings refresh: refresh_agent_config, then
// emit_status_changed.
void settings_refresh_tick(App& app);

// When the settings refresh runs next after a tick that was due at `due`
// and finished at `now`: one period later, or at once when that moment has
// already passed (a long tick or a stalled clock runs one tick to catch up,
// not one per period missed).
[[nodiscard]] base::MonoTime next_settings_refresh(base::MonoTime due, base::MonoTime now);

// Runs the settings refresh until `control` asks it to stop: the first tick
// at once, then every 600 s on app.clock.
void run_settings_refresh(App& app, LoopControl& control);

// Starts the settings refresh on a thread of its own, detached. The answer
// lets the caller stop it; dropping it leaves it running for the life of
// the process.
std::shared_ptr<LoopControl> spawn_settings_refresh(App& app);

// The one-shot start-up task on app.network: refresh_agent_config, then
// request_capture_status_report.
void spawn_startup_task(App& app);

}  // namespace app
