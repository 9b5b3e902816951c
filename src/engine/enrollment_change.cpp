#include "engine/enrollment_change.h"

#include "base/try.h"
#include "engine/store_access.h"
#include "engine/store_swap.h"
#include "engine/timer.h"
#include "store/enrollment.h"
#include "store/enrollment_switch.h"
#include "store/time_entries.h"

namespace engine {

namespace {

// The problems enrollment can mend by replacing what the computer holds.
bool enrollment_may_proceed(const std::optional<domain::StateProblem>& problem) {
    return !problem || *problem == domain::StateProblem::KeychainUnavailable ||
           *problem == domain::StateProblem::ClientUnavailable;
}

Result<bool> has_local_data(Engine& engine) {
    auto db = TRY(lock_store(engine));
    return TRY(store::has_local_data(*db));
}

Result<domain::PendingCounts> count_pending(Engine& engine) {
    auto db = TRY(lock_store(engine));
    return TRY(store::count_pending(*db));
}

}  // namespace

Result<std::optional<std::string>> check_enrollment_allowed(Engine& engine, base::DateTime now) {
    if (!enrollment_may_proceed(TRY(state_problem(engine)))) {
        return std::unexpected(EngineError(EngineError::Kind::StateUnreadable));
    }
    const auto current = TRY(load_enrollment(engine));
    if (!current) {
        if (TRY(has_local_data(engine))) {
            TRY(fall_back_to_memory_store(engine, domain::StateProblem::QueueWithoutOrganization));
            return std::unexpected(EngineError(EngineError::Kind::StateUnreadable));
        }
        return std::optional<std::string>();
    }
    const bool revoked = TRY(lock_engine_state(engine))->device_revoked;
    const bool running = TRY(timer_running(engine));
    const auto pending = TRY(count_pending(engine));
    if (!revoked && (running || pending.entries > 0 || pending.screenshots > 0)) {
        return std::unexpected(EngineError(EngineError::Kind::PendingUploads));
    }
    if (running) TRY(stop_timer_at(engine, base::truncate_to_millis(now)));
    return std::optional<std::string>(current->device_id);
}

Result<void> switch_enrollment(Engine& engine, const domain::Enrollment& enrollment) {
    auto db = TRY(lock_store(engine));
    auto state = TRY(lock_engine_state(engine));
    if (!enrollment_may_proceed(state->local_problem)) {
        return std::unexpected(EngineError(EngineError::Kind::StateUnreadable));
    }
    TRY(store::switch_enrollment(*db, enrollment));
    state->note_draft.clear();
    state->saved_note.reset();
    activity::reset_app_usage(state->usage_tracker);
    state->next_capture_at.reset();
    state->last_capture_at.reset();
    state->key_changed = false;
    state->device_revoked = false;
    state->local_problem.reset();
    state->pending_preview.reset();  // its image buffers are wiped as they go
    return {};
}

Result<Revocation> revoke_enrollment(Engine& engine, const domain::EnrollmentAskedFor& asked,
                                     base::DateTime at) {
    Revocation revocation;
    auto db = lock_store(engine);
    if (db) {
        // A store that cannot be read says nothing against the answer.
        const auto enrollment = store::read_enrollment(**db);
        if (enrollment && (!*enrollment || !domain::is_enrollment_asked_for(asked, **enrollment))) {
            return revocation;
        }
        if (auto stopped = stop_timer_in(engine, **db, at); !stopped) {
            revocation.stop_problem = std::move(stopped.error());
        }
    } else {
        // No enrollment can replace this one while the lock is poisoned.
        revocation.stop_problem = std::move(db.error());
    }
    auto state = TRY(lock_engine_state(engine));
    state->device_revoked = true;
    state->pending_preview.reset();  // its image buffers are wiped as they go
    revocation.applied = true;
    return revocation;
}

}  // namespace engine
