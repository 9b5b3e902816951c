#pragma once
// Everything the Today window and the popover show about one local day,
// gathered in one call.
#include <cstdint>
#include <expected>
#include <string>

#include "base/time.h"
#include "engine/engine.h"
#include "plan/today.h"

namespace app {

// The day's plan (a routine fills a day without one, and that plan is
// stored), the break seconds of the 24 hours from the day start, the logged
// seconds per work block, the open break, the work minimum and whether the
// privacy notice is accepted. Each read takes and releases its own lock.
// Fails with the text the member sees: the plan's texts, "the local
// database lock is poisoned", the store's texts, "the time zone offset is
// not valid", or an engine error's text.
[[nodiscard]] std::expected<plan::TodayPlan, std::string> gather_today_plan(
    engine::Engine& engine, const plan::LocalDay& local, std::int64_t day_start_ms,
    base::DateTime now);

}  // namespace app
