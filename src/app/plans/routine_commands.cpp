// Routines: listing, saving and deleting one, and applying or dropping the
// routine import that waits for the member's confirmation.
#include <utility>

#include "app/plans/plan_commands.h"
#include "app/plans/routine_file_error.h"
#include "base/try.h"
#include "engine/routines.h"

namespace app::plans {

using shell::CommandCall;
using FileError = RoutineFileError::Kind;

bool replace_routine_imports(AppState& state, std::optional<RoutineImport> value) {
    auto pending = state.plans.routine_imports.lock();
    if (!pending) return false;
    **pending = std::move(value);
    return true;
}

CommandResult routines(App&, AppState& state, const CommandCall&) {
    const auto list = TRY(engine::list_routines(*state.engine));
    shell::Json answer = shell::Json::array();
    for (const auto& routine : list) answer.push_back(plan::routine_json(routine));
    return answer;
}

CommandResult save_routine(App&, AppState& state, const CommandCall& call) {
    const auto routine = TRY(read_argument(call, "routine", plan::routine_from_value));
    TRY(engine::save_routine(*state.engine, routine));
    return nullptr;
}

CommandResult delete_routine(App&, AppState& state, const CommandCall& call) {
    const std::string id = TRY(read_any_uuid_form_argument(call, "id"));
    TRY(engine::delete_routine(*state.engine, id));
    return nullptr;
}

CommandResult apply_routine_import(App&, AppState& state, const CommandCall& call) {
    const std::string token = TRY(read_any_uuid_form_argument(call, "token"));
    std::optional<RoutineImport> taken;
    {
        auto pending = state.plans.routine_imports.lock();
        if (!pending) return refuse(RoutineFileError(FileError::Poisoned));
        // Taken out whatever follows: a token works once at most.
        taken = std::exchange(**pending, std::nullopt);
    }
    if (!taken || taken->token != token) return refuse(RoutineFileError(FileError::ImportClosed));
    std::vector<plan::RoutineWithExchange> pairs;
    pairs.reserve(taken->routines.size());
    for (auto& prepared : taken->routines) {
        pairs.emplace_back(std::move(prepared.routine), std::move(prepared.exchange));
    }
    TRY(engine::import_routines(*state.engine, pairs));
    return pairs.size();
}

CommandResult cancel_routine_import(App&, AppState& state, const CommandCall&) {
    if (!replace_routine_imports(state, std::nullopt))
        return refuse(RoutineFileError(FileError::Poisoned));
    return nullptr;
}

}  // namespace app::plans
