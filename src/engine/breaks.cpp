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
    auto db = lock_store(engine);
    if (!db) return std::unexpected(db.error());
    auto open = store::query_open_break(**db);
    if (!open) return std::unexpected(EngineError(open.error()));
    return std::move(*open);
}

Result<BreakStart> begin_break(Engine& engine, base::DateTime now, store::BreakKind kind,
                               std::chrono::seconds duration) {
    auto enrollment = load_enrollment(engine);
    if (!enrollment) return std::unexpected(enrollment.error());
    if (!*enrollment) return std::unexpected(EngineError(EngineError::Kind::NotEnrolled));

    auto already = open_break(engine);
    if (!already) return std::unexpected(already.error());
    if (*already) return BreakStart{std::move(**already), false};

    const base::DateTime at = base::truncate_to_millis(now);
    if (auto stopped = stop_timer_at(engine, at); !stopped) return std::unexpected(stopped.error());

    store::Break started{.id = base::new_uuid_v4(),
                         .kind = kind,
                         .started_at = at,
                         .ends_at = at + duration,
                         .ended_at = std::nullopt,
                         .revision = 1};
    {
        auto db = lock_store(engine);
        if (!db) return std::unexpected(db.error());
        if (auto inserted = store::insert_break(**db, started); !inserted) {
            return std::unexpected(EngineError(inserted.error()));
        }
    }
    note_activity_event(engine, started_code(kind), at);
    return BreakStart{std::move(started), true};
}

Result<void> resume_work(Engine& engine, base::DateTime now, base::Random& random) {
    if (auto resumed = start_or_resume(engine, now, random); !resumed) return resumed;
    auto schedule = capture_schedule(engine);
    if (!schedule) return std::unexpected(schedule.error());
    const base::DateTime at = base::truncate_to_millis(now);
    const auto next = schedule::next_capture_time(*schedule, at, random);
    auto state = lock_engine_state(engine);
    if (!state) return std::unexpected(state.error());
    (*state)->next_capture_at = next;
    return {};
}

Result<std::optional<store::Break>> extend_open_break_by(Engine& engine,
                                                         std::chrono::minutes minutes) {
    auto db = lock_store(engine);
    if (!db) return std::unexpected(db.error());
    auto open = store::query_open_break(**db);
    if (!open) return std::unexpected(EngineError(open.error()));
    if (!*open) return std::optional<store::Break>{};
    const base::DateTime new_end = (*open)->ends_at + minutes;
    if (auto extended = store::extend_open_break(**db, (*open)->id, new_end); !extended) {
        return std::unexpected(EngineError(extended.error()));
    }
    auto now_open = store::query_open_break(**db);
    if (!now_open) return std::unexpected(EngineError(now_open.error()));
    return std::move(*now_open);
}

Result<std::optional<store::Break>> settle_breaks_left_open(Engine& engine,
                                                            std::optional<base::DateTime> last_tick,
                                                            base::DateTime now) {
    auto db = lock_store(engine);
    if (!db) return std::unexpected(db.error());
    auto open = store::query_open_break(**db);
    if (!open) return std::unexpected(EngineError(open.error()));
    if (!*open || (*open)->kind == store::BreakKind::Pomodoro) return std::optional<store::Break>{};

    store::Break settled = std::move(**open);
    base::DateTime end = settled.ends_at;
    if (last_tick) end = std::min(end, *last_tick);
    // A break whose planned end still lies ahead cannot have ended later
    // than now; one that began after the last tick ends where it began.
    end = std::max(std::min(end, base::truncate_to_millis(now)), settled.started_at);
    end = base::truncate_to_millis(end);
    if (auto ended = store::end_break(**db, settled.id, end); !ended) {
        return std::unexpected(EngineError(ended.error()));
    }
    settled.ended_at = end;
    settled.revision += 1;
    return std::optional<store::Break>(std::move(settled));
}

}  // namespace engine
