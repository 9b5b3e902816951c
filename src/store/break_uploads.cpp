#include "store/break_uploads.h"

#include "store/row_reader.h"

namespace store {

namespace {

// The last column names a row that cannot be read.
constexpr std::string_view kUnsyncedBreaks =
    "SELECT id, kind, started_at, ends_at, ended_at, revision, rowid FROM breaks "
    "WHERE synced_revision < revision ORDER BY started_at";

constexpr std::string_view kAcknowledgeBreak =
    "UPDATE breaks SET synced_revision = ?2 WHERE id = ?1 AND synced_revision < ?2";

}  // namespace

Result<std::vector<domain::Break>> unsynced_breaks(Connection& db) {
    return list_rows(db, kUnsyncedBreaks, read_break_row);
}

Result<Listing<domain::Break>> breaks_to_upload(Connection& db) {
    return list_rows_tolerant(db, kUnsyncedBreaks, read_break_row);
}

Result<void> acknowledge_break(Connection& db, std::string_view id, std::int64_t revision) {
    return without_waiting_for_disk(
        db, [&] { return run_statement(db, kAcknowledgeBreak, id, revision); });
}

}  // namespace store
