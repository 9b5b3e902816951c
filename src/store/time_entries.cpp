#include "store/time_entries.h"

#include <fmt/format.h>

#include "base/uuid.h"

namespace store {

namespace {

// Every listing is this head followed by one of the fixed conditions below.
constexpr std::string_view kSelectEntries =
    "SELECT id, started_at, ended_at, is_running, note, revision, rejected_reason, app_usage\n"
    "             FROM time_entries WHERE ";

constexpr std::string_view kAllEntries = "TRUE";
constexpr std::string_view kRunningEntry = "is_running = 1 LIMIT 1";
// The moment is bound as ?1 rather than written into the text, so the
// statement stays one fixed text.
constexpr std::string_view kRejectedSince =
    "rejected_reason IS NOT NULL AND ended_at >= ?1 ORDER BY started_at";
constexpr std::string_view kAcceptedByStart = "rejected_reason IS NULL ORDER BY started_at";

constexpr std::string_view kInsertRunning =
    "INSERT INTO time_entries (id, started_at, ended_at, is_running, note) "
    "VALUES (?1, ?2, ?2, 1, ?3)";

constexpr std::string_view kCountPending =
    "SELECT\n"
    "    (SELECT COUNT(*) FROM time_entries\n"
    "     WHERE revision > synced_revision AND rejected_reason IS NULL),\n"
    "    (SELECT COUNT(*) FROM screenshot_outbox\n"
    "     WHERE rejected_reason IS NULL AND NOT EXISTS (\n"
    "         SELECT 1 FROM time_entries rejected\n"
    "         WHERE rejected.id = screenshot_outbox.time_entry_id\n"
    "         AND rejected.rejected_reason IS NOT NULL AND rejected.synced_revision = 0\n"
    "     ))";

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

Result<base::DateTime> stored_time(const Statement& row, int column) {
    auto ms = row.get_i64(column);
    if (!ms) return std::unexpected(ms.error());
    const auto time = base::datetime_from_millis(*ms);
    if (!time) return std::unexpected(StoreError::invalid_row());
    return *time;
}

// The entry's columns and, separately, its stored rejection code.
Result<RejectedEntry> read_entry_and_code(const Statement& row,
                                          std::optional<std::string>& rejected_code) {
    RejectedEntry out;
    TimeEntry& entry = out.entry;
    auto id = row.get_text(0);
    if (!id) return std::unexpected(id.error());
    auto canonical = base::canonical_uuid(*id);
    if (!canonical) return std::unexpected(StoreError::invalid_row());
    entry.id = std::move(*canonical);
    auto started_at = stored_time(row, 1);
    if (!started_at) return std::unexpected(started_at.error());
    entry.started_at = *started_at;
    auto ended_at = stored_time(row, 2);
    if (!ended_at) return std::unexpected(ended_at.error());
    entry.ended_at = *ended_at;
    auto running = row.get_bool(3);
    if (!running) return std::unexpected(running.error());
    entry.running = *running;
    auto note = row.get_optional_text(4);
    if (!note) return std::unexpected(note.error());
    entry.note = std::move(*note);
    auto revision = row.get_i64(5);
    if (!revision) return std::unexpected(revision.error());
    entry.revision = *revision;
    auto code = row.get_optional_text(6);
    if (!code) return std::unexpected(code.error());
    rejected_code = std::move(*code);
    auto app_usage = row.get_optional_blob(7);
    if (!app_usage) return std::unexpected(app_usage.error());
    entry.app_usage = std::move(*app_usage);
    return out;
}

// Runs the listing with the given fixed condition and reads each row with
// the reader; the first row that fails ends the listing with its error.
template <class Row, class Reader, class... Args>
Result<std::vector<Row>> list_entries(Connection& db, std::string_view condition, Reader read,
                                      const Args&... args) {
    auto statement = db.prepare(fmt::format("{}{}", kSelectEntries, condition));
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(args...); !bound) return std::unexpected(bound.error());
    std::vector<Row> rows;
    for (;;) {
        auto has_row = statement->step();
        if (!has_row) return std::unexpected(has_row.error());
        if (!*has_row) return rows;
        auto row = read(*statement);
        if (!row) return std::unexpected(row.error());
        rows.push_back(std::move(*row));
    }
}

Result<bool> single_flag(Connection& db, std::string_view sql) {
    auto statement = db.prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(StoreError::library("Query returned no rows"));
    return statement->get_bool(0);
}

}  // namespace

