// The commands of the recovery sheet (try again, set the data aside) and
// those that clear the popover's notices.
#include <array>

#include "app/api_slot.h"
#include "app/commands/registry.h"
#include "app/local_state/local_state.h"
#include "app/problems.h"
#include "app/timer_service.h"
#include "base/try.h"
#include "engine/auto_stop.h"
#include "engine/notices.h"
#include "engine/store_swap.h"

namespace app {

namespace {

using shell::CommandCall;

// A task command: the dispatcher already runs it on the runtime, so the
// blocking store and keyring work runs right here, holding no lock.
void retry_local_state(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    if (auto reopened = reopen_local_store(app); !reopened) return answer(call, reopened);
    if (auto reported = report_state_problem(app); !reported) return answer(call, reported);
    state->server.sync_wake->notify();
    emit_status_changed(app);
    app.network.spawn([&app] { run_retry_followup(app); });
    call.responder.ok();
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

void set_aside_local_state(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    engine::Engine& engine = *state->engine;
    const engine::Result<void> result = [&]() -> engine::Result<void> {
        const auto problem = TRY(engine::state_problem(engine));
        if (!problem || !set_aside_mends(*problem)) return {};
        // The client belongs to the data being moved away.
        forget_api_client(*state);
        return engine::set_aside_local_data(engine, state->data_dir);
    }();
    report_failure(app, result ? "state_set_aside" : "state_set_aside_failed");
    emit_status_changed(app);
    answer(call, result);
}

void dismiss_auto_stop(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    const engine::Result<void> result = engine::clear_auto_stop(*state->engine);
    if (result) emit_status_changed(app);
    answer(call, result);
}

void dismiss_name_notice(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    const engine::Result<void> result = engine::dismiss_name_notice(*state->engine);
    if (result) emit_status_changed(app);
    answer(call, result);
}

void rename_not_now(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    if (auto locked = engine::lock_engine_state(*state->engine)) {
        (*locked)->rename_state = 0;
    } else {
        report_failure(app, "rename_state_failed");
    }
    emit_status_changed(app);
    call.responder.ok();
}

constexpr std::array kCommands{
    CommandEntry{"retry_local_state", Way::Task, retry_local_state},
    CommandEntry{"set_aside_local_state", Way::Inline, set_aside_local_state},
    CommandEntry{"dismiss_auto_stop", Way::Inline, dismiss_auto_stop},
    CommandEntry{"dismiss_name_notice", Way::Inline, dismiss_name_notice},
    CommandEntry{"rename_not_now", Way::Inline, rename_not_now},
};

}  // namespace

std::span<const CommandEntry> local_state_commands() { return kCommands; }

}  // namespace app
