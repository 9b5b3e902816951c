#pragma once
// How much work waits for upload, as the status shows it.
#include <cstdint>

namespace domain {

struct PendingCounts {
    std::uint32_t entries = 0;
    std::uint32_t screenshots = 0;
};

}  // namespace domain
