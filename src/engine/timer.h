#pragma once
// The timer core: the member's Start, Pause and Quit as time entries.
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/random.h"
#include "domain/time_entry.h"
#include "engine/engine.h"
#include "schedule/capture_schedule.h"

namespace engine {

// What the timer needs of the application around it. The application shell
// implements it; tests record the calls.
class TimerHooks {
  public:
    virtual ~TimerHooks() = default;
    // Starts the next synchronisation round early.
    virtual void wake_sync() = 0;
    // Tells every window the status changed (after logging a pending
    // "activity_not_saved").
    virtual void emit_status_changed() = 0;
    // Runs, without waiting for it, the task that reports the capture status
    // after a start and then tells the windows again.
    virtual void spawn_timer_followup() = 0;
    // Logs "activity_not_saved" when storing an activity event has failed.
    virtual void log_activity_not_saved() = 0;
    // Asks the event loop to exit; false when the request cannot be delivered.
    [[nodiscard]] virtual bool request_exit(int status) = 0;
    // Cleans up and ends the process at once.
    virtual void exit_now(int status) = 0;
};

// The draft trimmed of white space, at most its first 500 characters; none
// when empty. The draft comes from the front end as valid UTF-8; a byte that
// is not counts as a character of its own and is never white space.
[[nodiscard]] std::optional<std::string> note_for_new_entry(std::string_view draft);

// Start (pause false) or pause (pause true), with the activity event of a real
// change, a synchronisation wake-up and "status-changed" whatever happened.
// A pause the store refuses holds in memory and succeeds.
[[nodiscard]] Result<void> switch_timer(Engine& engine, TimerHooks& hooks, const base::Clock& clock,
                                        base::Random& random, bool pause);

// The engine step of a start; succeeds without change while an entry runs.
[[nodiscard]] Result<void> start_or_resume(Engine& engine, base::DateTime now,
                                           base::Random& random);

// The engine step of a pause or stop: credits the usage samples, closes the
// running entry at the moment and stores its usage summary. When the store
// refuses the write, the stop still holds in memory (see write_held_stop)
// and the store's error is answered.
[[nodiscard]] Result<void> stop_timer_at(Engine& engine, base::DateTime at);

// Empties the usage tracker, drops the planned capture and the held stop:
// no entry runs.
[[nodiscard]] Result<void> forget_running_usage(Engine& engine);

// Closes the running entry, records app_quit and asks the shell to exit. When
// the entry cannot be closed the error is answered and nothing else happens.
[[nodiscard]] Result<void> quit_agent(Engine& engine, TimerHooks& hooks, const base::Clock& clock);

// The heartbeat: moves the running entry's end forward to now, but by no
// more than `most` (the monotonic time since the previous heartbeat), and
// rebuilds its usage summary.
[[nodiscard]] Result<void> extend_running_entry(Engine& engine, const domain::TimeEntry& running,
                                                base::DateTime now, base::Duration most);

// Writes the stop held in memory, if any, with its own moment; answers
// whether one was written. While the store still refuses, it stays held.
[[nodiscard]] Result<bool> write_held_stop(Engine& engine);

// The enrolled computer's capture schedule; Off when not enrolled.
[[nodiscard]] Result<schedule::CaptureSchedule> capture_schedule(Engine& engine);

}  // namespace engine
