#include "base/saturating.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(SaturatingAdd, StaysAtTheEndOfTheRangeInsteadOfWrapping) {
    struct Case {
        std::int64_t a, b, sum;
    };
    for (const Case& c : {Case{2, 3, 5}, Case{kMax, 1, kMax}, Case{kMax - 1, kMax, kMax},
                          Case{kMin, -1, kMin}, Case{kMin, kMax, -1}, Case{-4, 1, -3}}) {
        EXPECT_EQ(base::saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
    }
}

}  // namespace
