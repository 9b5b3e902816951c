#pragma once
// The activity event log and the record of the last automatic stop.
#include <initializer_list>
#include <optional>
#include <vector>

#include "domain/activity_event.h"
#include "domain/auto_stop.h"
#include "store/connection.h"
#include "store/linked.h"

namespace store {

[[nodiscard]] Result<void> insert_activity_event(Connection& db,
                                                 const domain::ActivityEvent& event);

// The moment of the latest event of the code at or after `since`; none when
// there is none.
[[nodiscard]] Result<std::optional<base::DateTime>> latest_event_at(Connection& db,
                                                                    domain::ActivityCode code,
                                                                    base::DateTime since);

// Events with start <= at < end, newest first; a row that does not decode
// fails the whole listing.
[[nodiscard]] Result<std::vector<domain::ActivityEvent>> list_activity_events(Connection& db,
                                                                              base::DateTime start,
                                                                              base::DateTime end);

// The latest event among the given codes.
[[nodiscard]] Result<std::optional<domain::ActivityCode>> latest_activity_code(
    Connection& db, std::initializer_list<domain::ActivityCode> codes);

// Removes events older than the moment.
[[nodiscard]] Result<int> delete_activity_events_before(Connection& db, base::DateTime moment);

// Writes the reason's activity event and the auto-stop record in one
// transaction: both or neither.
[[nodiscard]] Result<void> record_auto_stop(Connection& db, const domain::AutoStop& stop);
// Writes the auto-stop record alone (inside the caller's transaction).
[[nodiscard]] Result<void> upsert_auto_stop(Connection& db, const domain::AutoStop& stop);
[[nodiscard]] Result<void> clear_auto_stop(Connection& db);
[[nodiscard]] Result<std::optional<domain::AutoStop>> read_auto_stop(Connection& db);

}  // namespace store
