#pragma once
// Queries of the routines table beyond the plain listing of day_plans.h:
// saving and deleting one routine, and the routines with the exchange
// records that routine files read and write. Every operation runs on the
// connection its caller holds under the engine's store lock.
#include <string_view>
#include <vector>

#include "plan/routine_file.h"
#include "plan/routines.h"
#include "store/connection.h"
#include "store/linked.h"

namespace store {

// Creates the routine or replaces its name, days and blocks; an existing
// exchange record stays as it is.
[[nodiscard]] Result<void> save_routine(Connection& db, const plan::Routine& routine);
// Removes the routine with this id, if there is one.
[[nodiscard]] Result<void> delete_routine(Connection& db, std::string_view id);
// Every stored routine's id, as stored, with the number of its blocks; a row
// whose blocks cannot be read counts as a routine without blocks, so that it
// stops no save.
[[nodiscard]] Result<plan::StoredRoutineSizes> routine_sizes(Connection& db);

// Reads a row of "id, name, days, blocks, exchange". A bad id, unreadable
// blocks or a damaged exchange text are InvalidRow; days outside 0 to 255 is
// a database error; NULL gives an empty exchange.
[[nodiscard]] Result<plan::RoutineWithExchange> read_exchange(const Statement& row);
// Every routine with its exchange record, in name order; the first row that
// cannot be read ends the listing with its error.
[[nodiscard]] Result<std::vector<plan::RoutineWithExchange>> load_routines_with_exchange(
    Connection& db);

// Writes the routines, each replacing a stored routine of its id whole
// (exchange record included), in one transaction: all of them or none.
[[nodiscard]] Result<void> upsert_routines_with_exchange(
    Connection& db, const std::vector<plan::RoutineWithExchange>& routines);

}  // namespace store
