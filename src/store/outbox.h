#pragma once
// Queries of screenshot_outbox used by the engine.
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/connection.h"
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

}  // namespace store
