#include "schedule/capture_schedule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "base/random.h"
#include "support/scripted_random.h"
#include "utc.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::December;
using std::chrono::January;
using std::chrono::March;
using std::chrono::operator""y;
using schedule::CaptureSchedule;
using schedule::Every;
using schedule::Off;
using schedule::RandomWithin;
using schedule_test::iso;
using schedule_test::utc;

constexpr std::uint64_t kOnes = ~std::uint64_t{0};

// Failures name the case instead of dumping its bytes.
template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

base::DateTime march_5(base::Duration time_of_day) { return utc(2024y / March / 5, time_of_day); }

// ---- Templates ----

struct TemplateCase {
    std::string capture_template;
    CaptureSchedule schedule;
};

void PrintTo(const TemplateCase& c, std::ostream* os) { *os << '"' << c.capture_template << '"'; }

class CaptureTemplate : public testing::TestWithParam<TemplateCase> {};

TEST_P(CaptureTemplate, GivesItsSchedule) {
    EXPECT_EQ(schedule::capture_schedule_from_template(GetParam().capture_template),
              GetParam().schedule);
}

INSTANTIATE_TEST_SUITE_P(Known, CaptureTemplate,
                         testing::Values(TemplateCase{"time_only", Off{}},
                                         TemplateCase{"every_5_min", Every{300s}},
                                         TemplateCase{"random_15_min", RandomWithin{900s}}));

// Only the exact texts are known; anything else is the ten-minute default.
INSTANTIATE_TEST_SUITE_P(FallBackToEveryTenMinutes, CaptureTemplate,
                         testing::Values(TemplateCase{"", Every{600s}},
                                         TemplateCase{"Every_5_min", Every{600s}},
                                         TemplateCase{"EVERY_5_MIN", Every{600s}},
                                         TemplateCase{"every_5_min ", Every{600s}},
                                         TemplateCase{" every_5_min", Every{600s}},
                                         TemplateCase{"every_5_min\n", Every{600s}},
                                         TemplateCase{"Time_only", Every{600s}},
                                         TemplateCase{"random_15_min ", Every{600s}},
                                         TemplateCase{"every_10_min", Every{600s}}));

// ---- Windows ----

struct WindowCase {
    std::string name;
    base::DateTime t;
    std::chrono::seconds window;
    base::DateTime start;
};

