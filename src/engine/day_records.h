#pragma once
// What the day views read of the day's records: the time worked and on
// break today, the activity diary, and the plans around today.
#include <chrono>
#include <cstdint>
#include <vector>

#include "base/time.h"
#include "domain/activity_event.h"
#include "engine/engine.h"
#include "plan/day.h"
#include "plan/today.h"

namespace engine {

struct TodayRecords {
    std::int64_t break_seconds = 0;
    std::vector<plan::EntrySpan> entries;  // accepted entries, begin and end
};

// The seconds of break between the member's day start and a day later
// (an open break counting until `now`), and the accepted entries since the
// day start. Fails with "the local database lock is poisoned" or the
// store's texts.
[[nodiscard]] PlanResult<TodayRecords> today_records(Engine& engine, base::DateTime day_start,
                                                     base::DateTime now);

// The activity events from `start` up to `end`, oldest first.
[[nodiscard]] Result<std::vector<domain::ActivityEvent>> activity_events_between(
    Engine& engine, base::DateTime start, base::DateTime end);

// The plans stored under today's UTC date and the dates either side, so that
// a plan stored under the member's local date is found whatever the offset.
[[nodiscard]] Result<std::vector<plan::StoredDayPlan>> day_plans_around(Engine& engine,
                                                                        base::DateTime now);

}  // namespace engine
