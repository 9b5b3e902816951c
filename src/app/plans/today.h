#pragma once
// Everything the Today window and the popover show about one local day,
// gathered in one call.
#include <cstdint>
#include <expected>
#include <string>

#include "base/any_error.h"
#include "base/time.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "plan/today.h"

namespace app {

// Why the day could not be gathered: a plan failure (the plan's own errors,
// the poisoned store lock, the store's) or an engine error.
using TodayFailure = base::AnyError<engine::PlanFailure, engine::EngineError>;

// The day's plan (a routine fills a day without one, and that plan is
// stored), the break seconds of the 24 hours from the day start, the logged
// seconds per work block, the open break, the work minimum and whether the
// privacy notice is accepted. Each read takes and releases its own lock.
// Fails with the plan's errors, "the local database lock is poisoned", the
// store's errors, "the time zone offset is not valid", or an engine error.
[[nodiscard]] std::expected<plan::TodayPlan, TodayFailure> gather_today_plan(
    engine::Engine& engine, const plan::LocalDay& local, std::int64_t day_start_ms,
    base::DateTime now);

}  // namespace app
