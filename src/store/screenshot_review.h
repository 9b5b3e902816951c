#pragma once
// The store steps that take a screenshot's time out of its entry: the
// member's discard during the review hold, and the deletion of a screenshot
// the server already holds. Both cut the entry where the screenshot's
// interval begins and carry what came after the capture on in a
// continuation entry. The caller holds the store lock and, where it says so,
// a transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/connection.h"
#include "store/linked.h"

namespace store {

// An outbox screenshot still held for review at `now_millis`.
struct HeldScreenshot {
    std::string entry_id;
    std::int64_t captured_at = 0;  // Unix milliseconds
};
// None when the row is gone or its hold has passed. A row whose entry id is
// no UUID or whose time is out of range is InvalidRow.
[[nodiscard]] Result<std::optional<HeldScreenshot>> held_screenshot(Connection& db,
                                                                    std::string_view screenshot_id,
                                                                    std::int64_t now_millis);

// The entry as a cut reads it, times in Unix milliseconds.
struct EntryForCut {
    std::int64_t started_at = 0;
    std::int64_t ended_at = 0;
    bool is_running = false;
    std::optional<std::string> note;
    std::int64_t revision = 0;
    std::int64_t synced_revision = 0;
};
[[nodiscard]] Result<std::optional<EntryForCut>> read_entry_for_cut(Connection& db,
                                                                    std::string_view entry_id);

// A continuation entry the server has not seen yet (revision 1, synced 0).
[[nodiscard]] Result<void> insert_unsynced_continuation(Connection& db, std::string_view id,
                                                        std::int64_t started_at,
                                                        std::int64_t ended_at, bool running,
                                                        const std::optional<std::string>& note);
// A continuation the server made itself (synced revision 1); `revision` 2
// makes the next round upload local changes the server has not seen. One
// already stored under the id is kept as it is.
[[nodiscard]] Result<void> insert_synced_continuation(Connection& db, std::string_view id,
                                                      std::int64_t started_at,
                                                      std::int64_t ended_at, bool running,
                                                      const std::optional<std::string>& note,
                                                      std::int64_t revision);

// Hands the entry's screenshots captured after `after_millis` to another
// entry: the queued ones, and the sent records.
[[nodiscard]] Result<void> move_later_queued_screenshots(Connection& db, std::string_view to_entry,
                                                         std::string_view from_entry,
                                                         std::int64_t after_millis);
[[nodiscard]] Result<void> move_later_sent_screenshots(Connection& db, std::string_view to_entry,
                                                       std::string_view from_entry,
                                                       std::int64_t after_millis);

// The discard's cut: the entry ends no later than `cut_millis`, stops, and
// takes the revision the discard body names; its synced revision stays.
[[nodiscard]] Result<void> cut_entry_for_discard(Connection& db, std::string_view entry_id,
                                                 std::int64_t cut_millis, std::int64_t revision);
// The deletion's cut, which the server has made already: the entry ends no
// later than `cut_millis` and stops. Its synced revision is left alone, so
// an entry that was uploaded as it stood stays uploaded and local changes
// the server has not seen yet still go up.
[[nodiscard]] Result<void> cut_entry_for_deletion(Connection& db, std::string_view entry_id,
                                                  std::int64_t cut_millis);

struct PendingDiscardInsert {
    std::string id;
    std::string screenshot_id;
    std::string entry_id;
    std::optional<std::string> continuation_id;
    std::string original;  // OriginalEntry JSON
    std::string body;      // DiscardBody JSON
};
[[nodiscard]] Result<void> insert_pending_discard(Connection& db, const PendingDiscardInsert& row);

// The sent record of a discarded screenshot, removed at its capture time.
[[nodiscard]] Result<void> record_discarded_screenshot(
    Connection& db, std::string_view screenshot_id, std::string_view entry_id,
    std::int64_t captured_at, std::int64_t interval_start, std::int64_t seconds_removed);

}  // namespace store
