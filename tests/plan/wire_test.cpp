// The day-plan upload body: which blocks reach the server and at what times.
#include "plan/wire.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using plan::Block;
using plan::BlockKind;

constexpr year_month_day kDay = year{2026} / December / 18;

Block block(BlockKind kind, std::uint32_t start, std::uint32_t end,
            std::string id = "0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162") {
    return Block{.id = std::move(id), .name = "Focus", .kind = kind, .start = start, .end = end};
}

TEST(DayPlanUpload, OnlyWorkBlocksOfPositiveLengthAtTheStoredOffset) {
    const plan::Blocks blocks{block(BlockKind::Work, 540, 600), block(BlockKind::Meal, 720, 780),
                              block(BlockKind::Work, 600, 600)};
    EXPECT_EQ(
        plan::day_plan_upload_text(kDay, minutes{60}, blocks),
        R"({"day":"2026-12-18","blocks":[{"id":"0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162","name":"Focus",)"
        R"("starts_at":"2026-12-18T09:00:00+01:00","ends_at":"2026-12-18T10:00:00+01:00",)"
        R"("placement":"flexible","pomodoro":null}]})");
}

TEST(DayPlanUpload, TimesFollowTheOffsetAndMidnightIsTheNextDay) {
    struct Case {
        minutes offset;
        std::uint32_t start, end;
        const char* starts_at;
        const char* ends_at;
    };
    const Case cases[] = {
        {minutes{0}, 540, 600, "2026-12-18T09:00:00Z", "2026-12-18T10:00:00Z"},
        {minutes{-330}, 540, 600, "2026-12-18T09:00:00-05:30", "2026-12-18T10:00:00-05:30"},
        {minutes{60}, 1380, 1440, "2026-12-18T23:00:00+01:00", "2026-12-19T00:00:00+01:00"},
        {minutes{23 * 60 + 59}, 0, 1, "2026-12-18T00:00:00+23:59", "2026-12-18T00:01:00+23:59"},
    };
    for (const auto& c : cases) {
        const plan::Blocks blocks{block(BlockKind::Work, c.start, c.end)};
        plan::WireBlockCursor walk(blocks, kDay, c.offset);
        const auto wire = walk.next_wire_block();
        ASSERT_TRUE(wire);
        EXPECT_EQ(plan::offset_time_text(wire->starts_at, c.offset), c.starts_at);
        EXPECT_EQ(plan::offset_time_text(wire->ends_at, c.offset), c.ends_at);
        EXPECT_FALSE(walk.next_wire_block());
    }
}

TEST(DayPlanUpload, EmptyOrBreakOnlyPlansStillSendTheDay) {
    EXPECT_EQ(plan::day_plan_upload_text(kDay, minutes{60}, {}),
              R"({"day":"2026-12-18","blocks":[]})");
    EXPECT_EQ(plan::day_plan_upload_text(
                  kDay, minutes{60},
                  {block(BlockKind::Meal, 720, 780), block(BlockKind::Personal, 0, 10)}),
              R"({"day":"2026-12-18","blocks":[]})");
}

TEST(DayPlanUpload, PomodoroAndOrderAsStored) {
    Block first = block(BlockKind::Work, 600, 660, "00000000-0000-4000-8000-000000000002");
    first.pomodoro = plan::Pomodoro{25, 5};
    first.placement = plan::Placement::Fixed;
    const Block second = block(BlockKind::Work, 540, 620, "00000000-0000-4000-8000-000000000001");
    const auto text = plan::day_plan_upload_text(kDay, minutes{0}, {first, second});
    ASSERT_TRUE(text);
    // Neither sorted nor merged: the overlapping blocks go up as listed.
    EXPECT_LT(text->find("0002"), text->find("0001"));
    EXPECT_NE(text->find(R"("placement":"fixed","pomodoro":{"work_minutes":25,"break_minutes":5})"),
              std::string::npos);
}

// RFC 3339 carries offsets up to 23:59; the plan commands accept up to
// 25:59, and such a plan is not put into a form the server would misread.
TEST(DayPlanUpload, AnOffsetOfADayOrMoreHasNoWireForm) {
    const plan::Blocks blocks{block(BlockKind::Work, 540, 600)};
    EXPECT_FALSE(plan::day_plan_upload_text(kDay, minutes{24 * 60}, blocks));
    EXPECT_FALSE(plan::day_plan_upload_text(kDay, minutes{-1559}, blocks));
    EXPECT_TRUE(plan::day_plan_upload_text(kDay, minutes{24 * 60}, {}))
        << "a day without work blocks has no time to write";
}

}  // namespace
