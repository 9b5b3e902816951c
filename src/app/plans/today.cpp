#include "app/plans/today.h"

#include "engine/break_placement.h"
#include "engine/breaks.h"
#include "engine/notices.h"
#include "engine/store_access.h"
#include "store/breaks.h"
#include "store/time_entries.h"

namespace app {

namespace {

using Failure = std::unexpected<std::string>;

Failure plan_failure(engine::PlanError error) { return Failure(engine::plan_error_text(error)); }

// One read under the store lock.
template <class Read>
auto read_store(engine::Engine& engine, Read read)
    -> std::expected<typename decltype(read(std::declval<store::Connection&>()))::value_type,
                     std::string> {
    auto db = engine::store_of(engine).lock();
    if (!db) return plan_failure(engine::PlanError::Poisoned);
    auto value = read(**db);
    if (!value) return Failure(engine::store_error_text(value.error()));
    return std::move(*value);
}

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
    today.break_seconds_today = TRY(read_store(engine, [&](store::Connection& db) {
        return store::break_seconds_between(db, day_start, day_start + seconds{86'400}, now);
    }));
    const auto entries = TRY(read_store(engine, [&](store::Connection& db) {
        return store::accepted_entries_since(db, day_start);
    }));
    std::vector<plan::EntrySpan> spans;
    spans.reserve(entries.size());
    for (const auto& entry : entries) spans.emplace_back(entry.started_at, entry.ended_at);

    const auto date = plan::parse_day(local.day);
    if (!date) return plan_failure(engine::PlanError::InvalidDay);
    const auto offset = plan::offset_from_minutes(local.offset_minutes);
    if (!offset) return plan_failure(engine::PlanError::InvalidOffset);
    today.logged_seconds = plan::logged_seconds_by_block(today.plan.blocks, *date, *offset, spans);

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
