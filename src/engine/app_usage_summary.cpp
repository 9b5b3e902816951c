#include "engine/app_usage_summary.h"

#include "base/sealed_box.h"
#include "engine/store_access.h"
#include "store/enrollment.h"
#include "store/time_entries.h"

namespace engine {

namespace {

// Builds, seals and stores the summary; answers the text of what went wrong.
std::optional<std::string> seal_and_store(EngineState& state, store::Connection& db,
                                          const domain::Enrollment& enrollment,
                                          const domain::TimeEntry& entry, base::DateTime moment) {
    if (state.key_changed) return std::nullopt;
    auto length = std::chrono::duration_cast<activity::UsageDuration>(
        base::datetime_difference(moment, entry.started_at));
    if (length < activity::UsageDuration::zero()) length = activity::UsageDuration::zero();

    auto plain = activity::app_usage_plaintext(state.usage_tracker, entry.id, length);
    if (!plain) return plain.error().user_text();
    if (!*plain) return std::nullopt;

    auto sealed = base::seal_box((*plain)->bytes(), enrollment.public_key);
    plain->reset();  // the only plain copy goes before anything else happens
    if (!sealed) {
        return activity::AppUsageError::crypto(base::SealError::SealFailed).user_text();
    }
    if (auto stored = store::store_app_usage(db, entry.stored_id, *sealed); !stored) {
        return stored.error().user_text();
    }
    return std::nullopt;
}

}  // namespace

Result<bool> has_app_usage_to_seal(Engine& engine, const domain::TimeEntry& entry) {
    auto state = TRY(lock_engine_state(engine));
    const auto& tracker = state->usage_tracker;
    return !state->key_changed && tracker.current_entry == entry.id && !tracker.totals.empty();
}

Result<void> seal_app_usage_summary(Engine& engine, store::Connection& db,
                                    const domain::TimeEntry& entry, base::DateTime moment) {
    // The enrollment (for the organization key) is read only when there is
    // something to seal: a pause or heartbeat without samples reads no more.
    if (!TRY(has_app_usage_to_seal(engine, entry))) return {};
    auto enrollment = store::read_enrollment(db);
    auto state = TRY(lock_engine_state(engine));
    if (!enrollment) {
        state->last_problem = enrollment.error().user_text();
        return {};
    }
    if (!*enrollment) return {};
    if (auto problem = seal_and_store(*state, db, **enrollment, entry, moment)) {
        state->last_problem = std::move(*problem);
    }
    return {};
}

Result<bool> should_sample_app_usage(Engine& engine) {
    auto db = TRY(lock_store(engine));
    const auto enrollment = TRY(store::read_enrollment(*db));
    if (!enrollment || !enrollment->track_app_usage) return false;
    if (!TRY(recording_entry(engine, *db))) return false;
    return !TRY(lock_engine_state(engine))->key_changed;
}

Result<void> record_app_sample(Engine& engine, base::MonoTime now, std::chrono::seconds idle_for,
                               const std::optional<std::string>& app_name) {
    auto db = TRY(lock_store(engine));
    const auto running = TRY(recording_entry(engine, *db));
    if (!running) return {};
    activity::record_app_sample(TRY(lock_engine_state(engine))->usage_tracker, running->id, now,
                                idle_for, app_name);
    return {};
}

}  // namespace engine
