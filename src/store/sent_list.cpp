#include "store/sent_list.h"

#include <algorithm>

#include "store/discards.h"
#include "store/outbox.h"
#include "store/row_reader.h"
#include "store/screenshot_review.h"

namespace store {

namespace {

constexpr std::string_view kPruneSent = "DELETE FROM sent_screenshots WHERE captured_at < ?1";

constexpr std::string_view kListSent =
    "SELECT id, time_entry_id, captured_at, interval_start, removal, seconds_removed\n"
    "FROM sent_screenshots WHERE captured_at >= ?1 ORDER BY captured_at DESC";

constexpr std::string_view kReadSent =
    "SELECT id, time_entry_id, captured_at, interval_start, removal, seconds_removed\n"
    "FROM sent_screenshots WHERE id = ?1";

constexpr std::string_view kCountDeletions =
    "SELECT COUNT(*) FROM sent_screenshots WHERE removal = 'deleted' AND removed_at >= ?1";

constexpr std::string_view kMarkDeleted =
    "UPDATE sent_screenshots SET removal = ?2, seconds_removed = ?3, removed_at = ?4\n"
    "WHERE id = ?1";

// NULL while the screenshot stands; any text but the two is a damaged row.
Result<std::optional<domain::Removal>> parse_removal(const std::optional<std::string>& text) {
    if (!text) return std::optional<domain::Removal>{};
    if (*text == "discarded") return domain::Removal::Discarded;
    if (*text == "deleted") return domain::Removal::Deleted;
    return std::unexpected(domain::StoreError::invalid_row());
}

Result<domain::SentScreenshot> row_to_sent_screenshot(const Statement& row) {
    RowReader read(row);
    domain::SentScreenshot shot;
    shot.id = TRY(read.uuid());
    shot.time_entry_id = TRY(read.uuid());
    shot.captured_at = TRY(read.time());
    shot.interval_start = TRY(read.time());
    shot.removal = TRY(parse_removal(TRY(read.optional_text())));
    shot.seconds_removed = TRY(read.optional_i64());
    return shot;
}

}  // namespace

Result<void> prune_sent_screenshots(Connection& db, std::int64_t before_millis) {
    return run_statement(db, kPruneSent, before_millis);
}

Result<std::vector<domain::SentScreenshot>> list_sent_screenshots(Connection& db,
                                                                  std::int64_t cutoff_millis) {
    return list_rows(db, kListSent, row_to_sent_screenshot, cutoff_millis);
}

Result<std::int64_t> count_deletions_since(Connection& db, std::int64_t since_millis) {
    return single_row(
        db, kCountDeletions, [](const Statement& row) { return RowReader(row).i64(); },
        since_millis);
}

Result<std::optional<domain::SentScreenshot>> read_sent_screenshot(Connection& db,
                                                                   std::string_view id) {
    return optional_row(db, kReadSent, row_to_sent_screenshot, id);
}

Result<void> remove_sent_screenshot(Connection& db, std::string_view id,
                                    const domain::ServerDeletion& deletion,
                                    std::int64_t removed_millis) {
    auto transaction = TRY(Transaction::begin(db));
    const auto shot = TRY(read_sent_screenshot(db, id));
    if (!shot) return std::unexpected(domain::StoreError::invalid_row());
    const std::int64_t captured = base::to_millis(shot->captured_at);
    const std::int64_t interval_start = base::to_millis(shot->interval_start);

    if (const auto entry = TRY(read_entry_for_cut(db, shot->time_entry_id))) {
        if (entry->ended_at > captured || entry->is_running) {
            const bool unsynced = entry->revision > entry->synced_revision;
            TRY(insert_synced_continuation(db, deletion.continuation_id, captured,
                                           std::max(entry->ended_at, captured), entry->is_running,
                                           entry->note, unsynced ? 2 : 1));
            TRY(move_later_queued_screenshots(db, deletion.continuation_id, shot->time_entry_id,
                                              captured));
            TRY(move_later_sent_screenshots(db, deletion.continuation_id, shot->time_entry_id,
                                            captured));
        }
        if (entry->started_at < interval_start) {
            TRY(cut_entry_for_deletion(db, shot->time_entry_id, interval_start));
        } else {
            TRY(drop_entry_screenshots(db, shot->time_entry_id));
            TRY(delete_time_entry(db, shot->time_entry_id));
        }
    }

    TRY(run_statement(db, kMarkDeleted, id, std::string_view("deleted"), deletion.seconds_removed,
                      removed_millis));
    TRY(transaction.commit());
    return {};
}

}  // namespace store
