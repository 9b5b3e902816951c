// Routines: listing, saving and deleting one, and applying or dropping the
// routine import that waits for the member's confirmation.
#include <utility>

#include "app/plans/plan_commands.h"
#include "app/plans/routine_file_error.h"
#include "engine/engine.h"
#include "engine/store_access.h"
#include "plan/routines.h"
#include "store/day_plans.h"
#include "store/routines.h"

namespace app::plans {

namespace {

using shell::CommandCall;

std::string poisoned_text() { return engine::plan_error_text(engine::PlanError::Poisoned); }

}  // namespace

bool replace_routine_imports(AppState& state, std::optional<RoutineImport> value) {
    auto pending = state.routine_imports.lock();
    if (!pending) return false;
    **pending = std::move(value);
    return true;
}

void routines(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto db = engine::store_of(*state->engine).lock();
    if (!db) return call.responder.fail(poisoned_text());
    auto list = store::query_routines(**db);
    if (!list) return call.responder.fail(engine::store_error_text(list.error()));
    shell::Json answer = shell::Json::array();
    for (const auto& routine : *list) answer.push_back(plan::routine_json(routine));
    call.responder.ok(std::move(answer));
}

void save_routine(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto routine = read_argument(call, "routine", plan::routine_from_value);
    if (!routine) return call.responder.fail(routine.error().user_text());
    // Refused here rather than written so that it could never come back
    // from the agent's own routine file.
    if (auto problem = plan::routine_block_problem(*routine)) return call.responder.fail(*problem);
    auto db = engine::store_of(*state->engine).lock();
    if (!db) return call.responder.fail(poisoned_text());
    if (auto saved = store::save_routine(**db, *routine); !saved) {
        return call.responder.fail(engine::store_error_text(saved.error()));
    }
    call.responder.ok(nullptr);
}

void delete_routine(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto id = read_any_uuid_form_argument(call, "id");
    if (!id) return call.responder.fail(id.error().user_text());
    auto db = engine::store_of(*state->engine).lock();
    if (!db) return call.responder.fail(poisoned_text());
    if (auto deleted = store::delete_routine(**db, *id); !deleted) {
        return call.responder.fail(engine::store_error_text(deleted.error()));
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
        auto pending = state->routine_imports.lock();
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
    auto db = engine::store_of(*state->engine).lock();
    if (!db) return call.responder.fail(poisoned_text());
    if (auto written = store::upsert_routines_with_exchange(**db, pairs); !written) {
        return call.responder.fail(engine::store_error_text(written.error()));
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