class WindowStart : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowStart, IsTheUtcAlignedStartOfTheWindowHoldingTheTime) {
    const WindowCase& c = GetParam();
    EXPECT_EQ(iso(schedule::window_start(c.t, c.window)), iso(c.start));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowStart,
    testing::Values(
        WindowCase{"QuarterHourStart", march_5(10h), 900s, march_5(10h)},
        WindowCase{"LastMicrosecondOfAQuarter", march_5(10h + 14min + 59s + 999'999us), 900s,
                   march_5(10h)},
        WindowCase{"NextQuarter", march_5(10h + 15min), 900s, march_5(10h + 15min)},
        WindowCase{"LastQuarterOfTheDay", march_5(23h + 59min), 900s, march_5(23h + 45min)},
        WindowCase{"Hour", march_5(10h + 59min + 59s), 3600s, march_5(10h)},
        WindowCase{"FractionOfASecondDropped", march_5(10h + 500ms), 1s, march_5(10h)},
        WindowCase{"Epoch", utc(1970y / January / 1, 0s), 900s, utc(1970y / January / 1, 0s)},
        // Before 1970 the remainder is still taken as non-negative, so the
        // window rounds down instead of toward the epoch.
        WindowCase{"JustBeforeTheEpoch", utc(1969y / December / 31, 23h + 59min + 59s + 999'999us),
                   900s, utc(1969y / December / 31, 23h + 45min)},
        WindowCase{"HalfASecondBeforeTheEpoch",
                   utc(1969y / December / 31, 23h + 59min + 59s + 500ms), 1s,
                   utc(1969y / December / 31, 23h + 59min + 59s)},
        WindowCase{"ExactlyOneWindowBeforeTheEpoch", utc(1969y / December / 31, 23h + 45min), 900s,
                   utc(1969y / December / 31, 23h + 45min)},
        WindowCase{"Year1900", utc(1900y / January / 1, 10h + 7min), 900s,
                   utc(1900y / January / 1, 10h)}),
    [](const testing::TestParamInfo<WindowCase>& case_info) { return case_info.param.name; });

TEST(WindowStartTest, RefusesAnEmptyWindow) {
    EXPECT_THROW((void)schedule::window_start(march_5(10h), 0s), std::invalid_argument);
}

// The same instant written at several UTC offsets, some of them not a whole
// quarter hour away from UTC, always falls in the UTC window 10:00 to 10:15.
struct OffsetCase {
    std::string name;
    std::chrono::year_month_day local_day;
    base::Duration local_time;
    std::chrono::minutes offset;
};

class UtcOffset : public testing::TestWithParam<OffsetCase> {};

TEST_P(UtcOffset, DoesNotMoveTheWindows) {
    const OffsetCase& c = GetParam();
    const base::DateTime t = utc(c.local_day, c.local_time) - c.offset;
    ASSERT_EQ(iso(t), "2024-03-05T10:07:00Z");
    EXPECT_EQ(iso(schedule::window_start(t, 900s)), "2024-03-05T10:00:00Z");
    support::ScriptedRandom lowest{{0}};
    EXPECT_EQ(iso(schedule::next_capture_time(RandomWithin{900s}, t, lowest)),
              "2024-03-05T10:15:00Z");
    support::ScriptedRandom highest{{kOnes}};
    EXPECT_EQ(iso(schedule::first_capture_time(RandomWithin{900s}, t, highest)),
              "2024-03-05T10:14:59.999Z");
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, UtcOffset,
    testing::Values(OffsetCase{"PlusOneHourSeven", 2024y / March / 5, 11h + 14min, 67min},
                    OffsetCase{"MinusThreeHoursTwenty", 2024y / March / 5, 6h + 47min, -200min},
                    OffsetCase{"PlusFiveFortyFive", 2024y / March / 5, 15h + 52min, 345min},
                    OffsetCase{"PlusFourteenNextDay", 2024y / March / 6, 0h + 7min, 840min},
                    OffsetCase{"MinusElevenPreviousDay", 2024y / March / 4, 23h + 7min, -660min}),
    [](const testing::TestParamInfo<OffsetCase>& case_info) { return case_info.param.name; });

// ---- Capture times ----

TEST(EveryPeriod, AddsThePeriodToTheStartAndToEachCapture) {
    support::ScriptedRandom random{{kOnes}};
    const base::DateTime t = march_5(10h + 250ms);
    EXPECT_EQ(iso(schedule::first_capture_time(Every{300s}, t, random)), "2024-03-05T10:05:00.25Z");
    EXPECT_EQ(iso(schedule::next_capture_time(Every{300s}, t, random)), "2024-03-05T10:05:00.25Z");
    EXPECT_EQ(iso(schedule::next_capture_time(Every{600s}, t + 7us, random)),
              "2024-03-05T10:10:00.250007Z");
    // A fixed period draws nothing.
    EXPECT_EQ(random.draws(), 0U);
}

TEST(OffSchedule, PlansNoCapture) {
    support::ScriptedRandom random{{0}};
    EXPECT_EQ(schedule::first_capture_time(Off{}, march_5(10h), random), std::nullopt);
    EXPECT_EQ(schedule::next_capture_time(Off{}, march_5(10h), random), std::nullopt);
}

// Random captures for a 15-minute window. Each row gives the earliest moment
// (all-zero draws) and the latest one (all-ones draws) that may be chosen;
// real draws must land between them on the earliest moment's millisecond grid.
enum class Which { First, Next };

struct RandomCase {
    std::string name;
    Which which;
    base::DateTime at;
    base::DateTime earliest;
    base::DateTime latest;
};

std::optional<base::DateTime> plan(const RandomCase& c, base::Random& random) {
    return c.which == Which::First ? schedule::first_capture_time(RandomWithin{900s}, c.at, random)
                                   : schedule::next_capture_time(RandomWithin{900s}, c.at, random);
}

class RandomCapture : public testing::TestWithParam<RandomCase> {};

TEST_P(RandomCapture, ZeroDrawsGiveTheEarliestMoment) {
    support::ScriptedRandom random{{0}};
    EXPECT_EQ(iso(plan(GetParam(), random)), iso(GetParam().earliest));
}

TEST_P(RandomCapture, AllOnesDrawsGiveTheLatestMoment) {
    support::ScriptedRandom random{{kOnes}};
    EXPECT_EQ(iso(plan(GetParam(), random)), iso(GetParam().latest));
}

TEST_P(RandomCapture, RealDrawsStayBetweenOnWholeMilliseconds) {
    const RandomCase& c = GetParam();
    base::init_sodium();
    base::SodiumRandom random;
    for (int i = 0; i < 500; ++i) {
        const std::optional<base::DateTime> t = plan(c, random);
        ASSERT_TRUE(t.has_value());
        ASSERT_GE(*t, c.earliest) << iso(t);
        ASSERT_LE(*t, c.latest) << iso(t);
        ASSERT_EQ((*t - c.earliest) % 1ms, 0us) << iso(t);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FirstCapture, RandomCapture,
    testing::Values(
        RandomCase{"AtTheWindowStart", Which::First, march_5(10h), march_5(10h),
                   march_5(10h + 14min + 59s + 999ms)},
        // One millisecond is left in the window: that is the capture time.
        RandomCase{"OneMillisecondLeft", Which::First, march_5(10h + 14min + 59s + 999ms),
                   march_5(10h + 14min + 59s + 999ms), march_5(10h + 14min + 59s + 999ms)},
        // Less than a millisecond is left: the start itself, not rounded.
        RandomCase{"UnderAMillisecondLeft", Which::First, march_5(10h + 14min + 59s + 999'500us),
                   march_5(10h + 14min + 59s + 999'500us), march_5(10h + 14min + 59s + 999'500us)},
        RandomCase{"MidWindow", Which::First, march_5(10h + 7min + 30s + 250ms),
                   march_5(10h + 7min + 30s + 250ms), march_5(10h + 14min + 59s + 999ms)},
        // The moments keep the start's microseconds, so the last one is the
        // last whole millisecond after the start that still fits.
        RandomCase{"StartOffTheMillisecondGrid", Which::First,
                   march_5(10h + 7min + 30s + 250'400us), march_5(10h + 7min + 30s + 250'400us),
                   march_5(10h + 14min + 59s + 998'400us)},
        RandomCase{"BeforeTheEpoch", Which::First, utc(1969y / December / 31, 23h + 52min + 500ms),
                   utc(1969y / December / 31, 23h + 52min + 500ms),
                   utc(1969y / December / 31, 23h + 59min + 59s + 999ms)}),
    [](const testing::TestParamInfo<RandomCase>& case_info) { return case_info.param.name; });

// The next capture always lies in the window after the one holding from.
INSTANTIATE_TEST_SUITE_P(
    NextCapture, RandomCapture,
    testing::Values(
        RandomCase{"MidWindow", Which::Next, march_5(10h + 7min), march_5(10h + 15min),
                   march_5(10h + 29min + 59s + 999ms)},
        RandomCase{"AtTheWindowStart", Which::Next, march_5(10h + 15min), march_5(10h + 30min),
                   march_5(10h + 44min + 59s + 999ms)},
        RandomCase{"LastMicrosecondOfTheWindow", Which::Next,
                   march_5(10h + 14min + 59s + 999'999us), march_5(10h + 15min),
                   march_5(10h + 29min + 59s + 999ms)},
        RandomCase{"IntoTheNextDay", Which::Next, march_5(23h + 50min), utc(2024y / March / 6, 0h),
                   utc(2024y / March / 6, 14min + 59s + 999ms)},
        RandomCase{"AcrossTheEpoch", Which::Next, utc(1969y / December / 31, 23h + 52min + 500ms),
                   utc(1970y / January / 1, 0h), utc(1970y / January / 1, 14min + 59s + 999ms)}),
    [](const testing::TestParamInfo<RandomCase>& case_info) { return case_info.param.name; });

// ---- Longest gap ----

struct GapCase {
    CaptureSchedule schedule;
    std::chrono::seconds gap;
};

class MaxCaptureGap : public testing::TestWithParam<GapCase> {};

TEST_P(MaxCaptureGap, AddsTwoMinutesToTheLongestDistanceBetweenCaptures) {
    EXPECT_EQ(schedule::max_capture_gap(GetParam().schedule), GetParam().gap);
}

INSTANTIATE_TEST_SUITE_P(Schedules, MaxCaptureGap,
                         testing::Values(GapCase{RandomWithin{900s}, 1920s},
                                         GapCase{Every{600s}, 720s}, GapCase{Every{300s}, 420s},
                                         GapCase{Off{}, 0s}));

}  // namespace
