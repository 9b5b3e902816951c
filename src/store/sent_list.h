#pragma once
// The sent screenshots as the member sees them: today's and yesterday's
// records, how many were deleted today, and the local cut that follows the
// server's deletion of one. The caller holds the store lock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "domain/screenshots.h"
#include "store/connection.h"
#include "store/linked.h"

namespace store {

// Drops the records captured before the bound (Unix milliseconds).
[[nodiscard]] Result<void> prune_sent_screenshots(Connection& db, std::int64_t before_millis);
// The records captured at or after the cutoff, newest first; the first
// damaged row (an id that is no UUID, a time out of range, an unknown
// removal) fails the listing with InvalidRow.
[[nodiscard]] Result<std::vector<domain::SentScreenshot>> list_sent_screenshots(
    Connection& db, std::int64_t cutoff_millis);
[[nodiscard]] Result<std::int64_t> count_deletions_since(Connection& db, std::int64_t since_millis);
[[nodiscard]] Result<std::optional<domain::SentScreenshot>> read_sent_screenshot(
    Connection& db, std::string_view id);

// The local cut of a deletion, in one transaction: the entry's time after
// the capture goes on in the continuation (with the later screenshots),
// the entry keeps what came before the interval start or goes, and the
// record is marked deleted at `removed_millis`. A missing record is
// InvalidRow; any failure leaves every row as it was.
[[nodiscard]] Result<void> remove_sent_screenshot(Connection& db, std::string_view id,
                                                  const domain::ServerDeletion& deletion,
                                                  std::int64_t removed_millis);

}  // namespace store
