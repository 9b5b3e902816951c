#include "store/discards.h"

#include "store/row_reader.h"

namespace store {

namespace {

constexpr std::string_view kPendingDiscards =
    "SELECT rowid, screenshot_id, original, body FROM pending_discards ORDER BY rowid";
constexpr std::string_view kDeletePendingDiscard = "DELETE FROM pending_discards WHERE id = ?1";

constexpr std::string_view kRaiseSyncedRevision =
    "UPDATE time_entries SET synced_revision = MAX(synced_revision, ?2) WHERE id = ?1";
constexpr std::string_view kDeleteEntry = "DELETE FROM time_entries WHERE id = ?1";
constexpr std::string_view kEntryEnd =
    "SELECT ended_at, is_running FROM time_entries WHERE id = ?1";
constexpr std::string_view kRestoreEntry =
    "UPDATE time_entries\n"
    "             SET ended_at = ?2, is_running = ?3, revision = ?4, synced_revision = ?5\n"
    "             WHERE id = ?1";

// A text column that holds no text reads as none: the row is damaged, and
// the caller passes it over.
std::optional<std::string> text_or_none(RowReader& read) {
    auto text = read.text();
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace

Result<std::vector<PendingDiscardRow>> pending_discard_rows(Connection& db) {
    return list_rows(db, kPendingDiscards, [](const Statement& row) -> Result<PendingDiscardRow> {
        RowReader read(row);
        PendingDiscardRow out;
        out.rowid = TRY(read.i64());
        out.screenshot_id = text_or_none(read);
        out.original = text_or_none(read);
        out.body = text_or_none(read);
        return out;
    });
}

Result<void> delete_pending_discard(Connection& db, std::string_view discard_id) {
    return run_statement(db, kDeletePendingDiscard, discard_id);
}

Result<void> raise_synced_revision(Connection& db, std::string_view entry_id,
                                   std::int64_t revision) {
    return run_statement(db, kRaiseSyncedRevision, entry_id, revision);
}

Result<void> delete_time_entry(Connection& db, std::string_view entry_id) {
    return run_statement(db, kDeleteEntry, entry_id);
}

Result<std::optional<EntryEnd>> entry_end(Connection& db, std::string_view entry_id) {
    return optional_row(
        db, kEntryEnd,
        [](const Statement& row) -> Result<EntryEnd> {
            RowReader read(row);
            const std::int64_t ended_at = TRY(read.i64());
            return EntryEnd{ended_at, TRY(read.boolean())};
        },
        entry_id);
}

Result<void> restore_entry(Connection& db, std::string_view entry_id, const EntryEnd& end,
                           std::int64_t revision, std::int64_t synced_revision) {
    return run_statement(db, kRestoreEntry, entry_id, end.ended_at,
                         static_cast<std::int64_t>(end.running), revision, synced_revision);
}

}  // namespace store
