#pragma once
// Queries of time_entries. Each listing is a fixed statement of ours: no
// caller can hand SQL text to a listing.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "domain/pending_counts.h"
#include "domain/time_entry.h"
#include "store/connection.h"
#include "store/linked.h"
#include "store/row_reader.h"

namespace store {

// Readers of one row whose columns are id, started_at, ended_at, is_running,
// note, revision, rejected_reason, app_usage, in that order: the column list
// of every time-entry listing, for callers with a fixed statement of their
// own. A bad identifier or time is InvalidRow, a value of the wrong type or
// range the database layer's conversion error. read_time_entry drops the
// rejection reason; read_rejected_entry maps it, and a row without one is
// InvalidRow.
[[nodiscard]] Result<domain::TimeEntry> read_time_entry(const Statement& row);
[[nodiscard]] Result<domain::RejectedEntry> read_rejected_entry(const Statement& row);

// Every time entry, in table order (the start-up validation).
[[nodiscard]] Result<std::vector<domain::TimeEntry>> select_all_entries(Connection& db);

// The running entry, if any.
[[nodiscard]] Result<std::optional<domain::TimeEntry>> running_entry(Connection& db);

// Inserts a running entry whose end starts equal to its start.
[[nodiscard]] Result<void> insert_running_entry(Connection& db, std::string_view id,
                                                base::DateTime start,
                                                const std::optional<std::string>& note);

// Rejected entries that ended at or after the moment, by start. A row
// without a reason is InvalidRow.
[[nodiscard]] Result<std::vector<domain::RejectedEntry>> rejected_entries_since(
    Connection& db, base::DateTime moment);

// Entries without a rejection that end strictly after the moment, by start.
[[nodiscard]] Result<std::vector<domain::TimeEntry>> accepted_entries_since(Connection& db,
                                                                            base::DateTime moment);

[[nodiscard]] Result<domain::PendingCounts> count_pending(Connection& db);

// Whether a running entry the server has seen changed since it was seen.
[[nodiscard]] Result<bool> running_entry_unsynced(Connection& db);

// Stores a sealed usage summary; nothing for a rejected entry or while
// app-usage tracking is off.
[[nodiscard]] Result<void> store_app_usage(Connection& db, std::string_view entry_id,
                                           std::span<const std::uint8_t> sealed);

// The heartbeat's update: moves the running entry's end forward to now,
// raising its revision; an earlier now changes nothing. Answers whether the
// row changed.
[[nodiscard]] Result<bool> extend_entry_end(Connection& db, std::string_view entry_id,
                                            base::DateTime now);

// Closes the running entry at the moment (never before its start), raising
// its revision.
[[nodiscard]] Result<void> close_running_entry(Connection& db, std::string_view entry_id,
                                               base::DateTime at);

// The upload's listings. A row that cannot be read is passed over and its
// rowid kept in the listing's damaged rows.
// Entries ahead of their acknowledged revision, not rejected and not held by
// a pending screenshot discard, by start.
[[nodiscard]] Result<Listing<domain::TimeEntry>> entries_to_upload(Connection& db);
// Rejected entries whose rejection has not been reported yet, by start.
[[nodiscard]] Result<Listing<domain::RejectedEntry>> rejected_entries_to_report(Connection& db);

// The server holds the revision: the acknowledged revision never moves
// back, and the usage summary of an ended entry it covers is dropped. The
// commit does not wait for the disk: a lost acknowledgement only sends the
// entry again.
[[nodiscard]] Result<void> acknowledge_entry(Connection& db, std::string_view entry_id,
                                             std::int64_t revision);
// The server refused the entry with the stored rejection code: it stops
// running, loses its usage summary and waits for its report.
[[nodiscard]] Result<void> reject_entry(Connection& db, std::string_view entry_id,
                                        std::string_view code);
[[nodiscard]] Result<void> mark_rejection_reported(Connection& db, std::string_view entry_id);

// The stored start of an entry in Unix milliseconds; none when no such
// entry exists.
[[nodiscard]] Result<std::optional<std::int64_t>> entry_started_millis(Connection& db,
                                                                       std::string_view entry_id);

}  // namespace store
