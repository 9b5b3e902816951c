#include "engine/breaks.h"

#include <algorithm>

#include "base/uuid.h"
#include "engine/timer.h"
#include "schedule/capture_schedule.h"

namespace engine {

namespace {

store::ActivityCode started_code(store::BreakKind kind) {
    switch (kind) {
        case store::BreakKind::Meal: return store::ActivityCode::MealBreakStarted;
        case store::BreakKind::Personal: return store::ActivityCode::PersonalBreakStarted;
        case store::BreakKind::Pomodoro: break;
    }
    return store::ActivityCode::PomodoroBreakStarted;
}

}  // namespace

Result<std::optional<store::Break>> open_break(Engine& engine) {
    auto db = TRY(lock_store(engine));
    return TRY(store::query_open_break(*db));
}

Result<BreakStart> begin_break(Engine& engine, base::DateTime now, store::BreakKind kind,
                               std::chrono::seconds duration) {
    if (!TRY(load_enrollment(engine))) {
        return std::unexpected(EngineError(EngineError::Kind::NotEnrolled));
    }
    if (auto already = TRY(open_break(engine))) return BreakStart{std::move(*already), false};

    const base::DateTime at = base::truncate_to_millis(now);
    TRY(stop_timer_at(engine, at));

    store::Break started{.id = base::new_uuid_v4(),
                         .kind = kind,
                         .started_at = at,
                         .ends_at = at + duration,
                         .ended_at = std::nullopt,
                         .revision = 1};
    TRY(store::insert_break(*TRY(lock_store(engine)), started));
    note_activity_event(engine, started_code(kind), at);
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

Result<std::optional<store::Break>> extend_open_break_by(Engine& engine,
                                                         std::chrono::minutes minutes) {
    auto db = TRY(lock_store(engine));
    const auto open = TRY(store::query_open_break(*db));
    if (!open) return std::optional<store::Break>{};
    TRY(store::extend_open_break(*db, open->id, open->ends_at + minutes));
    return TRY(store::query_open_break(*db));
}

Result<std::optional<store::Break>> settle_breaks_left_open(Engine& engine,
                                                            std::optional<base::DateTime> last_tick,
                                                            base::DateTime now) {
    auto db = TRY(lock_store(engine));
    auto open = TRY(store::query_open_break(*db));
    if (!open || open->kind == store::BreakKind::Pomodoro) return std::optional<store::Break>{};

    store::Break settled = std::move(*open);
    base::DateTime end = settled.ends_at;
    if (last_tick) end = std::min(end, *last_tick);
    // A break whose planned end still lies ahead cannot have ended later
    // than now; one that began after the last tick ends where it began.
    end = std::max(std::min(end, base::truncate_to_millis(now)), settled.started_at);
    end = base::truncate_to_millis(end);
    TRY(store::end_break(*db, settled.id, end));
    settled.ended_at = end;
    settled.revision += 1;
    return std::optional<store::Break>(std::move(settled));
}

}  // namespace engine
