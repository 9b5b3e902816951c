// The commands of the recovery sheet (try again, set the data aside) and
// those that clear the popover's notices.
#include <array>

#include "app/commands/registry.h"
#include "app/local_state/local_state.h"
#include "app/problems.h"
#include "app/state/api_slot.h"
#include "app/status_changed.h"
#include "base/try.h"
#include "engine/auto_stop.h"
#include "engine/notices.h"
#include "engine/store_swap.h"

namespace app {

namespace {

using shell::CommandCall;

// A task command: the dispatcher already runs it on the runtime, so the
// blocking store and keyring work runs right here, holding no lock.
CommandResult retry_local_state(App& app, AppState& state, const CommandCall&) {
    TRY(reopen_local_store(app));
    TRY(report_state_problem(app));
    state.server.sync_wake->notify();
    emit_status_changed(app);
    app.network.spawn([&app] { run_retry_followup(app); });
    return nullptr;
}

bool set_aside_mends(domain::StateProblem problem) {
    switch (problem) {
        case domain::StateProblem::DatabaseUnreadable:
        case domain::StateProblem::EnrollmentInvalid:
        case domain::StateProblem::ServerNotAllowed:
        case domain::StateProblem::QueueWithoutOrganization:
        case domain::StateProblem::CredentialMissing:
            return true;
        case domain::StateProblem::DatabaseUnavailable:
        case domain::StateProblem::KeychainUnavailable:
        case domain::StateProblem::ClientUnavailable:
            break;
    }
    return false;
}

CommandResult set_aside_local_state(App& app, AppState& state, const CommandCall&) {
    engine::Engine& engine = *state.engine;
    const engine::Result<void> result = [&]() -> engine::Result<void> {
        const auto problem = TRY(engine::state_problem(engine));
        if (!problem || !set_aside_mends(*problem)) return {};
        // The client belongs to the data being moved away.
        forget_api_client(state.server.api, state.status.totals_window);
        return engine::set_aside_local_data(engine, state.data_dir);
    }();
    report_failure(app, result ? "state_set_aside" : "state_set_aside_failed");
    emit_status_changed(app);
    TRY(result);
    return nullptr;
}

CommandResult dismiss_auto_stop(App& app, AppState& state, const CommandCall&) {
    TRY(engine::clear_auto_stop(*state.engine));
    emit_status_changed(app);
    return nullptr;
}

CommandResult dismiss_name_notice(App& app, AppState& state, const CommandCall&) {
    TRY(engine::dismiss_name_notice(*state.engine));
    emit_status_changed(app);
    return nullptr;
}

CommandResult rename_not_now(App& app, AppState& state, const CommandCall&) {
    if (auto locked = engine::lock_engine_state(*state.engine)) {
        (*locked)->rename_state = 0;
    } else {
        report_failure(app, "rename_state_failed");
    }
    emit_status_changed(app);
    return nullptr;
}

constexpr std::array kCommands{
    CommandEntry{"retry_local_state", Way::Task, Needs::State, retry_local_state},
    CommandEntry{"set_aside_local_state", Way::Inline, Needs::State, set_aside_local_state},
    CommandEntry{"dismiss_auto_stop", Way::Inline, Needs::State, dismiss_auto_stop},
    CommandEntry{"dismiss_name_notice", Way::Inline, Needs::State, dismiss_name_notice},
    CommandEntry{"rename_not_now", Way::Inline, Needs::State, rename_not_now},
};

}  // namespace

std::span<const CommandEntry> local_state_commands() { return kCommands; }

}  // namespace app
