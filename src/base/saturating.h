#pragma once
// Sums of outside figures (server totals, entry lengths) that stay at the end
// of the range instead of wrapping when they would overflow.
#include <cstdint>
#include <limits>

namespace base {

[[nodiscard]] constexpr std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

}  // namespace base
