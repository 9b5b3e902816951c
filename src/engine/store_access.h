#pragma once
// The engine's store, for the engine itself and the subsystems built on it
// (synchronisation, enrollment, updates) and for tests. The application
// never includes this: what it needs of the store is an engine operation.
#include "engine/engine.h"

namespace engine {

[[nodiscard]] base::Guarded<store::Connection>& store_of(Engine& engine);

// The store lock, with a poisoned lock answered as EngineError Poisoned.
[[nodiscard]] Result<StoreGuard> lock_store(Engine& engine);
// The store lock, with a poisoned lock answered as the plan's Poisoned.
[[nodiscard]] PlanResult<StoreGuard> lock_plan_store(Engine& engine);

}  // namespace engine
