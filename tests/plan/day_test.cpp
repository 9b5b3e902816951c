// The local day argument, dates and offsets.
#include "plan/day.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using namespace std::chrono;

TEST(LocalDayArgument, ObjectAndArrayFormsReadAlike) {
    const plan::LocalDay expected{"2026-12-14", 0, -300, 610};
    auto object = plan::local_day_from_value(json::parse(
        R"({"minute":610,"offsetMinutes":-300,"extra":true,"weekday":0,"day":"2026-12-14"})"));
    ASSERT_TRUE(object) << object.error().user_text();
    EXPECT_EQ(*object, expected);
    auto array = plan::local_day_from_value(json::parse(R"(["2026-12-14",0,-300,610])"));
    ASSERT_TRUE(array) << array.error().user_text();
    EXPECT_EQ(*array, expected);
    // The reader relates no field to another: a weekday of 9 and an offset of
    // 5,000 minutes pass here.
    EXPECT_TRUE(plan::local_day_from_value(json::parse(R"(["2026-12-14",9,5000,0])")));
}

TEST(LocalDayArgument, RefusalsNameTheProblem) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(["2026-12-14",0,0])", "invalid length 3, expected struct LocalDay with 4 elements"},
        {R"(["2026-12-14",0,0,1,2])", "invalid length 5, expected struct LocalDay with 4 elements"},
        {R"("2026-12-14")", "invalid type: string \"2026-12-14\", expected struct LocalDay"},
        {R"({"day":"2026-12-14","weekday":0,"offsetMinutes":0})", "missing field `minute`"},
        {R"({"day":"2026-12-14","weekday":256,"offsetMinutes":0,"minute":1})",
         "invalid value: integer `256`, expected u8"},
        {R"({"day":"2026-12-14","weekday":1,"offsetMinutes":2147483648,"minute":1})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"day":"2026-12-14","weekday":1,"offsetMinutes":0,"minute":1.5})",
         "invalid type: floating point `1.5`, expected u32"},
        {R"({"day":20261214,"weekday":1,"offsetMinutes":0,"minute":1})",
         "invalid type: integer `20261214`, expected a string"},
    };
    for (const auto& [text, message] : cases) {
        auto local = plan::local_day_from_value(json::parse(text));
        ASSERT_FALSE(local) << text;
        EXPECT_EQ(local.error().user_text(), message) << text;
    }
}

TEST(Days, OnlyRealDatesInTheExtendedForm) {
    EXPECT_EQ(plan::parse_day("2026-12-14"), year{2026} / December / 14);
    EXPECT_EQ(plan::parse_day("2028-02-29"), year{2028} / February / 29);
    for (const char* bad : {"2026-02-30", "2026-13-01", "2026-00-10", "2026-1-14", "2026/12/14",
                            "20261214", "2026-12-14T10:00", "2026-12-1a", ""}) {
        EXPECT_FALSE(plan::parse_day(bad)) << bad;
    }
}

TEST(Days, RowKeysHaveFourDigitYears) {
    EXPECT_EQ(plan::day_text(year{2026} / December / 4), "2026-12-04");
    EXPECT_EQ(plan::day_text(year{987} / January / 1), "0987-01-01");
    EXPECT_EQ(plan::day_text(year{-5} / March / 9), "-0005-03-09");
}

TEST(Offsets, StrictlyWithinTwentySixHours) {
    EXPECT_EQ(plan::offset_from_minutes(1559), minutes{1559});
    EXPECT_EQ(plan::offset_from_minutes(-1559), minutes{-1559});
    EXPECT_EQ(plan::offset_from_minutes(0), minutes{0});
    EXPECT_FALSE(plan::offset_from_minutes(1560));
    EXPECT_FALSE(plan::offset_from_minutes(-1560));
    EXPECT_FALSE(plan::offset_from_minutes(std::numeric_limits<std::int32_t>::max()));
    EXPECT_FALSE(plan::offset_from_minutes(std::numeric_limits<std::int32_t>::min()));
}

}  // namespace
