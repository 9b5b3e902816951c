#pragma once
// The activity sampler: every 5 seconds while an entry runs and the
// organization tracks application use, which application is in front,
// credited to the entry once input is seen after it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/loop.h"
#include "app/state.h"

namespace app {

inline constexpr base::Duration kSamplePeriod = std::chrono::seconds(5);

// The sample after the one due at `due`, when the clock reads `now`: one
// period on, or one period from now when the sample ran late, so that missed
// samples are not taken in a burst.
[[nodiscard]] base::MonoTime next_sample_due(base::MonoTime due, base::MonoTime now);

// One sample. The foreground application is asked on a worker of the
// runtime; time in the agent's own popover belongs to no application.
// Failures of the store or the locks become the problem text.
void sample_app_usage(App& app, const IdleSecondsReader& idle);

// Starts the sampler on a thread of its own, the first sample at once,
// reading the idle time the session's sources give (desktop_sources.h).
std::shared_ptr<LoopControl> spawn_activity_sampler(App& app);

}  // namespace app
