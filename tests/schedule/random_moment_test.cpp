#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/random.h"
#include "schedule/capture_schedule.h"
#include "support/scripted_random.h"
#include "utc.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::March;
using std::chrono::operator""y;
using schedule::random_moment_between;
using schedule_test::iso;
using schedule_test::utc;

constexpr std::uint64_t kOnes = ~std::uint64_t{0};
constexpr std::uint64_t kFives = 0x5555'5555'5555'5555;  // a third of 2^64, rounded down
constexpr std::uint64_t kAs = 0xAAAA'AAAA'AAAA'AAAA;     // two thirds of 2^64, rounded down

const base::DateTime kA = utc(2024y / March / 5, 10h);

// Failures name the case instead of dumping its bytes.
template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The offset of a moment from a, as whole milliseconds and the rest.
struct Offset {
    std::int64_t millis;
    std::int64_t micros_left;
};

Offset offset_from(base::DateTime a, base::DateTime t) {
    const auto micros = (t - a).count();
    return {micros / 1000, micros % 1000};
}

// Three milliseconds and a fraction give n = 3. Each 128-bit draw is written
// as its lower 64 bits followed by its upper 64 bits, the order in which they
// are drawn. The rows sit at the boundaries where k changes and where the
// lower half of the product comes within n of overflowing, which is when a
// second 128-bit draw decides whether k moves up by one.
struct ThreeWayCase {
    std::string name;
    std::vector<std::uint64_t> draws;
    std::int64_t k;
    std::size_t draws_used;
};

class RandomMomentOfThree : public testing::TestWithParam<ThreeWayCase> {};

TEST_P(RandomMomentOfThree, DrawsTheExpectedMillisecond) {
    const ThreeWayCase& c = GetParam();
    support::ScriptedRandom random{c.draws};
    const base::DateTime t = random_moment_between(kA, kA + 3999us, random);
    const Offset offset = offset_from(kA, t);
    EXPECT_EQ(offset.millis, c.k);
    EXPECT_EQ(offset.micros_left, 0);
    EXPECT_EQ(random.draws(), c.draws_used);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, RandomMomentOfThree,
    testing::Values(
        ThreeWayCase{"Zero", {0}, 0, 2},
        // 3x = 2^128 - 1: the lower half is one below overflow, so a second
        // draw is taken; its upper half of zero adds nothing.
        ThreeWayCase{"JustBelowOneThirdRefinedByZero", {kFives, kFives, 0, 0}, 0, 4},
        // The same, but a refinement whose upper half is 1 carries over.
        ThreeWayCase{"JustBelowOneThirdRefinedByOne", {kFives, kFives, kFives + 1, kFives}, 1, 4},
        // 3x = 2^128 + 2: the partial products must carry into the upper half.
        ThreeWayCase{"OneThird", {kFives + 1, kFives}, 1, 2},
        // 3x = 2^129 - 2: two below overflow, so a refinement of 1 does not
        // carry while one of 2 does.
        ThreeWayCase{"JustBelowTwoThirdsRefinedByOne", {kAs, kAs, kFives + 1, kFives}, 1, 4},
        ThreeWayCase{"JustBelowTwoThirdsRefinedByTwo", {kAs, kAs, kOnes}, 2, 4},
        ThreeWayCase{"TwoThirds", {kAs + 1, kAs}, 2, 2},
        // 3x = 3 * 2^128 - 3: the lower half is exactly n below overflow,
        // where no refinement could carry, so none is drawn.
        ThreeWayCase{"AllOnes", {kOnes}, 2, 2}),
    [](const testing::TestParamInfo<ThreeWayCase>& case_info) { return case_info.param.name; });

// Spans of whole and broken milliseconds: all-zero draws give a, all-ones
// draws the last whole millisecond after a that is still before b.
struct SpanCase {
    std::string name;
    base::DateTime a;
    base::Duration span;
    base::Duration latest_offset;
};

class RandomMomentSpan : public testing::TestWithParam<SpanCase> {};

TEST_P(RandomMomentSpan, ZeroDrawsGiveTheStart) {
    const SpanCase& c = GetParam();
    support::ScriptedRandom random{{0}};
    EXPECT_EQ(iso(random_moment_between(c.a, c.a + c.span, random)), iso(c.a));
}

TEST_P(RandomMomentSpan, AllOnesDrawsGiveTheLastMillisecond) {
    const SpanCase& c = GetParam();
    support::ScriptedRandom random{{kOnes}};
    EXPECT_EQ(iso(random_moment_between(c.a, c.a + c.span, random)), iso(c.a + c.latest_offset));
}

