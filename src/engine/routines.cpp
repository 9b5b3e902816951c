#include "engine/routines.h"

#include "base/try.h"
#include "engine/store_access.h"
#include "store/day_plans.h"
#include "store/routines.h"

namespace engine {

PlanResult<std::vector<plan::Routine>> list_routines(Engine& engine) {
    auto db = TRY(lock_plan_store(engine));
    return TRY(store::query_routines(*db));
}

namespace {

PlanError limit_error(plan::RoutineLimit limit) {
    switch (limit) {
        case plan::RoutineLimit::TooManyRoutines:
            return PlanError::TooManyRoutines;
        case plan::RoutineLimit::TooManyBlocks:
            return PlanError::TooManyBlocks;
    }
    return PlanError::TooManyRoutines;
}

}  // namespace

PlanResult<void> save_routine(Engine& engine, const plan::Routine& routine) {
    auto db = TRY(lock_plan_store(engine));
    // Counted and written under one hold of the lock: two saves cannot both
    // take the last place.
    if (auto passed = plan::limit_passed_by_save(routine, TRY(store::routine_sizes(*db)))) {
        return std::unexpected(limit_error(*passed));
    }
    TRY(store::save_routine(*db, routine));
    return {};
}

PlanResult<void> delete_routine(Engine& engine, const std::string& id) {
    auto db = TRY(lock_plan_store(engine));
    TRY(store::delete_routine(*db, id));
    return {};
}

PlanResult<std::vector<plan::RoutineWithExchange>> routines_with_exchange(Engine& engine) {
    auto db = TRY(lock_plan_store(engine));
    return TRY(store::load_routines_with_exchange(*db));
}

PlanResult<void> import_routines(Engine& engine,
                                 const std::vector<plan::RoutineWithExchange>& routines) {
    auto db = TRY(lock_plan_store(engine));
    if (auto passed = plan::limit_passed_by_import(routines, TRY(store::routine_sizes(*db)))) {
        return std::unexpected(limit_error(*passed));
    }
    TRY(store::upsert_routines_with_exchange(*db, routines));
    return {};
}

}  // namespace engine
