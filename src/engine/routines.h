#pragma once
// The member's routines as engine operations under the store lock. Each
// fails with "the local database lock is poisoned" or the store's texts.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "plan/routine_file.h"
#include "plan/routines.h"

namespace engine {

// In name order.
[[nodiscard]] PlanResult<std::vector<plan::Routine>> list_routines(Engine& engine);
// Creates the routine or replaces its name, days and blocks. Refused with
// TooManyRoutines or TooManyBlocks where the save would pass a limit of
// the routine file (plan::limit_passed_by_save).
[[nodiscard]] PlanResult<void> save_routine(Engine& engine, const plan::Routine& routine);
// Removes the routine with this id, if there is one.
[[nodiscard]] PlanResult<void> delete_routine(Engine& engine, const std::string& id);

// Every routine with the exchange record that routine files read and write.
[[nodiscard]] PlanResult<std::vector<plan::RoutineWithExchange>> routines_with_exchange(
    Engine& engine);
// Writes the routines of a confirmed import, each with its exchange record;
// refused with TooManyRoutines, writing none, where they would leave more
// routines than a routine file holds.
[[nodiscard]] PlanResult<void> import_routines(
    Engine& engine, const std::vector<plan::RoutineWithExchange>& routines);

}  // namespace engine
