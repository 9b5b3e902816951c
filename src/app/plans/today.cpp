#include "app/plans/today.h"

#include "engine/break_placement.h"
#include "engine/breaks.h"
#include "engine/day_records.h"
#include "engine/notices.h"

namespace app {

namespace {

using Failure = std::unexpected<std::string>;

Failure plan_failure(engine::PlanError error) { return Failure(engine::plan_error_text(error)); }

std::int64_t millis_toward_zero(base::DateTime t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

std::expected<plan::TodayPlan, std::string> gather_today_plan(engine::Engine& engine,
                                                              const plan::LocalDay& local,
                                                              std::int64_t day_start_ms,
                                                              base::DateTime now) {
    using namespace std::chrono;
    plan::TodayPlan today;
    auto day_plan = engine::load_day_plan(engine, local);
    if (!day_plan) return Failure(day_plan.error().user_text());
    today.plan = std::move(*day_plan);

    // A day start outside the years -9999 to 9999 counts from now.
    const base::DateTime day_start = base::datetime_from_millis(day_start_ms).value_or(now);
    auto records = engine::today_records(engine, day_start, now);
    if (!records) return Failure(records.error().user_text());
    today.break_seconds_today = records->break_seconds;

    const auto date = plan::parse_day(local.day);
    if (!date) return plan_failure(engine::PlanError::InvalidDay);
    const auto offset = plan::offset_from_minutes(local.offset_minutes);
    if (!offset) return plan_failure(engine::PlanError::InvalidOffset);
    today.logged_seconds =
        plan::logged_seconds_by_block(today.plan.blocks, *date, *offset, records->entries);

    auto open = engine::open_break(engine);
    if (!open) return Failure(engine::error_message(open.error()));
    if (*open) {
        today.open_break = plan::OpenBreakMillis{store::break_kind_text((*open)->kind),
                                                 millis_toward_zero((*open)->started_at),
                                                 millis_toward_zero((*open)->ends_at)};
    }
    auto minimum = engine::work_minimum(engine);
    if (!minimum) return Failure(engine::error_message(minimum.error()));
    today.minimum = *minimum;
    auto accepted = engine::privacy_notice_accepted(engine);
    if (!accepted) return Failure(engine::error_message(accepted.error()));
    today.notice_accepted = *accepted;
    return today;
}

}  // namespace app
