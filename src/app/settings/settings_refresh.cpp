#include "app/settings/settings_refresh.h"

#include "api/config.h"
#include "app/capture_status.h"
#include "app/connection/connection_change.h"
#include "app/connection/revocation.h"
#include "app/problems.h"
#include "app/state/api_slot.h"
#include "app/status_changed.h"
#include "engine/engine.h"
#include "sync/agent_config.h"

namespace app {

namespace {

// The failure code of a privacy-notice version that is no date.
constexpr std::string_view kNoticeVersionInvalid = "privacy_notice_version_invalid";

// Whether the computer is still enrolled as when the configuration was asked
// for. A store that cannot be read says nothing against it: applying the
// answer then meets the same store and reports it.
bool still_enrolled_as(engine::Engine& engine, const domain::EnrollmentAskedFor& asked) {
    const auto enrollment = engine::load_enrollment(engine);
    return !enrollment || (*enrollment && domain::is_enrollment_asked_for(asked, **enrollment));
}

}  // namespace

void refresh_agent_config(App& app) {
    AppState* state = app.state();
    if (state == nullptr) return;
    auto client = current_api_client(state->server.api);
    if (!client) return;
    const domain::EnrollmentAskedFor asked = synchro::asked_for(*client);
    auto config = api::fetch_agent_config(*client);
    client.reset();
    engine::Engine& engine = *state->engine;
    // Enrolled elsewhere meanwhile: the answer, a refusal or a revocation
    // included, is about an enrollment that is gone, and the new one fetches
    // its own. A re-enrollment can still finish after this look, so the
    // settings and a revocation are each checked again under the store lock
    // as they are applied.
    if (!still_enrolled_as(engine, asked)) return;

    if (!config) {
        const api::ApiError& error = config.error();
        switch (error.kind()) {
            case api::ApiError::Kind::Revoked:
                mark_device_revoked(app, asked);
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

    if (set_connection_state(app, engine::Connection::Online)) state->server.sync_wake->notify();
    auto applied = synchro::apply_agent_config(engine, asked, *config);
    if (!applied) {
        record_problem(app, applied.error().user_text());
    } else if (applied->stale) {
        return;
    } else if (applied->new_invalid_notice_version) {
        report_failure(app, kNoticeVersionInvalid);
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
