#pragma once
// The engine side of breaks: beginning one, resuming work after it, moving
// its planned end, and settling a break that was left open when the agent
// stopped.
#include <chrono>
#include <optional>

#include "base/random.h"
#include "base/time.h"
#include "domain/break.h"
#include "engine/engine.h"
#include "plan/blocks.h"
#include "plan/day.h"

namespace engine {

// The open break, if any, under the store lock.
[[nodiscard]] Result<std::optional<domain::Break>> open_break(Engine& engine);

struct BreakStart {
    domain::Break open;  // the break now open
    bool began = false;  // false: a break was open already and is answered unchanged
};

// A day's plan to store together with the break that changes it.
struct BreakPlan {
    std::chrono::year_month_day day;
    std::chrono::minutes offset;
    plan::Blocks blocks;
    plan::PlanOrigin origin;
};

// Begins a break of `duration` now: checks the enrollment (NotEnrolled) and
// answers an open break unchanged before anything is written; otherwise stops
// the running entry at the break's start, records the break, stores the
// day's plan when one is given, and records the activity event, all in one
// transaction: when any of it fails (the event aside), nothing is written and
// the entry keeps running.
[[nodiscard]] Result<BreakStart> begin_break(Engine& engine, base::DateTime now,
                                             domain::BreakKind kind, std::chrono::seconds duration,
                                             const std::optional<BreakPlan>& plan = std::nullopt);

// Back to work: starts the timer (which ends the open break) and replaces the
// next capture time. While an entry runs nothing changes but the capture time.
[[nodiscard]] Result<void> resume_work(Engine& engine, base::DateTime now, base::Random& random);

// Moves the planned end of the open break forward, holding the store lock
// from the first read to the last; answers the break as it is now, none when
// no break is open.
[[nodiscard]] Result<std::optional<domain::Break>> extend_open_break_by(
    Engine& engine, std::chrono::minutes minutes);

// At start-up: a meal or personal break still open from the agent's last run
// whose planned end has passed ends at the last moment the agent is known to
// have run during it, the later of the last tick recorded while it was open
// and the last app_quit (never before the break's start, never after its
// planned end or now), without starting the timer. One whose planned end is
// still ahead stays open, for the tick to end it there and resume work; a
// Pomodoro break stays open too: it waits for the member anyway. Answers the
// break it ended, if any.
[[nodiscard]] Result<std::optional<domain::Break>> settle_breaks_left_open(Engine& engine,
                                                                           base::DateTime now);

}  // namespace engine
