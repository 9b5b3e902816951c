#include "engine/engine.h"

#include "engine/store_access.h"
#include "engine/store_swap.h"
#include "store/activity_events.h"
#include "store/enrollment.h"
#include "store/outbox.h"
#include "store/time_entries.h"

namespace engine {

Engine::Engine(store::Connection connection, std::optional<domain::StateProblem> problem)
    : store_(std::make_unique<base::Guarded<store::Connection>>(std::move(connection))) {
    auto guard = state.lock();
    (*guard)->local_problem = problem;
}

Engine::Engine(StartingStore starting)
    : Engine(std::move(*starting.connection_), starting.problem_) {}

Engine::~Engine() = default;

base::Guarded<store::Connection>& store_of(Engine& engine) { return *engine.store_; }

Result<StoreGuard> lock_store(Engine& engine) {
    auto guard = store_of(engine).lock();
    if (!guard) return std::unexpected(EngineError::poisoned());
    return std::move(*guard);
}

PlanResult<StoreGuard> lock_plan_store(Engine& engine) {
    auto guard = store_of(engine).lock();
    if (!guard) return std::unexpected(PlanError::Poisoned);
    return std::move(*guard);
}

Result<StateGuard> lock_engine_state(Engine& engine) {
    auto guard = engine.state.lock();
    if (!guard) return std::unexpected(EngineError::poisoned());
    return std::move(*guard);
}

Result<std::optional<domain::StateProblem>> state_problem(Engine& engine) {
    return TRY(lock_engine_state(engine))->local_problem;
}

Result<void> clear_state_problem(Engine& engine) {
    TRY(lock_engine_state(engine))->local_problem.reset();
    return {};
}

Result<void> set_update_readiness(Engine& engine, UpdateReadiness readiness) {
    TRY(lock_engine_state(engine))->update_readiness = readiness;
    return {};
}

Result<void> set_work_minimum(Engine& engine, std::optional<WorkMinimum> minimum) {
    TRY(lock_engine_state(engine))->minimum = minimum;
    return {};
}

Result<bool> timer_running(Engine& engine) {
    auto db = TRY(lock_store(engine));
    return TRY(recording_entry(engine, *db)).has_value();
}

Result<std::optional<domain::TimeEntry>> recording_entry(Engine& engine, store::Connection& db) {
    auto running = TRY(store::running_entry(db));
    if (!running) return running;
    const auto state = TRY(lock_engine_state(engine));
    if (state->held_stop && state->held_stop->entry_id == running->stored_id) {
        return std::optional<domain::TimeEntry>{};
    }
    return running;
}

Result<std::optional<domain::Enrollment>> load_enrollment(Engine& engine) {
    auto db = TRY(lock_store(engine));
    return TRY(store::read_enrollment(*db));
}

Result<std::optional<std::array<std::uint8_t, 32>>> capture_key(Engine& engine) {
    using Key = std::optional<std::array<std::uint8_t, 32>>;
    if (TRY(lock_engine_state(engine))->key_changed) return Key{};
    const auto enrollment = TRY(load_enrollment(engine));
    if (!enrollment) return Key{};
    return Key{enrollment->public_key};
}

Result<std::optional<domain::Enrollment>> enrollment_unless_revoked(Engine& engine) {
    auto enrollment = TRY(load_enrollment(engine));
    if (TRY(lock_engine_state(engine))->device_revoked) return std::optional<domain::Enrollment>{};
    return enrollment;
}

Result<void> store_note_draft(Engine& engine, std::string note) {
    auto db = TRY(lock_store(engine));
    if (TRY(recording_entry(engine, *db))) {
        return std::unexpected(EngineError(EngineError::Kind::NoteLocked));
    }
    TRY(lock_engine_state(engine))->note_draft = std::move(note);
    return {};
}

Result<bool> send_screenshot_now(Engine& engine, const std::string& screenshot_id) {
    {
        auto db = TRY(lock_store(engine));
        TRY(store::clear_send_after(*db, screenshot_id));
    }
    auto state = TRY(lock_engine_state(engine));
    auto& preview = state->pending_preview;
    if (preview && preview->screenshot_id == screenshot_id) {
        preview.reset();  // its secret buffers zero the images
        return true;
    }
    return false;
}

Result<void> record_activity_event(Engine& engine, domain::ActivityCode code, base::DateTime at) {
    auto db = TRY(lock_store(engine));
    const domain::ActivityEvent event{base::truncate_to_millis(at), code, std::nullopt};
    TRY(store::insert_activity_event(*db, event));
    return {};
}

void note_activity_event(Engine& engine, domain::ActivityCode code, base::DateTime at) {
    if (!record_activity_event(engine, code, at)) engine.activity_unsaved = true;
}

void note_connection_event(Engine& engine, domain::ActivityCode code, base::DateTime at) {
    std::optional<std::optional<domain::ActivityCode>> latest;
    if (auto db = lock_store(engine)) {
        auto found = store::latest_activity_code(
            **db, {domain::ActivityCode::Online, domain::ActivityCode::Offline,
                   domain::ActivityCode::ServerUnavailable});
        if (found) latest = *found;
    }
    if (!latest) {
        engine.activity_unsaved = true;
    } else if (latest->value_or(domain::ActivityCode::Online) != code) {
        note_activity_event(engine, code, at);
    }
}

Result<void> prune_activity_events(Engine& engine, std::chrono::year_month_day today,
                                   base::DateTime cutoff) {
    auto db = TRY(lock_store(engine));
    auto state = TRY(lock_engine_state(engine));
    if (state->last_pruned_day == today) return {};
    TRY(store::delete_activity_events_before(*db, cutoff));
    state->last_pruned_day = today;
    return {};
}

Result<std::optional<WorkMinimum>> work_minimum(Engine& engine) {
    auto state = TRY(lock_engine_state(engine));
    return state->minimum;
}

}  // namespace engine