INSTANTIATE_TEST_SUITE_P(
    Spans, RandomMomentSpan,
    testing::Values(SpanCase{"OneMillisecond", kA, 1ms, 0ms},
                    SpanCase{"TwoMilliseconds", kA, 2ms, 1ms},
                    SpanCase{"FifteenMinutes", kA, 900s, 899'999ms},
                    SpanCase{"BrokenMillisecondsRoundDown", kA, 2500us, 1ms},
                    SpanCase{"StartOffTheMillisecondGrid", kA + 400us, 900s, 899'999ms},
                    SpanCase{"BeforeTheEpoch", utc(1969y / std::chrono::December / 31, 23h + 59min),
                             60s, 59'999ms},
                    SpanCase{"ThirtyYears", kA, std::chrono::days{30 * 365},
                             std::chrono::days{30 * 365} - 1ms}),
    [](const testing::TestParamInfo<SpanCase>& case_info) { return case_info.param.name; });

// Under one millisecond, and for an empty or reversed span, the only moment
// left is a itself, whatever the draws.
class RandomMomentTooShort : public testing::TestWithParam<base::Duration> {};

TEST_P(RandomMomentTooShort, GivesExactlyTheStart) {
    for (const std::uint64_t draw : {std::uint64_t{0}, kFives, kOnes}) {
        support::ScriptedRandom random{{draw}};
        EXPECT_EQ(iso(random_moment_between(kA + 250us, kA + 250us + GetParam(), random)),
                  iso(kA + 250us));
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, RandomMomentTooShort,
                         testing::Values(999us, 1us, 0us, -1us, -5s, -999us));

TEST(RandomMomentBetween, TakesTheFirstDrawAsTheLowerHalf) {
    // With n = 2^40 the answer is the top 40 bits of the 128-bit draw, that is
    // the upper 40 bits of the second 64-bit draw; a power of two never needs
    // a refinement.
    support::ScriptedRandom random{{0x0123'4567'89ab'cdef, 0xfedc'ba98'7654'3210}};
    const base::DateTime t =
        random_moment_between(kA, kA + std::chrono::milliseconds{1LL << 40}, random);
    EXPECT_EQ(offset_from(kA, t).millis, 0xfe'dcba'9876);
    EXPECT_EQ(random.draws(), 2U);
}

TEST(RandomMomentBetween, HalfwayDrawGivesTheMiddleMillisecond) {
    support::ScriptedRandom random{{0, 1ULL << 63}};
    EXPECT_EQ(iso(random_moment_between(kA, kA + 900s, random)), iso(kA + 450s));
}

// Real draws: every moment lies in [a, b) on a's millisecond grid, whatever
// the span's length and whether a and b sit on whole milliseconds.
TEST(RandomMomentBetween, RealDrawsStayInsideTheSpanOnWholeMilliseconds) {
    base::init_sodium();
    base::SodiumRandom random;
    const std::array spans{std::pair{kA, kA + 1ms},
                           std::pair{kA, kA + 2ms},
                           std::pair{kA + 1us, kA + 3999us},
                           std::pair{kA + 123us, kA + 900s},
                           std::pair{kA + 999us, kA + 900s + 1us},
                           std::pair{utc(1969y / std::chrono::December / 31, 23h + 59min + 30s),
                                     utc(1970y / std::chrono::January / 1, 30s)}};
    for (const auto& [a, b] : spans) {
        SCOPED_TRACE(iso(a) + " to " + iso(b));
        for (int i = 0; i < 2000; ++i) {
            const base::DateTime t = random_moment_between(a, b, random);
            ASSERT_GE(t, a);
            ASSERT_LT(t, b);
            ASSERT_EQ(offset_from(a, t).micros_left, 0) << iso(t);
        }
    }
}

TEST(RandomMomentBetween, RealDrawsAreSpreadEvenly) {
    base::init_sodium();
    base::SodiumRandom random;
    // 30,000 draws over three milliseconds: each count is 10,000 on average
    // with a standard deviation of about 82, so 500 either way is over six
    // deviations and does not fail by chance, while any lean of a few percent does.
    std::array<int, 3> counts{};
    for (int i = 0; i < 30'000; ++i) {
        const std::int64_t k = offset_from(kA, random_moment_between(kA, kA + 3ms, random)).millis;
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 3);
        ++counts[static_cast<std::size_t>(k)];
    }
    for (const int count : counts) {
        EXPECT_GT(count, 9'500);
        EXPECT_LT(count, 10'500);
    }
}

}  // namespace
