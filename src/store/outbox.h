#pragma once
// Queries of screenshot_outbox: the engine queues screenshots, the
// synchronisation round sends and settles them.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "domain/screenshots.h"
#include "store/connection.h"
#include "store/linked.h"
#include "store/row_reader.h"
#include "store/rows.h"

namespace store {

// Queues a sealed screenshot held for review until send_after; a screenshot
// already queued under the same id is kept as it was.
[[nodiscard]] Result<void> queue_screenshot(Connection& db, std::string_view entry_id,
                                            const domain::QueuedScreenshot& shot,
                                            base::DateTime send_after);

// Reads an outbox row whose columns are id, time_entry_id, captured_at,
// screen_count, image, thumbnail, in that order.
[[nodiscard]] Result<OutboxShot> next_outbox_row(const Statement& row);

// Checks every outbox row's identifiers and capture time (open validation).
[[nodiscard]] Result<void> validate_outbox(Connection& db);

// Releases a screenshot from its review hold.
[[nodiscard]] Result<void> clear_send_after(Connection& db, std::string_view screenshot_id);

// At most `limit` screenshots due for upload at `now`, oldest capture first:
// not refused before, out of their review hold, their entry neither rejected
// before its first acknowledgement nor held by a pending discard, not
// waiting for an acknowledgement of their entry (await_entry_acknowledgement)
// that has not come, and none of the rowids passed over. A row that cannot
// be read is listed as damaged.
[[nodiscard]] Result<Listing<OutboxShot>> due_screenshots(
    Connection& db, std::int64_t limit, base::DateTime now,
    std::span<const std::int64_t> passed_over);

[[nodiscard]] Result<void> remove_from_outbox(Connection& db, std::string_view screenshot_id);
// The server refused the screenshot with the reason: it is not sent again.
[[nodiscard]] Result<void> refuse_screenshot(Connection& db, std::string_view screenshot_id,
                                             std::string_view reason);

// What the outbox knows of a screenshot's entry, for weighing an answer that
// the server does not have that entry.
struct ScreenshotEntryState {
    // The screenshot already waited for an acknowledgement of its entry.
    bool waited_before = false;
    // The entry is stored, not rejected, and has a revision the server has
    // not acknowledged yet: an acknowledgement is still to come.
    bool acknowledgement_ahead = false;
};
// None when the screenshot is no longer in the outbox.
[[nodiscard]] Result<std::optional<ScreenshotEntryState>> screenshot_entry_state(
    Connection& db, std::string_view screenshot_id);

// Holds a screenshot back until its entry's acknowledged revision passes the
// one it has now.
[[nodiscard]] Result<void> await_entry_acknowledgement(Connection& db,
                                                       std::string_view screenshot_id);

// Marks refused, with the reason, the screenshots waiting for an
// acknowledgement that will not come since their entry was rejected (or is
// gone); answers how many.
[[nodiscard]] Result<int> refuse_screenshots_of_lost_entries(Connection& db,
                                                             std::string_view reason);

// Deletes the refused screenshots captured before the bound (Unix
// milliseconds) and those of entries rejected before their first
// acknowledgement that ended before it.
[[nodiscard]] Result<void> prune_outbox(Connection& db, std::int64_t bound_millis);

// Deletes the queued screenshots of an entry.
[[nodiscard]] Result<void> drop_entry_screenshots(Connection& db, std::string_view entry_id);
// Hands the queued screenshots of one entry to another, where none of them
// waits for an acknowledgement any more.
[[nodiscard]] Result<void> move_entry_screenshots(Connection& db, std::string_view from_entry_id,
                                                  std::string_view to_entry_id);

}  // namespace store
