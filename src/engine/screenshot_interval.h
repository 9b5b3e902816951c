#pragma once
// The stretch of work a screenshot stands for: since the previous
// screenshot of its entry (sent or still queued), never more than one
// capture gap, never before the entry began and never after the capture.
// The screenshot's review (its discard) and the synchronisation (its queue
// and upload) go by the same rule. Like engine/store_access.h it works on a
// connection held under the store lock, and so is not for the application.
#include <chrono>
#include <string_view>

#include "base/time.h"
#include "store/connection.h"

namespace engine {

// The caller holds the store lock. A missing entry row is allowed; any
// other failure is the store error.
[[nodiscard]] store::Result<base::DateTime> screenshot_interval_start(store::Connection& db,
                                                                      std::string_view entry_id,
                                                                      base::DateTime captured_at,
                                                                      std::chrono::seconds gap);

}  // namespace engine
