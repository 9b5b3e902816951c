#pragma once
// The breaks table and the open break's life: its start, planned end,
// announcement and end, and the break time inside a window. The upload's
// listings are in store/break_uploads.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "domain/break.h"
#include "store/connection.h"
#include "store/linked.h"

namespace store {

// Reads a row of "id, kind, started_at, ends_at, ended_at, revision". A bad identifier, an unknown
// kind or a time outside the years -9999 to 9999 is InvalidRow; a value of the wrong type is the
// database layer's conversion error.
[[nodiscard]] Result<domain::Break> read_break_row(const Statement& row);

// The open break (ended_at NULL) that started last; none when no break is
// open.
[[nodiscard]] Result<std::optional<domain::Break>> query_open_break(Connection& db);

// Ends the break at the moment, raising its revision; a break that has
// already ended is left as it is, without error.
[[nodiscard]] Result<void> end_break(Connection& db, std::string_view id, base::DateTime at);

// Writes a new break, always open, with revision 1 and synced_revision 0; the
// value's ended_at and revision are not used.
[[nodiscard]] Result<void> insert_break(Connection& db, const domain::Break& value);

// Moves the planned end of a break that is still open; an ended break is left
// as it is, without error. The revision stays: the planned end is not uploaded.
[[nodiscard]] Result<void> extend_open_break(Connection& db, std::string_view id,
                                             base::DateTime ends_at);

// Marks a break announced; answers whether this call marked it. The revision
// stays: the announcement is not uploaded.
[[nodiscard]] Result<bool> mark_break_announced(Connection& db, std::string_view id);

// The last tick seen while a break was open: how long the agent is known
// to have run, should it stop before the break ends. One row, overwritten.
[[nodiscard]] Result<void> record_break_tick(Connection& db, base::DateTime at);
[[nodiscard]] Result<std::optional<base::DateTime>> read_break_tick(Connection& db);

// Whole seconds of break time inside [from, to): each break clipped to the
// window (an open one running until now), its fraction of a second dropped.
[[nodiscard]] Result<std::int64_t> break_seconds_between(Connection& db, base::DateTime from,
                                                         base::DateTime to, base::DateTime now);

}  // namespace store
