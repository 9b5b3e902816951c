#include "store/outbox.h"

#include <string>

#include "store/row_reader.h"
#include "store/shared_conditions.h"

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

// Screenshots not refused before, out of their review hold, whose entry was
// not rejected before its first acknowledgement and is not held by a
// pending discard, and which wait for no acknowledgement of their entry
// that has not come yet. ?3 lists, as a JSON array, the rowids to pass over.
constexpr std::string_view kDueScreenshots =
    "SELECT id, time_entry_id, captured_at, screen_count, image, thumbnail, rowid\n"
    "             FROM screenshot_outbox\n"
    "             WHERE rejected_reason IS NULL AND send_after <= ?2 AND NOT EXISTS "
    "(" HALYX_REJECTED_ENTRY_EXISTS
    ")\n"
    "               AND time_entry_id NOT IN " HALYX_DISCARD_HELD_ENTRIES
    "\n"
    "               AND (awaited_revision IS NULL OR EXISTS (SELECT 1 FROM time_entries awaited\n"
    "                    WHERE awaited.id = screenshot_outbox.time_entry_id\n"
    "                      AND awaited.synced_revision > screenshot_outbox.awaited_revision))\n"
    "               AND rowid NOT IN (SELECT value FROM json_each(?3))\n"
    "             ORDER BY captured_at LIMIT ?1";

constexpr std::string_view kScreenshotEntryState =
    "SELECT shot.awaited_revision IS NOT NULL,\n"
    "       COALESCE(entry.rejected_reason IS NULL AND entry.revision > entry.synced_revision, 0)\n"
    "             FROM screenshot_outbox shot\n"
    "             LEFT JOIN time_entries entry ON entry.id = shot.time_entry_id\n"
    "             WHERE shot.id = ?1";

constexpr std::string_view kAwaitEntryAcknowledgement =
    "UPDATE screenshot_outbox SET awaited_revision = COALESCE((SELECT synced_revision\n"
    "                 FROM time_entries WHERE id = screenshot_outbox.time_entry_id), 0)\n"
    "             WHERE id = ?1";

constexpr std::string_view kRefuseScreenshotsOfLostEntries =
    "UPDATE screenshot_outbox SET rejected_reason = ?1\n"
    "             WHERE rejected_reason IS NULL AND awaited_revision IS NOT NULL\n"
    "               AND NOT EXISTS (SELECT 1 FROM time_entries awaited\n"
    "                    WHERE awaited.id = screenshot_outbox.time_entry_id\n"
    "                      AND awaited.rejected_reason IS NULL)";

constexpr std::string_view kRemoveFromOutbox = "DELETE FROM screenshot_outbox WHERE id = ?1";

constexpr std::string_view kRefuseScreenshot =
    "UPDATE screenshot_outbox SET rejected_reason = ?2 WHERE id = ?1";

constexpr std::string_view kPruneOutbox =
    "DELETE FROM screenshot_outbox\n"
    "                 WHERE (rejected_reason IS NOT NULL AND captured_at < ?1)\n"
    "                    OR EXISTS (" HALYX_REJECTED_ENTRY_EXISTS " AND rejected.ended_at < ?1)";

constexpr std::string_view kDropEntryScreenshots =
    "DELETE FROM screenshot_outbox WHERE time_entry_id = ?1";

constexpr std::string_view kMoveEntryScreenshots =
    "UPDATE screenshot_outbox SET time_entry_id = ?1, awaited_revision = NULL\n"
    "             WHERE time_entry_id = ?2";

std::string rowid_list(std::span<const std::int64_t> rowids) {
    std::string out = "[";
    for (std::size_t i = 0; i < rowids.size(); ++i) {
        if (i != 0) out += ',';
        out += std::to_string(rowids[i]);
    }
    out += ']';
    return out;
}

}  // namespace

Result<void> queue_screenshot(Connection& db, std::string_view entry_id,
                              const domain::QueuedScreenshot& shot, base::DateTime send_after) {
    return run_statement(db, kQueueScreenshot, shot.id, entry_id, base::to_millis(shot.captured_at),
                         shot.screen_count, shot.image, shot.thumbnail,
                         base::to_millis(send_after));
}

Result<OutboxShot> next_outbox_row(const Statement& row) {
    RowReader read(row);
    OutboxShot shot;
    shot.id = TRY(read.uuid());
    shot.time_entry_id = TRY(read.uuid());
    shot.captured_at = TRY(read.time());
    shot.screen_count = TRY(read.u32());
    shot.image = TRY(read.blob());
    shot.thumbnail = TRY(read.blob());
    return shot;
}

Result<void> validate_outbox(Connection& db) {
    auto statement = TRY(db.prepare(kOutboxKeys));
    while (TRY(statement.step())) {
        RowReader read(statement);
        TRY(read.uuid());
        TRY(read.uuid());
        TRY(read.time());
    }
    return {};
}

Result<void> clear_send_after(Connection& db, std::string_view screenshot_id) {
    return run_statement(db, kClearSendAfter, screenshot_id);
}

Result<Listing<OutboxShot>> due_screenshots(Connection& db, std::int64_t limit, base::DateTime now,
                                            std::span<const std::int64_t> passed_over) {
    return list_rows_tolerant(db, kDueScreenshots, next_outbox_row, limit, base::to_millis(now),
                              rowid_list(passed_over));
}

Result<void> remove_from_outbox(Connection& db, std::string_view screenshot_id) {
    return run_statement(db, kRemoveFromOutbox, screenshot_id);
}

Result<void> refuse_screenshot(Connection& db, std::string_view screenshot_id,
                               std::string_view reason) {
    return run_statement(db, kRefuseScreenshot, screenshot_id, reason);
}

Result<std::optional<ScreenshotEntryState>> screenshot_entry_state(Connection& db,
                                                                   std::string_view screenshot_id) {
    return optional_row(
        db, kScreenshotEntryState,
        [](const Statement& row) -> Result<ScreenshotEntryState> {
            RowReader read(row);
            ScreenshotEntryState state;
            state.waited_before = TRY(read.boolean());
            state.acknowledgement_ahead = TRY(read.boolean());
            return state;
        },
        screenshot_id);
}

Result<void> await_entry_acknowledgement(Connection& db, std::string_view screenshot_id) {
    return run_statement(db, kAwaitEntryAcknowledgement, screenshot_id);
}

Result<int> refuse_screenshots_of_lost_entries(Connection& db, std::string_view reason) {
    return db.execute(kRefuseScreenshotsOfLostEntries, reason);
}

Result<void> prune_outbox(Connection& db, std::int64_t bound_millis) {
    return run_statement(db, kPruneOutbox, bound_millis);
}

Result<void> drop_entry_screenshots(Connection& db, std::string_view entry_id) {
    return run_statement(db, kDropEntryScreenshots, entry_id);
}

Result<void> move_entry_screenshots(Connection& db, std::string_view from_entry_id,
                                    std::string_view to_entry_id) {
    return run_statement(db, kMoveEntryScreenshots, to_entry_id, from_entry_id);
}

}  // namespace store
