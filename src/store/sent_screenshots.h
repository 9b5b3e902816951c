#pragma once
// Queries of sent_screenshots: the screenshots the server holds, kept so that
// a later discard can name the interval each one covers.
#include <cstdint>
#include <optional>
#include <string_view>

#include "store/connection.h"
#include "store/linked.h"

namespace store {

// Records a screenshot the server accepted, covering from interval_start
// (Unix milliseconds); one recorded before under the same id is kept.
[[nodiscard]] Result<void> record_sent_screenshot(Connection& db, std::string_view screenshot_id,
                                                  std::string_view entry_id,
                                                  std::int64_t captured_at,
                                                  std::int64_t interval_start);

// The latest capture of the entry before `captured_at`, sent or still
// queued (Unix milliseconds); none when there is none.
[[nodiscard]] Result<std::optional<std::int64_t>> latest_capture_before(Connection& db,
                                                                        std::string_view entry_id,
                                                                        std::int64_t captured_at);

// The server removed this many seconds for the screenshot's discard.
[[nodiscard]] Result<void> set_seconds_removed(Connection& db, std::string_view screenshot_id,
                                               std::int64_t seconds);
[[nodiscard]] Result<void> forget_sent_screenshot(Connection& db, std::string_view screenshot_id);

}  // namespace store
