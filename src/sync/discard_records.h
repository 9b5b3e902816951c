#pragma once
// The two JSON columns of a pending screenshot discard: what the preview
// review writes when the member discards a screenshot, and what the round
// reads back to post it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"

namespace synchro {

// The cut entry as it was before the discard (column `original`).
struct OriginalEntry {
    std::int64_t ended_at = 0;  // Unix milliseconds
    bool is_running = false;
    std::int64_t synced_revision = 0;
    bool operator==(const OriginalEntry&) const = default;
};

struct DiscardedEntry {
    std::string id;
    base::DateTime started_at;
    std::optional<std::string> note;
    std::int64_t revision = 0;  // after the cut
    bool operator==(const DiscardedEntry&) const = default;
};

struct Continuation {
    std::string id;
    base::DateTime ended_at;
    bool is_running = false;
    std::optional<std::string> note;
    std::int64_t revision = 1;
    bool operator==(const Continuation&) const = default;
};

// What was removed (column `body`, and the body of the post).
struct DiscardBody {
    std::string id;
    DiscardedEntry entry;
    base::DateTime interval_start;
    base::DateTime captured_at;
    std::optional<Continuation> continuation;
    bool operator==(const DiscardBody&) const = default;
};

// Compact JSON in the members' fixed order; none when a time cannot be
// written (a year outside 0000 to 9999).
[[nodiscard]] std::string write_original_entry(const OriginalEntry& original);
[[nodiscard]] std::optional<std::string> write_discard_body(const DiscardBody& body);

// The two columns read back; none for any departure from the written form
// (a repeated or missing key, a wrong type, an id that is no UUID, a time
// that is no RFC 3339 text, trailing text).
[[nodiscard]] std::optional<OriginalEntry> read_original_entry(std::string_view text);
[[nodiscard]] std::optional<DiscardBody> read_discard_body(std::string_view text);

}  // namespace synchro
