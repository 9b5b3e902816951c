// Routines: listing, saving and deleting one, and applying or dropping the
// routine import that waits for the member's confirmation.
#include <utility>

#include "app/plans/plan_commands.h"
#include "app/plans/routine_file_error.h"
#include "engine/routines.h"

namespace app::plans {

using shell::CommandCall;

bool replace_routine_imports(AppState& state, std::optional<RoutineImport> value) {
    auto pending = state.plans.routine_imports.lock();
    if (!pending) return false;
    **pending = std::move(value);
    return true;
}

void routines(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto list = engine::list_routines(*state->engine);
    if (!list) return call.responder.fail(list.error().user_text());
    shell::Json answer = shell::Json::array();
    for (const auto& routine : *list) answer.push_back(plan::routine_json(routine));
    call.responder.ok(std::move(answer));
}

void save_routine(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto routine = read_argument(call, "routine", plan::routine_from_value);
    if (!routine) return call.responder.fail(routine.error().user_text());
    if (auto saved = engine::save_routine(*state->engine, *routine); !saved) {
        return call.responder.fail(saved.error().user_text());
    }
    call.responder.ok(nullptr);
}

void delete_routine(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto id = read_any_uuid_form_argument(call, "id");
    if (!id) return call.responder.fail(id.error().user_text());
    if (auto deleted = engine::delete_routine(*state->engine, *id); !deleted) {
        return call.responder.fail(deleted.error().user_text());
    }
    call.responder.ok(nullptr);
}

void apply_routine_import(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto token = read_any_uuid_form_argument(call, "token");
    if (!token) return call.responder.fail(token.error().user_text());
    std::optional<RoutineImport> taken;
    {
        auto pending = state->plans.routine_imports.lock();
        if (!pending)
            return call.responder.fail(routine_file_error_text(RoutineFileError::Poisoned));
        // Taken out whatever follows: a token works once at most.
        taken = std::exchange(**pending, std::nullopt);
    }
    if (!taken || taken->token != *token) {
        return call.responder.fail(routine_file_error_text(RoutineFileError::ImportClosed));
    }
    std::vector<plan::RoutineWithExchange> pairs;
    pairs.reserve(taken->routines.size());
    for (auto& prepared : taken->routines) {
        pairs.emplace_back(std::move(prepared.routine), std::move(prepared.exchange));
    }
    if (auto written = engine::import_routines(*state->engine, pairs); !written) {
        return call.responder.fail(written.error().user_text());
    }
    call.responder.ok(pairs.size());
}

void cancel_routine_import(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    if (!replace_routine_imports(*state, std::nullopt)) {
        return call.responder.fail(routine_file_error_text(RoutineFileError::Poisoned));
    }
    call.responder.ok(nullptr);
}

}  // namespace app::plans
