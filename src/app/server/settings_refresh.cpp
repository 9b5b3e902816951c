#include "app/server/settings_refresh.h"

#include "api/config.h"
#include "app/problems.h"
#include "app/server/api_slot.h"
#include "app/server/capture_status.h"
#include "app/server/connection_state.h"
#include "app/server/revocation.h"
#include "app/timer/timer_commands.h"
#include "base/key_fingerprint.h"
#include "base/try.h"
#include "engine/engine.h"
#include "engine/store_access.h"
#include "engine/store_result.h"
#include "store/connection.h"
#include "store/notices.h"
#include "store/organisation_settings.h"

namespace app {

namespace {

// The failure code of a privacy-notice version that is no date.
constexpr std::string_view kNoticeVersionInvalid = "privacy_notice_version_invalid";

// What applying a configuration leaves to the caller to log.
struct AppliedConfig {
    // The server sent a privacy-notice version that is no date, and not the
    // same text as last time.
    bool new_invalid_notice_version = false;
};

// Writes what the configuration decides for this computer. The store lock
// is taken first and the state lock inside it; both stay held through the
// transaction, so no reader sees the key flag and the enrollment row
// disagree.
engine::Result<AppliedConfig> apply_agent_config(engine::Engine& engine,
                                                 const store::Enrollment& enrollment,
                                                 const api::AgentConfig& config) {
    const bool key_unchanged = base::same_x25519_key(config.public_key, enrollment.public_key);
    const bool tracking = config.track_app_usage && key_unchanged;

    AppliedConfig applied;
    auto db = TRY(engine::lock_store(engine));
    if (config.notice_version) {
        // Kept as sent, so that it reads as not accepted until the server
        // sends a date again; logged only when it first arrives, not at
        // every refresh.
        if (!store::is_privacy_notice_version(*config.notice_version)) {
            const auto stored = TRY(engine::from_store(store::read_privacy_notice(*db)));
            applied.new_invalid_notice_version = stored != config.notice_version;
        }
        TRY(engine::from_store(store::save_privacy_notice(*db, *config.notice_version)));
    }
    auto state = TRY(engine::lock_engine_state(engine));
    state->key_changed = !key_unchanged;
    state->minimum = config.minimum;
    if (!tracking) activity::reset_app_usage(state->usage_tracker);

    auto transaction = TRY(engine::from_store(store::Transaction::begin(*db)));
    TRY(engine::from_store(store::save_enrollment_settings(*db, config.capture_template,
                                                           config.idle_minutes, tracking)));
    if (!tracking) TRY(engine::from_store(store::clear_recorded_app_usage(*db)));
    TRY(engine::from_store(transaction.commit()));
    return applied;
}

}  // namespace

void refresh_agent_config(App& app) {
    AppState* state = app.state();
    if (state == nullptr) return;
    auto client = current_api_client(*state);
    if (!client) return;
    auto config = api::fetch_agent_config(*client);
    client.reset();

    if (!config) {
        const api::ApiError& error = config.error();
        switch (error.kind()) {
            case api::ApiError::Kind::Revoked:
                mark_device_revoked(app);
                return;
            case api::ApiError::Kind::Unreachable:
            case api::ApiError::Kind::Busy:
            case api::ApiError::Kind::ServerProblem:
                set_connection_state(app, api::connection_for_error(error));
                break;
            case api::ApiError::Kind::Refused:
            case api::ApiError::Kind::UnexpectedResponse:
            case api::ApiError::Kind::RequestNotPrepared:
                break;
        }
        record_problem(app, error.user_text());
        return;
    }

    if (set_connection_state(app, engine::Connection::Online)) state->sync_wake->notify();
    engine::Engine& engine = *state->engine;
    auto enrollment = engine::load_enrollment(engine);
    if (!enrollment) {
        record_problem(app, enrollment.error().user_text());
    } else if (*enrollment) {
        auto applied = apply_agent_config(engine, **enrollment, *config);
        if (!applied) {
            record_problem(app, applied.error().user_text());
        } else if (applied->new_invalid_notice_version) {
            report_failure(app, kNoticeVersionInvalid);
        }
    }
    report_capture_status(app, engine);
}

void settings_refresh_tick(App& app) {
    refresh_agent_config(app);
    emit_status_changed(app);
}

base::MonoTime next_settings_refresh(base::MonoTime due, base::MonoTime now) {
    const base::MonoTime next = due + kSettingsRefreshPeriod;
    return next > now ? next : now;
}

void run_settings_refresh(App& app, LoopControl& control) {
    run_periodic(app.clock, control, app.clock.monotonic(), [&app](base::MonoTime due) {
        settings_refresh_tick(app);
        return next_settings_refresh(due, app.clock.monotonic());
    });
}

std::shared_ptr<LoopControl> spawn_settings_refresh(App& app) {
    return spawn_loop<LoopControl>(
        [&app](LoopControl& control) { run_settings_refresh(app, control); });
}

void spawn_startup_task(App& app) {
    app.network.spawn([&app] {
        refresh_agent_config(app);
        request_capture_status_report(app);
    });
}

}  // namespace app
