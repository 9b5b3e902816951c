#pragma once
// Deletions of sent screenshots that the server has made and whose local cut
// is still owed. A record is written as soon as the server has answered, so
// that neither a failed cut nor a restart before it leads to asking the
// server a second time; it goes in the same transaction as the cut. The
// caller holds the store lock.
#include <cstdint>
#include <optional>
#include <string_view>

#include "domain/screenshots.h"
#include "store/connection.h"
#include "store/linked.h"
#include "store/sent_list.h"

namespace store {

// Keeps the deletion of the screenshot `id`, replacing one kept before.
[[nodiscard]] Result<void> record_unfinished_deletion(Connection& db, std::string_view id,
                                                      const domain::UnfinishedDeletion& deletion);
// The deletion kept for the screenshot, none when there is none. A row whose
// continuation is no UUID is InvalidRow.
[[nodiscard]] Result<std::optional<domain::UnfinishedDeletion>> read_unfinished_deletion(
    Connection& db, std::string_view id);
// Drops what is kept for screenshots whose record is gone or already
// removed: nothing is left to finish for them.
[[nodiscard]] Result<void> forget_settled_deletions(Connection& db);

// The local cut of the kept deletion (remove_sent_screenshot) and the end of
// its record, in one transaction: either both happen or neither does.
[[nodiscard]] Result<void> finish_unfinished_deletion(Connection& db, std::string_view id,
                                                      const domain::UnfinishedDeletion& deletion,
                                                      std::int64_t removed_millis);

}  // namespace store
