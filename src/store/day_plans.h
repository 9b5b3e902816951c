#pragma once
// Queries of day_plans and the reading of routines rows. Every operation runs
// on the connection its caller holds under the engine's store lock.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "plan/blocks.h"
#include "plan/day.h"
#include "store/connection.h"
#include "store/linked.h"
#include "store/row_reader.h"

namespace store {

// A stored block list; any failure is InvalidRow.
[[nodiscard]] Result<plan::Blocks> read_blocks(std::string_view text);

// Writes the day's blocks and offset. A new row starts at revision 1 with
// synced_revision 0; a write to an existing row raises its revision by 1 and
// leaves synced_revision alone. The origin decides routine_id and edited.
[[nodiscard]] Result<void> upsert_day_plan(Connection& db, std::chrono::year_month_day day,
                                           std::chrono::minutes offset, const plan::Blocks& blocks,
                                           const plan::PlanOrigin& origin);

// The stored plan of the day, if any. Unreadable blocks or a routine_id that
// is not a UUID are InvalidRow.
[[nodiscard]] Result<std::optional<plan::DayPlan>> query_day_plan(Connection& db,
                                                                  std::chrono::year_month_day day);

// Reads a row of "day, offset_minutes, blocks, revision". A day that is no
// date, an offset outside ±1,559 minutes or unreadable blocks are InvalidRow.
[[nodiscard]] Result<plan::StoredDayPlan> read_day_plan_row(const Statement& row);

// Plans waiting for upload (synced_revision below revision), by day; the
// first row that cannot be read fails the listing.
[[nodiscard]] Result<std::vector<plan::StoredDayPlan>> unsynced_day_plans(Connection& db);
// The same rows for the upload, which passes over a row it cannot read.
[[nodiscard]] Result<Listing<plan::StoredDayPlan>> day_plans_to_upload(Connection& db);
// The server holds the day's plan at this revision; the acknowledged
// revision never moves back.
[[nodiscard]] Result<void> acknowledge_day_plan(Connection& db, std::chrono::year_month_day day,
                                                std::int64_t revision);
// The plans of the days from `first` to `last`, both included, by day.
[[nodiscard]] Result<std::vector<plan::StoredDayPlan>> day_plans_between(
    Connection& db, std::chrono::year_month_day first, std::chrono::year_month_day last);

// Reads a row of "id, name, days, blocks". A bad identifier or unreadable
// blocks are InvalidRow; days outside 0 to 255 is the database layer's
// conversion error.
[[nodiscard]] Result<plan::Routine> read_routine_row(const Statement& row);
// Every routine in name order (as SQLite orders text: capitals first); the
// first row that fails ends the reading with its error.
[[nodiscard]] Result<std::vector<plan::Routine>> query_routines(Connection& db);

}  // namespace store
