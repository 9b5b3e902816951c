#pragma once
// Pending screenshot discards: the rows the preview review writes when the
// member discards a screenshot (their two columns in sync/discard_records.h),
// and how the server's answer settles one.
//
// Every operation runs on the connection its caller holds under the
// engine's store lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/connection.h"
#include "sync/discard_records.h"

namespace synchro {

struct PendingDiscard {
    std::string screenshot_id;
    OriginalEntry original;
    DiscardBody body;
};

// One row of pending_discards as loaded: the discard, or the rowid of a row
// that could not be read. A damaged row does not hide the rows after it.
struct LoadedDiscard {
    std::int64_t rowid = 0;
    std::optional<PendingDiscard> discard;  // none: the row is damaged
};

// Every row, in the order they were written (rowid).
[[nodiscard]] store::Result<std::vector<LoadedDiscard>> load_pending_discards(
    store::Connection& db);

// The server's verdict on one discard.
struct DiscardOutcome {
    bool accepted = false;
    std::int64_t seconds_removed = 0;  // accepted only
};

// Confirms (accepted) or undoes (refused) the local change of the discard
// and deletes its row, in one transaction; any failure rolls it all back
// and the row stays for a later round.
[[nodiscard]] store::Result<void> apply_discard_result(store::Connection& db,
                                                       const PendingDiscard& discard,
                                                       const DiscardOutcome& outcome);

}  // namespace synchro
