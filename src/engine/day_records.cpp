#include "engine/day_records.h"

#include "base/try.h"
#include "engine/store_access.h"
#include "store/activity_events.h"
#include "store/breaks.h"
#include "store/day_plans.h"
#include "store/time_entries.h"

namespace engine {

PlanResult<TodayRecords> today_records(Engine& engine, base::DateTime day_start,
                                       base::DateTime now) {
    TodayRecords today;
    std::vector<domain::TimeEntry> entries;
    {
        auto db = TRY(lock_plan_store(engine));
        today.break_seconds = TRY(store::break_seconds_between(
            *db, day_start, day_start + std::chrono::seconds{86'400}, now));
        entries = TRY(store::accepted_entries_since(*db, day_start));
    }
    today.entries.reserve(entries.size());
    for (const auto& entry : entries) today.entries.emplace_back(entry.started_at, entry.ended_at);
    return today;
}

Result<std::vector<domain::ActivityEvent>> activity_events_between(Engine& engine,
                                                                   base::DateTime start,
                                                                   base::DateTime end) {
    auto db = TRY(lock_store(engine));
    return TRY(store::list_activity_events(*db, start, end));
}

Result<std::vector<plan::StoredDayPlan>> day_plans_around(Engine& engine, base::DateTime now) {
    const auto today = std::chrono::floor<std::chrono::days>(now);
    auto db = TRY(lock_store(engine));
    return TRY(store::day_plans_between(*db,
                                        std::chrono::year_month_day{today - std::chrono::days{1}},
                                        std::chrono::year_month_day{today + std::chrono::days{1}}));
}

}  // namespace engine
