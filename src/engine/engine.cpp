#include "engine/engine.h"

#include "store/activity_events.h"
#include "store/enrollment.h"
#include "store/outbox.h"
#include "store/time_entries.h"

namespace engine {

Engine::Engine(store::Connection connection, std::optional<store::StateProblem> problem)
    : store(std::move(connection)) {
    auto guard = state.lock();
    (*guard)->local_problem = problem;
}

Result<StoreGuard> lock_store(Engine& engine) {
    auto guard = engine.store.lock();
    if (!guard) return std::unexpected(EngineError::poisoned());
    return std::move(*guard);
}

Result<StateGuard> lock_engine_state(Engine& engine) {
    auto guard = engine.state.lock();
    if (!guard) return std::unexpected(EngineError::poisoned());
    return std::move(*guard);
}

Result<std::optional<store::StateProblem>> state_problem(Engine& engine) {
    auto state = lock_engine_state(engine);
    if (!state) return std::unexpected(state.error());
    return (*state)->local_problem;
}

Result<void> clear_state_problem(Engine& engine) {
    auto state = lock_engine_state(engine);
    if (!state) return std::unexpected(state.error());
    (*state)->local_problem.reset();
    return {};
}

Result<void> set_update_readiness(Engine& engine, UpdateReadiness readiness) {
    auto state = lock_engine_state(engine);
    if (!state) return std::unexpected(state.error());
    (*state)->update_readiness = readiness;
    return {};
}

Result<void> set_work_minimum(Engine& engine, std::optional<WorkMinimum> minimum) {
    auto state = lock_engine_state(engine);
    if (!state) return std::unexpected(state.error());
    (*state)->minimum = minimum;
    return {};
}

Result<bool> timer_running(Engine& engine) {
    auto db = lock_store(engine);
    if (!db) return std::unexpected(db.error());
    auto entry = store::running_entry(**db);
    if (!entry) return std::unexpected(EngineError(entry.error()));
    return entry->has_value();
}

Result<std::optional<store::Enrollment>> load_enrollment(Engine& engine) {
    auto db = lock_store(engine);
    if (!db) return std::unexpected(db.error());
    auto enrollment = store::read_enrollment(**db);
    if (!enrollment) return std::unexpected(EngineError(enrollment.error()));
    return std::move(*enrollment);
}

Result<std::optional<store::Enrollment>> enrollment_unless_revoked(Engine& engine) {
    auto enrollment = load_enrollment(engine);
    if (!enrollment) return std::unexpected(enrollment.error());
    auto state = lock_engine_state(engine);
    if (!state) return std::unexpected(state.error());
    if ((*state)->device_revoked) return std::optional<store::Enrollment>{};
    return std::move(*enrollment);
}

Result<void> store_note_draft(Engine& engine, std::string note) {
    auto db = lock_store(engine);
    if (!db) return std::unexpected(db.error());
    auto entry = store::running_entry(**db);
    if (!entry) return std::unexpected(EngineError(entry.error()));
    if (entry->has_value()) return std::unexpected(EngineError(EngineError::Kind::NoteLocked));
    auto state = lock_engine_state(engine);
    if (!state) return std::unexpected(state.error());
    (*state)->note_draft = std::move(note);
    return {};
}

Result<bool> send_screenshot_now(Engine& engine, const std::string& screenshot_id) {
    {
        auto db = lock_store(engine);
        if (!db) return std::unexpected(db.error());
        if (auto cleared = store::clear_send_after(**db, screenshot_id); !cleared) {
            return std::unexpected(EngineError(cleared.error()));
        }
    }
    auto state = lock_engine_state(engine);
    if (!state) return std::unexpected(state.error());
    auto& preview = (*state)->pending_preview;
    if (preview && preview->screenshot_id == screenshot_id) {
        preview.reset();  // its secret buffers zero the images
        return true;
    }
    return false;
}

OperationGuard::~OperationGuard() {
    if (!engine_) return;
    // A poisoned lock leaves the count as it is: there is nobody to tell.
    if (auto state = engine_->state.lock()) {
        auto& count = (*state)->operations_in_flight;
        if (count > 0) --count;
    }
}

Result<std::optional<OperationGuard>> begin_operation(const std::shared_ptr<Engine>& engine) {
    auto state = lock_engine_state(*engine);
    if (!state) return std::unexpected(state.error());
    if ((*state)->installing) return std::optional<OperationGuard>{};
    ++(*state)->operations_in_flight;
    return std::optional<OperationGuard>(std::in_place, engine);
}

Result<void> record_activity_event(Engine& engine, store::ActivityCode code, base::DateTime at) {
    auto db = lock_store(engine);
    if (!db) return std::unexpected(db.error());
    const store::ActivityEvent event{base::truncate_to_millis(at), code, std::nullopt};
    if (auto inserted = store::insert_activity_event(**db, event); !inserted) {
        return std::unexpected(EngineError(inserted.error()));
    }
    return {};
}

void note_activity_event(Engine& engine, store::ActivityCode code, base::DateTime at) {
    if (!record_activity_event(engine, code, at)) engine.activity_unsaved = true;
}

}  // namespace engine

namespace engine {

Result<bool> should_sample_app_usage(Engine& engine) {
    auto db = lock_store(engine);
    if (!db) return std::unexpected(db.error());
    auto enrollment = store::read_enrollment(**db);
    if (!enrollment) return std::unexpected(EngineError(enrollment.error()));
    if (!*enrollment || !(*enrollment)->track_app_usage) return false;
    auto running = store::running_entry(**db);
    if (!running) return std::unexpected(EngineError(running.error()));
    if (!*running) return false;
    auto state = lock_engine_state(engine);
    if (!state) return std::unexpected(state.error());
    return !(*state)->key_changed;
}

Result<bool> entries_all_synced(Engine& engine) {
    auto db = lock_store(engine);
    if (!db) return std::unexpected(db.error());
    auto counts = store::count_pending(**db);
    if (!counts) return std::unexpected(EngineError(counts.error()));
    return counts->entries == 0;
}

Result<bool> entries_waiting_upload(Engine& engine) {
    std::uint32_t waiting = 0;
    bool running_changed = false;
    {
        auto db = lock_store(engine);
        if (!db) return std::unexpected(db.error());
        auto counts = store::count_pending(**db);
        if (!counts) return std::unexpected(EngineError(counts.error()));
        auto unsynced = store::running_entry_unsynced(**db);
        if (!unsynced) return std::unexpected(EngineError(unsynced.error()));
        waiting = counts->entries;
        running_changed = *unsynced;
    }
    auto state = lock_engine_state(engine);
    if (!state) return std::unexpected(state.error());
    if ((*state)->connection_state == Connection::Online && running_changed && waiting > 0) {
        --waiting;
    }
    return waiting > 0;
}

Result<std::optional<WorkMinimum>> work_minimum(Engine& engine) {
    auto state = lock_engine_state(engine);
    if (!state) return std::unexpected(state.error());
    return (*state)->minimum;
}

}  // namespace engine
