#include "sync/agent_config.h"

#include "base/key_fingerprint.h"
#include "base/try.h"
#include "domain/enrollment.h"
#include "domain/privacy_notice.h"
#include "engine/store_access.h"
#include "store/enrollment.h"
#include "store/notices.h"
#include "store/organization_settings.h"

namespace synchro {

domain::EnrollmentAskedFor asked_for(const api::ApiClient& client) {
    const api::DeviceCredentials* credentials = client.credentials();
    return {client.server(), credentials != nullptr ? credentials->device_id : std::string()};
}

engine::Result<AppliedConfig> apply_agent_config(engine::Engine& engine,
                                                 const domain::EnrollmentAskedFor& asked,
                                                 const api::AgentConfig& config) {
    AppliedConfig applied;
    auto db = TRY(engine::lock_store(engine));
    const auto enrollment = TRY(store::read_enrollment(*db));
    if (!enrollment || !domain::is_enrollment_asked_for(asked, *enrollment)) {
        applied.stale = true;
        return applied;
    }
    const bool key_unchanged = base::same_x25519_key(config.public_key, enrollment->public_key);
    const bool tracking = config.track_app_usage && key_unchanged;

    if (config.notice_version) {
        // Kept as sent, so that it reads as not accepted until the server
        // sends a date again; logged only when it first arrives, not at
        // every refresh.
        if (!domain::is_privacy_notice_version(*config.notice_version)) {
            const auto stored = TRY(store::read_privacy_notice(*db));
            applied.new_invalid_notice_version = stored != config.notice_version;
        }
        TRY(store::save_privacy_notice(*db, *config.notice_version));
    }
    auto state = TRY(engine::lock_engine_state(engine));
    state->key_changed = !key_unchanged;
    state->minimum = config.minimum;
    if (!tracking) activity::reset_app_usage(state->usage_tracker);

    auto transaction = TRY(store::Transaction::begin(*db));
    TRY(store::save_enrollment_settings(*db, config.capture_template, config.idle_minutes,
                                        tracking));
    if (!tracking) TRY(store::clear_recorded_app_usage(*db));
    TRY(transaction.commit());
    return applied;
}

}  // namespace synchro
