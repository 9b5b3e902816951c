#include "sync/screenshot_interval.h"

#include <algorithm>
#include <optional>

namespace synchro {

store::Result<base::DateTime> screenshot_interval_start(store::Connection& db,
                                                        std::string_view entry_id,
                                                        base::DateTime captured_at,
                                                        std::chrono::seconds gap) {
    const std::int64_t captured = base::to_millis(captured_at);
    std::int64_t start = captured - std::chrono::duration_cast<std::chrono::milliseconds>(gap).count();

    auto entry = db.prepare("SELECT started_at FROM time_entries WHERE id = ?1");
    if (!entry) return std::unexpected(entry.error());
    entry->bind(1, entry_id);
    auto found = entry->step();
    if (!found) return std::unexpected(found.error());
    if (*found) {
        auto started = entry->get_i64(0);
        if (!started) return std::unexpected(started.error());
        start = std::max(start, *started);
    }

    auto previous = db.prepare(
        "SELECT MAX(captured_at) FROM (SELECT captured_at FROM sent_screenshots WHERE time_entry_id = ?1 "
        "UNION ALL SELECT captured_at FROM screenshot_outbox WHERE time_entry_id = ?1) "
        "WHERE captured_at < ?2");
    if (!previous) return std::unexpected(previous.error());
    previous->bind(1, entry_id).bind(2, captured);
    auto row = previous->step();
    if (!row) return std::unexpected(row.error());
    if (*row) {
        auto latest = previous->get_optional_i64(0);
        if (!latest) return std::unexpected(latest.error());
        if (*latest) start = std::max(start, **latest);
    }

    start = std::min(start, captured);
    auto moment = base::datetime_from_millis(start);
    if (!moment) return std::unexpected(store::StoreError::invalid_row());
    return *moment;
}

}  // namespace synchro
