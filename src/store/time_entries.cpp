#include "store/time_entries.h"

#include "store/row_reader.h"
#include "store/shared_conditions.h"

namespace store {

namespace {

// The columns of every time-entry listing, in the order read_entry_and_code
// reads them.
#define HALYX_ENTRY_COLUMNS \
    "id, started_at, ended_at, is_running, note, revision, rejected_reason, app_usage"

constexpr std::string_view kAllEntries = "SELECT " HALYX_ENTRY_COLUMNS " FROM time_entries";
constexpr std::string_view kRunningEntry =
    "SELECT " HALYX_ENTRY_COLUMNS " FROM time_entries WHERE is_running = 1 LIMIT 1";
// The moment is bound as ?1 rather than written into the text, so the
// statement stays one fixed text.
constexpr std::string_view kRejectedSince =
    "SELECT " HALYX_ENTRY_COLUMNS
    " FROM time_entries WHERE rejected_reason IS NOT NULL AND ended_at >= ?1 ORDER BY started_at";
constexpr std::string_view kAcceptedByStart =
    "SELECT " HALYX_ENTRY_COLUMNS
    " FROM time_entries WHERE rejected_reason IS NULL AND ended_at >= ?1 ORDER BY started_at";

// The entries waiting for upload: ahead of their acknowledged revision, not
// rejected, and neither the entry nor the continuation of a pending discard;
// earliest start first. The rowid names a row that cannot be read.
constexpr std::string_view kEntriesToUpload =
    "SELECT " HALYX_ENTRY_COLUMNS
    ", rowid\n"
    "             FROM time_entries WHERE revision > synced_revision AND rejected_reason IS NULL\n"
    "             AND id NOT IN " HALYX_DISCARD_HELD_ENTRIES " ORDER BY started_at";

constexpr std::string_view kRejectedToReport =
    "SELECT " HALYX_ENTRY_COLUMNS
    ", rowid\n"
    "             FROM time_entries WHERE rejected_reason IS NOT NULL AND rejection_reported = 0"
    " ORDER BY started_at";

#undef HALYX_ENTRY_COLUMNS

constexpr std::string_view kInsertRunning =
    "INSERT INTO time_entries (id, started_at, ended_at, is_running, note) "
    "VALUES (?1, ?2, ?2, 1, ?3)";

constexpr std::string_view kCountPending =
    "SELECT\n"
    "    (SELECT COUNT(*) FROM time_entries\n"
    "     WHERE revision > synced_revision AND rejected_reason IS NULL),\n"
    "    (SELECT COUNT(*) FROM screenshot_outbox\n"
    "     WHERE rejected_reason IS NULL AND NOT EXISTS (" HALYX_REJECTED_ENTRY_EXISTS "))";

constexpr std::string_view kRunningEntryUnsynced =
    "SELECT EXISTS (SELECT 1 FROM time_entries\n"
    "             WHERE is_running = 1 AND synced_revision > 0\n"
    "             AND revision > synced_revision AND rejected_reason IS NULL)";

constexpr std::string_view kStoreAppUsage =
    "UPDATE time_entries SET app_usage = ?2\n"
    "             WHERE id = ?1 AND rejected_reason IS NULL\n"
    "             AND EXISTS (SELECT 1 FROM enrollment WHERE track_app_usage = 1)";

constexpr std::string_view kExtendEnd =
    "UPDATE time_entries SET ended_at = ?2, revision = revision + 1\n"
    "             WHERE id = ?1 AND is_running = 1 AND ended_at < ?2";

constexpr std::string_view kCloseRunning =
    "UPDATE time_entries\n"
    "             SET ended_at = MAX(started_at, ?2), is_running = 0, revision = revision + 1\n"
    "             WHERE id = ?1 AND is_running = 1";

constexpr std::string_view kAcknowledgeEntry =
    "UPDATE time_entries\n"
    "             SET synced_revision = MAX(synced_revision, ?2),\n"
    "                 app_usage = CASE WHEN is_running = 0 AND revision <= ?2 THEN NULL ELSE "
    "app_usage END\n"
    "             WHERE id = ?1";

constexpr std::string_view kRejectEntry =
    "UPDATE time_entries\n"
    "             SET rejected_reason = ?2, is_running = 0, rejection_reported = 0, app_usage = "
    "NULL\n"
    "             WHERE id = ?1";

constexpr std::string_view kMarkRejectionReported =
    "UPDATE time_entries SET rejection_reported = 1 WHERE id = ?1";

constexpr std::string_view kEntryStart = "SELECT started_at FROM time_entries WHERE id = ?1";

// The entry's columns and, separately, its stored rejection code.
Result<domain::RejectedEntry> read_entry_and_code(const Statement& row,
                                                  std::optional<std::string>& rejected_code) {
    RowReader read(row);
    domain::RejectedEntry out;
    domain::TimeEntry& entry = out.entry;
    auto id = TRY(read.stored_uuid());
    entry.id = std::move(id.canonical);
    entry.stored_id = std::move(id.stored);
    entry.started_at = TRY(read.time());
    entry.ended_at = TRY(read.time());
    entry.running = TRY(read.boolean());
    entry.note = TRY(read.optional_text());
    entry.revision = TRY(read.i64());
    rejected_code = TRY(read.optional_text());
    entry.app_usage = TRY(read.optional_blob());
    return out;
}

}  // namespace

Result<domain::TimeEntry> read_time_entry(const Statement& row) {
    std::optional<std::string> ignored;
    return std::move(TRY(read_entry_and_code(row, ignored)).entry);
}

Result<domain::RejectedEntry> read_rejected_entry(const Statement& row) {
    std::optional<std::string> code;
    auto read = TRY(read_entry_and_code(row, code));
    if (!code) return std::unexpected(domain::StoreError::invalid_row());
    read.reason = domain::rejection_reason_from_code(*code);
    return read;
}

Result<std::vector<domain::TimeEntry>> select_all_entries(Connection& db) {
    return list_rows(db, kAllEntries, read_time_entry);
}

Result<std::optional<domain::TimeEntry>> running_entry(Connection& db) {
    return optional_row(db, kRunningEntry, read_time_entry);
}

Result<void> insert_running_entry(Connection& db, std::string_view id, base::DateTime start,
                                  const std::optional<std::string>& note) {
    return run_statement(db, kInsertRunning, id, base::to_millis(start), note);
}

Result<std::vector<domain::RejectedEntry>> rejected_entries_since(Connection& db,
                                                                  base::DateTime moment) {
    return list_rows(db, kRejectedSince, read_rejected_entry, base::to_millis(moment));
}

Result<std::vector<domain::TimeEntry>> accepted_entries_since(Connection& db,
                                                              base::DateTime moment) {
    // The statement narrows to whole milliseconds through the index; the
    // exact comparison below settles the last millisecond.
    auto rows = TRY(list_rows(db, kAcceptedByStart, read_time_entry, base::to_millis(moment)));
    // Compared as instants, not as stored milliseconds, so a moment with a
    // sub-millisecond part is not rounded onto an entry's end.
    std::erase_if(rows, [&](const domain::TimeEntry& entry) { return !(entry.ended_at > moment); });
    return rows;
}

Result<domain::PendingCounts> count_pending(Connection& db) {
    return single_row(db, kCountPending, [](const Statement& row) -> Result<domain::PendingCounts> {
        RowReader read(row);
        const std::uint32_t entries = TRY(read.u32());
        return domain::PendingCounts{entries, TRY(read.u32())};
    });
}

Result<bool> running_entry_unsynced(Connection& db) {
    return single_row(db, kRunningEntryUnsynced,
                      [](const Statement& row) { return RowReader(row).boolean(); });
}

Result<void> store_app_usage(Connection& db, std::string_view entry_id,
                             std::span<const std::uint8_t> sealed) {
    return run_statement(db, kStoreAppUsage, entry_id, sealed);
}

Result<bool> extend_entry_end(Connection& db, std::string_view entry_id, base::DateTime now) {
    return TRY(db.execute(kExtendEnd, entry_id, base::to_millis(now))) > 0;
}

Result<void> close_running_entry(Connection& db, std::string_view entry_id, base::DateTime at) {
    return run_statement(db, kCloseRunning, entry_id, base::to_millis(at));
}

Result<Listing<domain::TimeEntry>> entries_to_upload(Connection& db) {
    return list_rows_tolerant(db, kEntriesToUpload, read_time_entry);
}

Result<void> acknowledge_entry(Connection& db, std::string_view entry_id, std::int64_t revision) {
    return without_waiting_for_disk(
        db, [&] { return run_statement(db, kAcknowledgeEntry, entry_id, revision); });
}

Result<void> reject_entry(Connection& db, std::string_view entry_id, std::string_view code) {
    return run_statement(db, kRejectEntry, entry_id, code);
}

Result<Listing<domain::RejectedEntry>> rejected_entries_to_report(Connection& db) {
    return list_rows_tolerant(db, kRejectedToReport, read_rejected_entry);
}

Result<void> mark_rejection_reported(Connection& db, std::string_view entry_id) {
    return run_statement(db, kMarkRejectionReported, entry_id);
}

Result<std::optional<std::int64_t>> entry_started_millis(Connection& db,
                                                         std::string_view entry_id) {
    return optional_row(
        db, kEntryStart, [](const Statement& row) { return RowReader(row).i64(); }, entry_id);
}

}  // namespace store
