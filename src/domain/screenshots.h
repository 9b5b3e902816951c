#pragma once
// Screenshots as the layers hand them on: what a capture puts in the outbox,
// the sent records the Screenshots tab lists, and the deletions whose local
// cut is owed.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/time.h"

namespace domain {

// What a capture puts in the outbox.
struct QueuedScreenshot {
    std::string id;
    base::DateTime captured_at;
    std::uint32_t screen_count = 0;
    std::span<const std::uint8_t> image;
    std::span<const std::uint8_t> thumbnail;
};

enum class Removal { Discarded, Deleted };

struct SentScreenshot {
    std::string id;
    std::string time_entry_id;
    base::DateTime captured_at;
    base::DateTime interval_start;
    std::optional<Removal> removal;
    std::optional<std::int64_t> seconds_removed;
};

// What the server answered to a deletion and the continuation it was told
// of: all the local cut needs.
struct ServerDeletion {
    std::string continuation_id;
    std::int64_t seconds_removed = 0;
};

// A deletion the server has made whose local cut is still owed: what the
// server answered, and the continuation it was told of.
struct UnfinishedDeletion {
    ServerDeletion server;
    std::uint32_t deletions_left_today = 0;
};

}  // namespace domain
