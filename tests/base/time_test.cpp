#include "base/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using std::chrono::microseconds;

constexpr std::int64_t kFirstSecond = -377'705'116'800;  // -9999-01-01T00:00:00Z
constexpr std::int64_t kLastSecond = 253'402'300'799;    // 9999-12-31T23:59:59Z
constexpr std::int64_t kYearZero = -62'167'219'200;      // 0000-01-01T00:00:00Z
constexpr std::int64_t kYear10000 = kLastSecond + 1;     // 10000-01-01T00:00:00Z

base::DateTime at_micros(std::int64_t us) { return base::DateTime{microseconds{us}}; }

base::DateTime at_seconds(std::int64_t s, std::int64_t extra_us = 0) {
    return at_micros(s * 1'000'000 + extra_us);
}

TEST(DatetimeFromMillis, AcceptsTheYearsMinus9999To9999AndNothingBeyond) {
    struct Case {
        std::int64_t ms;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {0, true},
        {kFirstSecond * 1000, true},
        {kFirstSecond * 1000 - 1, false},
        {kLastSecond * 1000 + 999, true},
        {kLastSecond * 1000 + 1000, false},
        {std::numeric_limits<std::int64_t>::min(), false},
        {std::numeric_limits<std::int64_t>::max(), false},
    };
    for (const auto& c : cases) {
        const auto t = base::datetime_from_millis(c.ms);
        ASSERT_EQ(t.has_value(), c.accepted) << c.ms;
        if (t) {
            EXPECT_EQ(t->time_since_epoch().count(), c.ms * 1000) << c.ms;
            EXPECT_EQ(base::to_millis(*t), c.ms) << c.ms;
        }
    }
    EXPECT_EQ(base::format_rfc3339(*base::datetime_from_millis(kLastSecond * 1000 + 999)),
              "9999-12-31T23:59:59.999Z");
}

TEST(DatetimeFromMillis, NegativeMillisecondsLieBeforeTheEpoch) {
    struct Case {
        std::int64_t ms;
        std::string text;
    };
    const std::vector<Case> cases = {
        {-1, "1969-12-31T23:59:59.999Z"},      {-999, "1969-12-31T23:59:59.001Z"},
        {-1000, "1969-12-31T23:59:59Z"},       {-1001, "1969-12-31T23:59:58.999Z"},
        {-86'400'000, "1969-12-31T00:00:00Z"},
    };
    for (const auto& c : cases) {
        const auto t = base::datetime_from_millis(c.ms);
        ASSERT_TRUE(t) << c.ms;
        EXPECT_EQ(base::format_rfc3339(*t), c.text) << c.ms;
        EXPECT_EQ(base::to_millis(*t), c.ms);
    }
}

TEST(ToMillis, RoundsTowardZero) {
    struct Case {
        std::int64_t us;
        std::int64_t ms;
    };
    const std::vector<Case> cases = {
        {0, 0},      {999, 0},    {1000, 1},
        {1999, 1},   {-1, 0},     {-999, 0},
        {-1000, -1}, {-1999, -1}, {1'766'000'000'123'456, 1'766'000'000'123},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::to_millis(at_micros(c.us)), c.ms) << c.us;
    }
}

TEST(TruncateToMillis, DropsTheSubMillisecondPartTowardZero) {
    struct Case {
        base::DateTime in;
        base::DateTime out;
    };
    const std::vector<Case> cases = {
        {at_micros(1'500'123'456), at_micros(1'500'123'000)},
        {at_micros(1'500'123'000), at_micros(1'500'123'000)},
        {at_micros(999), at_micros(0)},
        {at_micros(-1'500), at_micros(-1'000)},
        {at_micros(-1), at_micros(0)},
        {at_seconds(kLastSecond, 999'999), at_seconds(kLastSecond, 999'000)},
        // Past the years a millisecond value may name the moment stays as it is.
        {at_seconds(kYear10000, 500), at_seconds(kYear10000, 500)},
        {at_seconds(kFirstSecond - 1, 123), at_seconds(kFirstSecond - 1, 123)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::truncate_to_millis(c.in), c.out) << c.in.time_since_epoch().count();
    }
}

TEST(FormatRfc3339, WritesAFractionOnlyWhenThereIsOne) {
    struct Case {
        base::DateTime t;
        std::string text;
    };
    const std::vector<Case> cases = {
        {at_seconds(0), "1970-01-01T00:00:00Z"},
        {at_seconds(1'797'653'593), "2026-12-19T04:13:13Z"},
        {at_seconds(1'797'653'593, 500'000), "2026-12-19T04:13:13.5Z"},
        {at_seconds(1'797'653'593, 120'000), "2026-12-19T04:13:13.12Z"},
        {at_seconds(1'797'653'593, 123'456), "2026-12-19T04:13:13.123456Z"},
        {at_seconds(1'797'653'593, 1), "2026-12-19T04:13:13.000001Z"},
        {at_seconds(1'797'653'593, 100), "2026-12-19T04:13:13.0001Z"},
        {at_micros(-1), "1969-12-31T23:59:59.999999Z"},
        {at_seconds(951'782'400), "2000-02-29T00:00:00Z"},
        {at_seconds(kYearZero), "0000-01-01T00:00:00Z"},
        {at_seconds(kLastSecond, 999'999), "9999-12-31T23:59:59.999999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::format_rfc3339(c.t), c.text);
    }
}

TEST(FormatRfc3339, GivesNoneOutsideTheYears0To9999) {
    for (const auto t : {at_seconds(kYearZero) - microseconds{1}, at_seconds(kYear10000),
                         at_seconds(kFirstSecond), base::DateTime::min(), base::DateTime::max()}) {
        EXPECT_EQ(base::format_rfc3339(t), std::nullopt) << t.time_since_epoch().count();
    }
}

// std::chrono::year holds only -32767 to 32767, so a year further out must be
// refused before the moment is taken apart into a calendar date: year 67536
// would otherwise come out as year 2000.
TEST(FormatRfc3339, GivesNoneForYearsBeyondTheCalendarRange) {
    using namespace std::chrono;
    const auto far = [](int years_after_2000) {
        const sys_days start = year{2000} / January / 1;
        return base::DateTime{start + years{years_after_2000}};
    };
    // Whole 400-year cycles keep the date on 1 January.
    for (const int offset : {65'600, -65'600}) {
        EXPECT_EQ(base::format_rfc3339(far(offset)), std::nullopt) << offset;
    }
}

}  // namespace
