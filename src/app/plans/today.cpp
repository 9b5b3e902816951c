#include "app/plans/today.h"

#include "engine/break_placement.h"
#include "engine/breaks.h"
#include "engine/day_records.h"
#include "engine/notices.h"

namespace app {

namespace {

using Failure = std::unexpected<TodayFailure>;

Failure plan_failure(engine::PlanError error) { return Failure(error); }

std::int64_t millis_toward_zero(base::DateTime t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

std::expected<plan::TodayPlan, TodayFailure> gather_today_plan(engine::Engine& engine,
                                                               const plan::LocalDay& local,
                                                               std::int64_t day_start_ms,
                                                               base::DateTime now) {
    using namespace std::chrono;
    plan::TodayPlan today;
    auto day_plan = engine::load_day_plan(engine, local);
    if (!day_plan) return Failure(std::move(day_plan.error()));
    today.plan = std::move(*day_plan);

    // A day start outside the years -9999 to 9999 counts from now.
    const base::DateTime day_start = base::datetime_from_millis(day_start_ms).value_or(now);
    auto records = engine::today_records(engine, day_start, now);
    if (!records) return Failure(std::move(records.error()));
    today.break_seconds_today = records->break_seconds;

    const auto date = plan::parse_day(local.day);
    if (!date) return plan_failure(engine::PlanError::InvalidDay);
    const auto offset = plan::offset_from_minutes(local.offset_minutes);
    if (!offset) return plan_failure(engine::PlanError::InvalidOffset);
    today.logged_seconds =
        plan::logged_seconds_by_block(today.plan.blocks, *date, *offset, records->entries);

    auto open = engine::open_break(engine);
    if (!open) return Failure(std::move(open.error()));
    if (*open) {
        today.open_break = plan::OpenBreakMillis{domain::break_kind_text((*open)->kind),
                                                 millis_toward_zero((*open)->started_at),
                                                 millis_toward_zero((*open)->ends_at)};
    }
    auto minimum = engine::work_minimum(engine);
    if (!minimum) return Failure(std::move(minimum.error()));
    today.minimum = *minimum;
    auto accepted = engine::privacy_notice_accepted(engine);
    if (!accepted) return Failure(std::move(accepted.error()));
    today.notice_accepted = *accepted;
    return today;
}

}  // namespace app