Result<TimeEntry> read_time_entry(const Statement& row) {
    std::optional<std::string> ignored;
    auto read = read_entry_and_code(row, ignored);
    if (!read) return std::unexpected(read.error());
    return std::move(read->entry);
}

Result<RejectedEntry> read_rejected_entry(const Statement& row) {
    std::optional<std::string> code;
    auto read = read_entry_and_code(row, code);
    if (!read) return std::unexpected(read.error());
    if (!code) return std::unexpected(StoreError::invalid_row());
    read->reason = rejection_reason_from_code(*code);
    return read;
}

Result<std::vector<TimeEntry>> select_all_entries(Connection& db) {
    return list_entries<TimeEntry>(db, kAllEntries, read_time_entry);
}

Result<std::optional<TimeEntry>> running_entry(Connection& db) {
    auto rows = list_entries<TimeEntry>(db, kRunningEntry, read_time_entry);
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty()) return std::optional<TimeEntry>{};
    return std::optional<TimeEntry>(std::move(rows->front()));
}

Result<void> insert_running_entry(Connection& db, std::string_view id, base::DateTime start,
                                  const std::optional<std::string>& note) {
    auto inserted = db.execute(kInsertRunning, id, base::to_millis(start), note);
    if (!inserted) return std::unexpected(inserted.error());
    return {};
}

Result<std::vector<RejectedEntry>> rejected_entries_since(Connection& db, base::DateTime moment) {
    return list_entries<RejectedEntry>(db, kRejectedSince, read_rejected_entry,
                                       base::to_millis(moment));
}

Result<std::vector<TimeEntry>> accepted_entries_since(Connection& db, base::DateTime moment) {
    auto rows = list_entries<TimeEntry>(db, kAcceptedByStart, read_time_entry);
    if (!rows) return std::unexpected(rows.error());
    // Compared as instants, not as stored milliseconds, so a moment with a
    // sub-millisecond part is not rounded onto an entry's end.
    std::erase_if(*rows, [&](const TimeEntry& entry) { return !(entry.ended_at > moment); });
    return rows;
}

Result<PendingCounts> count_pending(Connection& db) {
    auto statement = db.prepare(kCountPending);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(StoreError::library("Query returned no rows"));
    auto entries = statement->get_u32(0);
    if (!entries) return std::unexpected(entries.error());
    auto screenshots = statement->get_u32(1);
    if (!screenshots) return std::unexpected(screenshots.error());
    return PendingCounts{*entries, *screenshots};
}

Result<bool> running_entry_unsynced(Connection& db) {
    return single_flag(db, kRunningEntryUnsynced);
}

Result<void> store_app_usage(Connection& db, std::string_view entry_id,
                             std::span<const std::uint8_t> sealed) {
    auto stored = db.execute(kStoreAppUsage, entry_id, sealed);
    if (!stored) return std::unexpected(stored.error());
    return {};
}

Result<bool> extend_entry_end(Connection& db, std::string_view entry_id, base::DateTime now) {
    auto changed = db.execute(kExtendEnd, entry_id, base::to_millis(now));
    if (!changed) return std::unexpected(changed.error());
    return *changed > 0;
}

Result<void> close_running_entry(Connection& db, std::string_view entry_id, base::DateTime at) {
    auto closed = db.execute(kCloseRunning, entry_id, base::to_millis(at));
    if (!closed) return std::unexpected(closed.error());
    return {};
}

}  // namespace store
