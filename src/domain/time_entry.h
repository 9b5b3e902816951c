#pragma once
// A time entry as every layer hands it on, and the server's refusal of one
// with its wire and status names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"

namespace domain {

struct TimeEntry {
    std::string id;  // lower-case hyphenated
    base::DateTime started_at;
    base::DateTime ended_at;
    bool running = false;
    std::optional<std::string> note;
    std::int64_t revision = 0;
    std::optional<std::vector<std::uint8_t>> app_usage;  // the sealed usage summary
    // The id as the row holds it (another tool may have written it in
    // another form): the key every update of the row is given.
    std::string stored_id{};
};

// The server's refusal of a time entry, as the status shows it.
enum class RejectionReason {
    Overlap,
    ClosedEntry,
    BeforeEnrollment,
    InFuture,
    EditedInPanel,
    DeletedInPanel,
    OtherDevice,
    InvalidTimes,
    Other,
};
// The code the server refused an entry with, as stored ("other" for Other).
[[nodiscard]] std::string_view rejection_code(RejectionReason reason);
// The reason of a code; Other for a code not listed.
[[nodiscard]] RejectionReason rejection_reason_from_code(std::string_view stored_code);
[[nodiscard]] std::string_view status_reason(RejectionReason reason);

struct RejectedEntry {
    TimeEntry entry;
    RejectionReason reason = RejectionReason::Other;
};

}  // namespace domain
