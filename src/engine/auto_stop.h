#pragma once
// Automatic stops: the running entry ended by the agent itself after a spell
// without input or a sleep of the computer, with a record of why.
#include <cstdint>

#include "base/time.h"
#include "domain/auto_stop.h"
#include "domain/time_entry.h"
#include "engine/engine.h"

namespace engine {

// Stops the entry `entry_id` and records `stop` (the activity event and the
// auto-stop row). Answers false, and writes nothing, when no entry runs or
// another one does: the member may have paused or restarted the timer since
// the caller looked. The usage samples still waiting for input are dropped
// uncounted. When the record cannot be written the stop stands and the
// activity-not-saved flag is set. Fails with Poisoned or the store's error,
// the entry then left running.
[[nodiscard]] Result<bool> auto_stop_running_entry(Engine& engine, const std::string& entry_id,
                                                   const domain::AutoStop& stop);

// The running entry as the caller read it stops at `moment`, never before
// its own start, for idleness (recorded with the organization's idle minutes)
// or for a sleep.
[[nodiscard]] Result<bool> auto_stop_for_idle(Engine& engine, const domain::TimeEntry& running,
                                              base::DateTime moment, std::uint32_t idle_minutes);
[[nodiscard]] Result<bool> auto_stop_for_sleep(Engine& engine, const domain::TimeEntry& running,
                                               base::DateTime moment);

// The member has seen why the timer stopped: the notice goes.
[[nodiscard]] Result<void> clear_auto_stop(Engine& engine);

}  // namespace engine
