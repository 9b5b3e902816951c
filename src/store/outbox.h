#pragma once
// Queries of screenshot_outbox: the engine queues screenshots, the
// synchronisation round sends and settles them.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "store/connection.h"
#include "store/row_reader.h"
#include "store/rows.h"

namespace store {

// What a capture puts in the outbox.
struct QueuedScreenshot {
    std::string id;
    base::DateTime captured_at;
    std::uint32_t screen_count = 0;
    std::span<const std::uint8_t> image;
    std::span<const std::uint8_t> thumbnail;
};

// Queues a sealed screenshot held for review until send_after; a screenshot
// already queued under the same id is kept as it was.
[[nodiscard]] Result<void> queue_screenshot(Connection& db, std::string_view entry_id,
                                            const QueuedScreenshot& shot,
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
// before its first acknowledgement nor held by a pending discard, and none
// of the rowids passed over. A row that cannot be read is listed as damaged.
[[nodiscard]] Result<Listing<OutboxShot>> due_screenshots(
    Connection& db, std::int64_t limit, base::DateTime now,
    std::span<const std::int64_t> passed_over);

[[nodiscard]] Result<void> remove_from_outbox(Connection& db, std::string_view screenshot_id);
// The server refused the screenshot with the reason: it is not sent again.
[[nodiscard]] Result<void> refuse_screenshot(Connection& db, std::string_view screenshot_id,
                                             std::string_view reason);

// Deletes the refused screenshots captured before the bound (Unix
// milliseconds) and those of entries rejected before their first
// acknowledgement that ended before it.
[[nodiscard]] Result<void> prune_outbox(Connection& db, std::int64_t bound_millis);

// Deletes the queued screenshots of an entry.
[[nodiscard]] Result<void> drop_entry_screenshots(Connection& db, std::string_view entry_id);
// Hands the queued screenshots of one entry to another.
[[nodiscard]] Result<void> move_entry_screenshots(Connection& db, std::string_view from_entry_id,
                                                  std::string_view to_entry_id);

}  // namespace store
