#include "store/sent_screenshots.h"

#include "store/row_reader.h"

namespace store {

namespace {

constexpr std::string_view kRecordSent =
    "INSERT OR IGNORE INTO sent_screenshots (id, time_entry_id, captured_at, interval_start)\n"
    "             VALUES (?1, ?2, ?3, ?4)";

constexpr std::string_view kLatestCaptureBefore =
    "SELECT MAX(captured_at) FROM (SELECT captured_at FROM sent_screenshots WHERE time_entry_id = "
    "?1 "
    "UNION ALL SELECT captured_at FROM screenshot_outbox WHERE time_entry_id = ?1) "
    "WHERE captured_at < ?2";

constexpr std::string_view kSetSecondsRemoved =
    "UPDATE sent_screenshots SET seconds_removed = ?2 WHERE id = ?1";

constexpr std::string_view kForgetSent = "DELETE FROM sent_screenshots WHERE id = ?1";

}  // namespace

Result<void> record_sent_screenshot(Connection& db, std::string_view screenshot_id,
                                    std::string_view entry_id, std::int64_t captured_at,
                                    std::int64_t interval_start) {
    return run_statement(db, kRecordSent, screenshot_id, entry_id, captured_at, interval_start);
}

Result<std::optional<std::int64_t>> latest_capture_before(Connection& db, std::string_view entry_id,
                                                          std::int64_t captured_at) {
    // MAX answers one row, NULL when nothing matches.
    auto latest = TRY(optional_row(
        db, kLatestCaptureBefore,
        [](const Statement& row) { return RowReader(row).optional_i64(); }, entry_id, captured_at));
    if (!latest) return std::optional<std::int64_t>{};
    return *latest;
}

Result<void> set_seconds_removed(Connection& db, std::string_view screenshot_id,
                                 std::int64_t seconds) {
    return run_statement(db, kSetSecondsRemoved, screenshot_id, seconds);
}

Result<void> forget_sent_screenshot(Connection& db, std::string_view screenshot_id) {
    return run_statement(db, kForgetSent, screenshot_id);
}

}  // namespace store
