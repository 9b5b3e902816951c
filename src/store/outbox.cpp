#include "store/outbox.h"

#include "base/uuid.h"

namespace store {

namespace {

constexpr std::string_view kQueueScreenshot =
    "INSERT OR IGNORE INTO screenshot_outbox\n"
    "             (id, time_entry_id, captured_at, screen_count, image, thumbnail, send_after)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

constexpr std::string_view kOutboxKeys =
    "SELECT id, time_entry_id, captured_at FROM screenshot_outbox";

constexpr std::string_view kClearSendAfter =
    "UPDATE screenshot_outbox SET send_after = 0 WHERE id = ?1";

Result<std::string> stored_uuid(const Statement& row, int column) {
    auto text = row.get_text(column);
    if (!text) return std::unexpected(text.error());
    auto canonical = base::canonical_uuid(*text);
    if (!canonical) return std::unexpected(StoreError::invalid_row());
    return std::move(*canonical);
}

Result<base::DateTime> stored_time(const Statement& row, int column) {
    auto ms = row.get_i64(column);
    if (!ms) return std::unexpected(ms.error());
    const auto time = base::datetime_from_millis(*ms);
    if (!time) return std::unexpected(StoreError::invalid_row());
    return *time;
}

}  // namespace

Result<void> queue_screenshot(Connection& db, std::string_view entry_id,
                              const QueuedScreenshot& shot, base::DateTime send_after) {
    auto queued =
        db.execute(kQueueScreenshot, shot.id, entry_id, base::to_millis(shot.captured_at),
                   shot.screen_count, shot.image, shot.thumbnail, base::to_millis(send_after));
    if (!queued) return std::unexpected(queued.error());
    return {};
}

Result<OutboxShot> next_outbox_row(const Statement& row) {
    OutboxShot shot;
    auto id = stored_uuid(row, 0);
    if (!id) return std::unexpected(id.error());
    shot.id = std::move(*id);
    auto entry_id = stored_uuid(row, 1);
    if (!entry_id) return std::unexpected(entry_id.error());
    shot.time_entry_id = std::move(*entry_id);
    auto captured_at = stored_time(row, 2);
    if (!captured_at) return std::unexpected(captured_at.error());
    shot.captured_at = *captured_at;
    auto screen_count = row.get_u32(3);
    if (!screen_count) return std::unexpected(screen_count.error());
    shot.screen_count = *screen_count;
    auto image = row.get_blob(4);
    if (!image) return std::unexpected(image.error());
    shot.image = std::move(*image);
    auto thumbnail = row.get_blob(5);
    if (!thumbnail) return std::unexpected(thumbnail.error());
    shot.thumbnail = std::move(*thumbnail);
    return shot;
}

Result<void> validate_outbox(Connection& db) {
    auto statement = db.prepare(kOutboxKeys);
    if (!statement) return std::unexpected(statement.error());
    for (;;) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return {};
        if (auto id = stored_uuid(*statement, 0); !id) return std::unexpected(id.error());
        if (auto entry_id = stored_uuid(*statement, 1); !entry_id) {
            return std::unexpected(entry_id.error());
        }
        if (auto captured_at = stored_time(*statement, 2); !captured_at) {
            return std::unexpected(captured_at.error());
        }
    }
}

Result<void> clear_send_after(Connection& db, std::string_view screenshot_id) {
    auto cleared = db.execute(kClearSendAfter, screenshot_id);
    if (!cleared) return std::unexpected(cleared.error());
    return {};
}

}  // namespace store
