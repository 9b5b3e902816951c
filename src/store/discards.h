#pragma once
// Queries of pending_discards and what settling a discard does to the
// entries and screenshots it names. The discard's JSON columns are read and
// written by the synchronisation; here they are plain texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/connection.h"
#include "store/linked.h"

namespace store {

// One row of pending_discards as stored: its text columns, each none when
// it holds no text.
struct PendingDiscardRow {
    std::int64_t rowid = 0;
    std::optional<std::string> screenshot_id;
    std::optional<std::string> original;
    std::optional<std::string> body;
};

// Every row, in the order they were written (rowid).
[[nodiscard]] Result<std::vector<PendingDiscardRow>> pending_discard_rows(Connection& db);
[[nodiscard]] Result<void> delete_pending_discard(Connection& db, std::string_view discard_id);

// Raises the entry's acknowledged revision to at least `revision`.
[[nodiscard]] Result<void> raise_synced_revision(Connection& db, std::string_view entry_id,
                                                 std::int64_t revision);
[[nodiscard]] Result<void> delete_time_entry(Connection& db, std::string_view entry_id);

struct EntryEnd {
    std::int64_t ended_at = 0;  // Unix milliseconds
    bool running = false;
};
// The stored end of an entry; none when no such entry exists.
[[nodiscard]] Result<std::optional<EntryEnd>> entry_end(Connection& db, std::string_view entry_id);

// Puts back an entry a refused discard had cut, with the given end, running
// flag and revisions.
[[nodiscard]] Result<void> restore_entry(Connection& db, std::string_view entry_id,
                                         const EntryEnd& end, std::int64_t revision,
                                         std::int64_t synced_revision);

}  // namespace store
