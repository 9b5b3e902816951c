#include "app/local_state/local_state.h"

#include "api/client.h"
#include "api/credential.h"
#include "app/problems.h"
#include "app/settings/settings_refresh.h"
#include "app/state/api_slot.h"
#include "app/status_changed.h"
#include "base/try.h"
#include "engine/store_swap.h"
#include "engine/timer.h"

namespace app {

engine::Result<void> load_local_state(App& app) {
    AppState& state = *app.state();
    engine::Engine& engine = *state.engine;
    const auto enrollment = TRY(engine::load_enrollment(engine));
    if (!enrollment) return {};

    auto token = app.read_device_token(enrollment->device_id);
    domain::StateProblem problem = domain::StateProblem::ClientUnavailable;
    if (token) {
        // The token moves into the client; on failure it is wiped there.
        auto client = api::api_client_with_token(enrollment->server_url, enrollment->device_id,
                                                 std::move(*token), state.server.api.http_settings);
        if (client) {
            install_api_client(state.server.api, state.status.totals_window, std::move(*client));
            return engine::clear_state_problem(engine);
        }
    } else if (token.error() == api::CredentialProblem::Unavailable) {
        problem = domain::StateProblem::KeychainUnavailable;
    } else {
        problem = domain::StateProblem::CredentialMissing;
    }

    // Without its credential the device cannot upload what it records, so
    // the running entry ends here rather than growing unseen.
    if (problem == domain::StateProblem::CredentialMissing) {
        TRY(engine::stop_timer_at(engine, base::truncate_to_millis(app.clock.now())));
    }
    TRY(engine::lock_engine_state(engine))->local_problem = problem;
    return {};
}

engine::Result<std::optional<domain::StateProblem>> report_state_problem(App& app) {
    const auto problem = TRY(engine::state_problem(*app.state()->engine));
    if (problem) report_failure(app, domain::state_problem_name(*problem));
    return problem;
}

engine::Result<void> reopen_local_store(App& app) {
    AppState& state = *app.state();
    engine::Engine& engine = *state.engine;
    const auto problem = TRY(engine::state_problem(engine));
    if (!problem) return {};
    switch (*problem) {
        case domain::StateProblem::DatabaseUnavailable: {
            if (!TRY(engine::reopen_file_store(engine, state.data_dir))) return {};
            return load_local_state(app);
        }
        case domain::StateProblem::KeychainUnavailable:
        case domain::StateProblem::ClientUnavailable:
            return load_local_state(app);
        case domain::StateProblem::DatabaseUnreadable:
        case domain::StateProblem::EnrollmentInvalid:
        case domain::StateProblem::ServerNotAllowed:
        case domain::StateProblem::QueueWithoutOrganization:
        case domain::StateProblem::CredentialMissing:
            break;
    }
    return {};
}

void run_retry_followup(App& app) {
    refresh_agent_config(app);
    emit_status_changed(app);
}

}  // namespace app
