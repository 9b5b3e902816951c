#include "store/screenshot_review.h"

#include "store/row_reader.h"

namespace store {

namespace {

constexpr std::string_view kHeldScreenshot =
    "SELECT time_entry_id, captured_at FROM screenshot_outbox\n"
    "WHERE id = ?1 AND send_after > ?2";

constexpr std::string_view kEntryForCut =
    "SELECT started_at, ended_at, is_running, note, revision, synced_revision\n"
    "FROM time_entries WHERE id = ?1";

constexpr std::string_view kInsertUnsyncedContinuation =
    "INSERT INTO time_entries\n"
    "(id, started_at, ended_at, is_running, note, revision, synced_revision)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, 1, 0)";

constexpr std::string_view kInsertSyncedContinuation =
    "INSERT OR IGNORE INTO time_entries\n"
    "(id, started_at, ended_at, is_running, note, revision, synced_revision)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1)";

constexpr std::string_view kMoveLaterQueued =
    "UPDATE screenshot_outbox SET time_entry_id = ?1, awaited_revision = NULL\n"
    "WHERE time_entry_id = ?2 AND captured_at > ?3";

constexpr std::string_view kMoveLaterSent =
    "UPDATE sent_screenshots SET time_entry_id = ?1\n"
    "WHERE time_entry_id = ?2 AND captured_at > ?3";

constexpr std::string_view kCutForDiscard =
    "UPDATE time_entries\n"
    "SET ended_at = MIN(ended_at, ?2), is_running = 0, revision = ?3\n"
    "WHERE id = ?1";

// The server made this same cut: what is kept of the entry is what it holds.
// Changes it had not seen (a later end, a stop) lie after the screenshot and
// go up with the continuation; a note never changes after the start.
constexpr std::string_view kCutForDeletion =
    "UPDATE time_entries\n"
    "SET ended_at = MIN(ended_at, ?2), is_running = 0, synced_revision = revision\n"
    "WHERE id = ?1";

constexpr std::string_view kInsertPendingDiscard =
    "INSERT INTO pending_discards\n"
    "(id, screenshot_id, entry_id, continuation_id, original, body)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

constexpr std::string_view kRecordDiscarded =
    "INSERT OR IGNORE INTO sent_screenshots\n"
    "(id, time_entry_id, captured_at, interval_start, removal, seconds_removed, removed_at)\n"
    "VALUES (?1, ?2, ?3, ?4, 'discarded', ?5, ?3)";

std::int64_t flag(bool value) { return value ? 1 : 0; }

}  // namespace

Result<std::optional<HeldScreenshot>> held_screenshot(Connection& db,
                                                      std::string_view screenshot_id,
                                                      std::int64_t now_millis) {
    return optional_row(
        db, kHeldScreenshot,
        [](const Statement& row) -> Result<HeldScreenshot> {
            RowReader read(row);
            HeldScreenshot held;
            held.entry_id = TRY(read.uuid());
            held.captured_at = base::to_millis(TRY(read.time()));
            return held;
        },
        screenshot_id, now_millis);
}

Result<std::optional<EntryForCut>> read_entry_for_cut(Connection& db, std::string_view entry_id) {
    return optional_row(
        db, kEntryForCut,
        [](const Statement& row) -> Result<EntryForCut> {
            RowReader read(row);
            EntryForCut entry;
            entry.started_at = TRY(read.i64());
            entry.ended_at = TRY(read.i64());
            entry.is_running = TRY(read.boolean());
            entry.note = TRY(read.optional_text());
            entry.revision = TRY(read.i64());
            entry.synced_revision = TRY(read.i64());
            return entry;
        },
        entry_id);
}

Result<void> insert_unsynced_continuation(Connection& db, std::string_view id,
                                          std::int64_t started_at, std::int64_t ended_at,
                                          bool running, const std::optional<std::string>& note) {
    return run_statement(db, kInsertUnsyncedContinuation, id, started_at, ended_at, flag(running),
                         note);
}

Result<void> insert_synced_continuation(Connection& db, std::string_view id,
                                        std::int64_t started_at, std::int64_t ended_at,
                                        bool running, const std::optional<std::string>& note,
                                        std::int64_t revision) {
    return run_statement(db, kInsertSyncedContinuation, id, started_at, ended_at, flag(running),
                         note, revision);
}

Result<void> move_later_queued_screenshots(Connection& db, std::string_view to_entry,
                                           std::string_view from_entry, std::int64_t after_millis) {
    return run_statement(db, kMoveLaterQueued, to_entry, from_entry, after_millis);
}

Result<void> move_later_sent_screenshots(Connection& db, std::string_view to_entry,
                                         std::string_view from_entry, std::int64_t after_millis) {
    return run_statement(db, kMoveLaterSent, to_entry, from_entry, after_millis);
}

Result<void> cut_entry_for_discard(Connection& db, std::string_view entry_id,
                                   std::int64_t cut_millis, std::int64_t revision) {
    return run_statement(db, kCutForDiscard, entry_id, cut_millis, revision);
}

Result<void> cut_entry_for_deletion(Connection& db, std::string_view entry_id,
                                    std::int64_t cut_millis) {
    return run_statement(db, kCutForDeletion, entry_id, cut_millis);
}

Result<void> insert_pending_discard(Connection& db, const PendingDiscardInsert& row) {
    return run_statement(db, kInsertPendingDiscard, row.id, row.screenshot_id, row.entry_id,
                         row.continuation_id, row.original, row.body);
}

Result<void> record_discarded_screenshot(Connection& db, std::string_view screenshot_id,
                                         std::string_view entry_id, std::int64_t captured_at,
                                         std::int64_t interval_start,
                                         std::int64_t seconds_removed) {
    return run_statement(db, kRecordDiscarded, screenshot_id, entry_id, captured_at, interval_start,
                         seconds_removed);
}

}  // namespace store
