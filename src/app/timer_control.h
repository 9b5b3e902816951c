#pragma once
// Starting, pausing and quitting as the engine's timer core does them, with
// the application around it (synchronisation wake-up, the follow-up after a
// start, exit): for the timer's commands in app/timer/, the tray and a second
// launch.
#include "app/state.h"
#include "engine/timer.h"

namespace app {

[[nodiscard]] engine::Result<void> switch_timer(App& app, bool pause);
[[nodiscard]] engine::Result<void> quit_agent(App& app);

// The engine's timer hooks, answered by this application.
class AppTimerHooks final : public engine::TimerHooks {
  public:
    explicit AppTimerHooks(App& app) : app_(app) {}
    void wake_sync() override;
    void emit_status_changed() override;
    void spawn_timer_followup() override;
    void log_activity_not_saved() override;
    bool request_exit(int status) override;
    void exit_now(int status) override;

  private:
    App& app_;
};

}  // namespace app
