#pragma once
// The engine's store, for the engine itself and the subsystems built on it
// (synchronisation, enrollment, updates) and for tests: the store lock, and
// the engine's steps on a connection its caller already holds under it. The
// application never includes this, and cannot: it does not link the store.
// What it needs of the store is an engine operation.
#include <optional>

#include "base/guarded.h"
#include "base/time.h"
#include "domain/time_entry.h"
#include "engine/engine.h"
#include "store/connection.h"

namespace engine {

using StoreGuard = base::Guarded<store::Connection>::Guard;

[[nodiscard]] base::Guarded<store::Connection>& store_of(Engine& engine);

// The store lock, with a poisoned lock answered as EngineError Poisoned.
[[nodiscard]] Result<StoreGuard> lock_store(Engine& engine);
// The store lock, with a poisoned lock answered as the plan's Poisoned.
[[nodiscard]] PlanResult<StoreGuard> lock_plan_store(Engine& engine);

// Puts a newly opened file store in place and clears the problem.
[[nodiscard]] Result<void> replace_store_connection(Engine& engine, store::Connection connection);

// --- Steps on a connection held under the store lock ----------------------

// The running entry, unless a stop held in memory has ended it already: the
// entry the heartbeat, the samples, the captures and the status go by.
[[nodiscard]] Result<std::optional<domain::TimeEntry>> recording_entry(Engine& engine,
                                                                       store::Connection& db);

// Rebuilds the entry's sealed application-usage summary for the period from
// its start to the moment and stores it. The state lock is taken inside it.
// Only a poisoned state lock fails the call: every other failure (store,
// encoding, size, sealing) becomes the last problem text and the stored
// summary stays as it was.
[[nodiscard]] Result<void> seal_app_usage_summary(Engine& engine, store::Connection& db,
                                                  const domain::TimeEntry& entry,
                                                  base::DateTime moment);

// Closes the running entry inside the caller's transaction and stores its
// usage summary, answering the entry as it was read (none when none ran). A
// stop held in memory for the entry is written instead, at its own moment
// (when earlier) and with its event. The caller calls forget_running_usage
// once its transaction has committed.
[[nodiscard]] Result<std::optional<domain::TimeEntry>> close_running_entry_in(Engine& engine,
                                                                              store::Connection& db,
                                                                              base::DateTime at);
// The same for a running entry the caller has just read.
[[nodiscard]] Result<void> close_entry_in(Engine& engine, store::Connection& db,
                                          const domain::TimeEntry& running, base::DateTime at);

// stop_timer_at on a connection the caller holds under the store lock.
[[nodiscard]] Result<void> stop_timer_in(Engine& engine, store::Connection& db, base::DateTime at);

// Ends the open break, if any, at the moment.
[[nodiscard]] Result<void> end_open_break(store::Connection& db, base::DateTime at);

}  // namespace engine
