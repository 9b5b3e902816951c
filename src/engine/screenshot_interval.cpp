#include "engine/screenshot_interval.h"

#include <algorithm>
#include <optional>

#include "base/try.h"
#include "store/sent_screenshots.h"
#include "store/time_entries.h"

namespace engine {

store::Result<base::DateTime> screenshot_interval_start(store::Connection& db,
                                                        std::string_view entry_id,
                                                        base::DateTime captured_at,
                                                        std::chrono::seconds gap) {
    const std::int64_t captured = base::to_millis(captured_at);
    std::int64_t start =
        captured - std::chrono::duration_cast<std::chrono::milliseconds>(gap).count();

    if (const auto started = TRY(store::entry_started_millis(db, entry_id))) {
        start = std::max(start, *started);
    }
    if (const auto latest = TRY(store::latest_capture_before(db, entry_id, captured))) {
        start = std::max(start, *latest);
    }

    start = std::min(start, captured);
    return store::stored_time(start);
}

}  // namespace engine
