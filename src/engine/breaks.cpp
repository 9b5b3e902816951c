#include "engine/breaks.h"

#include <algorithm>

#include "base/uuid.h"
#include "engine/store_access.h"
#include "engine/timer.h"
#include "schedule/capture_schedule.h"
#include "store/activity_events.h"
#include "store/breaks.h"
#include "store/day_plans.h"
#include "store/enrollment.h"

namespace engine {

namespace {

domain::ActivityCode started_code(domain::BreakKind kind) {
    switch (kind) {
        case domain::BreakKind::Meal:
            return domain::ActivityCode::MealBreakStarted;
        case domain::BreakKind::Personal:
            return domain::ActivityCode::PersonalBreakStarted;
        case domain::BreakKind::Pomodoro:
            break;
    }
    return domain::ActivityCode::PomodoroBreakStarted;
}

}  // namespace

Result<std::optional<domain::Break>> open_break(Engine& engine) {
    auto db = TRY(lock_store(engine));
    return TRY(store::query_open_break(*db));
}

Result<BreakStart> begin_break(Engine& engine, base::DateTime now, domain::BreakKind kind,
                               std::chrono::seconds duration,
                               const std::optional<BreakPlan>& plan) {
    const base::DateTime at = base::truncate_to_millis(now);
    domain::Break started;
    {
        auto db = TRY(lock_store(engine));
        auto transaction = TRY(store::Transaction::begin_write(*db));
        if (!TRY(store::read_enrollment(*db))) {
            return std::unexpected(EngineError(EngineError::Kind::NotEnrolled));
        }
        if (auto already = TRY(store::query_open_break(*db))) {
            return BreakStart{std::move(*already), false};
        }
        activity::fold_app_usage_samples(TRY(lock_engine_state(engine))->usage_tracker);
        TRY(close_running_entry_in(engine, *db, at));

        started.id = base::new_uuid_v4();
        started.stored_id = started.id;
        started.kind = kind;
        started.started_at = at;
        started.ends_at = at + duration;
        started.revision = 1;
        TRY(store::insert_break(*db, started));
        if (plan)
            TRY(store::upsert_day_plan(*db, plan->day, plan->offset, plan->blocks, plan->origin));
        if (!store::insert_activity_event(*db, {at, started_code(kind), std::nullopt})) {
            engine.activity_unsaved = true;
        }
        TRY(transaction.commit());
    }
    TRY(forget_running_usage(engine));
    return BreakStart{std::move(started), true};
}

Result<void> resume_work(Engine& engine, base::DateTime now, base::Random& random) {
    TRY(start_or_resume(engine, now, random));
    const auto schedule = TRY(capture_schedule(engine));
    const base::DateTime at = base::truncate_to_millis(now);
    const auto next = schedule::next_capture_time(schedule, at, random);
    TRY(lock_engine_state(engine))->next_capture_at = next;
    return {};
}

Result<std::optional<domain::Break>> extend_open_break_by(Engine& engine,
                                                          std::chrono::minutes minutes) {
    auto db = TRY(lock_store(engine));
    const auto open = TRY(store::query_open_break(*db));
    if (!open) return std::optional<domain::Break>{};
    TRY(store::extend_open_break(*db, open->stored_id, open->ends_at + minutes));
    return TRY(store::query_open_break(*db));
}

Result<std::optional<domain::Break>> settle_breaks_left_open(Engine& engine, base::DateTime now) {
    auto db = TRY(lock_store(engine));
    auto open = TRY(store::query_open_break(*db));
    // A Pomodoro break waits for the member anyway, and one whose planned end
    // is still ahead stays open: the tick ends it there and resumes work.
    if (!open || open->kind == domain::BreakKind::Pomodoro || open->ends_at > now) {
        return std::optional<domain::Break>{};
    }

    domain::Break settled = std::move(*open);
    // The agent is known to have run at the break's start, at each tick it
    // recorded while the break was open and when it quit; after the latest
    // of these nobody can say the member was still away.
    base::DateTime known = settled.started_at;
    if (const auto tick = TRY(store::read_break_tick(*db))) known = std::max(known, *tick);
    if (const auto quit =
            TRY(store::latest_event_at(*db, domain::ActivityCode::AppQuit, settled.started_at))) {
        known = std::max(known, *quit);
    }
    base::DateTime end = std::min({known, settled.ends_at, base::truncate_to_millis(now)});
    end = base::truncate_to_millis(std::max(end, settled.started_at));
    TRY(store::end_break(*db, settled.stored_id, end));
    settled.ended_at = end;
    settled.revision += 1;
    return std::optional<domain::Break>(std::move(settled));
}

}  // namespace engine
