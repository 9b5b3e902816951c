// The seconds logged inside work blocks, and cutting a break block to work
// through it.
#include "plan/today.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using plan::Block;
using plan::BlockKind;

constexpr year_month_day kDay = year{2026} / December / 18;

Block block(std::string id, BlockKind kind, std::uint32_t start, std::uint32_t end,
            std::string name = "Focus") {
    return Block{
        .id = std::move(id), .name = std::move(name), .kind = kind, .start = start, .end = end};
}

// The UTC moment of a local time on kDay at +01:00.
base::DateTime at(base::Duration local) { return base::DateTime{sys_days{kDay}} + local - 60min; }

TEST(LoggedSeconds, OverlapsPerEntryCutToWholeSeconds) {
    const plan::Blocks blocks{
        block("a", BlockKind::Work, 540, 600), block("meal", BlockKind::Meal, 600, 660),
        block("b", BlockKind::Work, 700, 700), block("c", BlockKind::Work, 800, 860)};
    struct Case {
        const char* what;
        std::vector<plan::EntrySpan> entries;
        std::int64_t in_a;
    };
    const Case cases[] = {
        {"an entry over the block's start", {{at(8h + 50min), at(9h + 10min)}}, 600},
        {"fractions dropped per entry",
         {{at(9h + 700ms), at(9h + 30s + 200ms)}, {at(9h + 1min), at(9h + 1min + 900ms)}},
         29},
        {"overlapping entries each count",
         {{at(9h), at(9h + 10min)}, {at(9h + 5min), at(9h + 10min)}},
         900},
        {"nothing inside", {{at(11h), at(12h)}}, 0},
    };
    for (const auto& c : cases) {
        const auto logged = plan::logged_seconds_by_block(blocks, kDay, 60min, c.entries);
        EXPECT_EQ(logged.at("a"), c.in_a) << c.what;
        EXPECT_EQ(logged.at("b"), 0) << "a block without length is present with 0";
        EXPECT_FALSE(logged.contains("meal"));
        EXPECT_EQ(logged.size(), 3U);
    }
}

TEST(LoggedSeconds, ALaterBlockWithTheSameIdWins) {
    const plan::Blocks blocks{block("a", BlockKind::Work, 540, 600),
                              block("a", BlockKind::Work, 600, 660)};
    const auto logged =
        plan::logged_seconds_by_block(blocks, kDay, 60min, {{at(9h), at(9h + 5min)}});
    EXPECT_EQ(logged.at("a"), 0);
}

TEST(LoggedSeconds, MidnightIsTheNextMidnightAtTheSameOffset) {
    const plan::Blocks blocks{block("late", BlockKind::Work, 1380, 1440)};
    const auto logged =
        plan::logged_seconds_by_block(blocks, kDay, 60min, {{at(23h + 30min), at(25h)}});
    EXPECT_EQ(logged.at("late"), 1800);
}

class WorkThrough : public ::testing::Test {
  protected:
    const plan::Blocks plan_{block("w1", BlockKind::Work, 540, 720),
                             block("meal", BlockKind::Meal, 720, 780, "Lunch"),
                             block("w2", BlockKind::Work, 780, 1020)};
};

TEST_F(WorkThrough, InsideTheBreakKeepsItsFirstPartShortened) {
    auto result = plan::replace_break_block_with_work(plan_, 735, "new");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 4U);
    const Block& kept = (*result)[1];
    EXPECT_EQ(kept.id, "meal");
    EXPECT_EQ(kept.name, "Lunch");
    EXPECT_EQ(kept.kind, BlockKind::Meal);
    EXPECT_EQ(kept.start, 720U);
    EXPECT_EQ(kept.end, 735U);
    EXPECT_TRUE(kept.shortened);
    const Block& work = (*result)[2];
    EXPECT_EQ(
        work,
        (Block{.id = "new", .name = "Work", .kind = BlockKind::Work, .start = 735, .end = 780}));
    EXPECT_EQ((*result)[3].id, "w2");
}

TEST_F(WorkThrough, AtTheFirstMinuteTheWholeBreakBecomesWork) {
    auto result = plan::replace_break_block_with_work(plan_, 720, "new");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 3U);
    EXPECT_EQ(
        (*result)[1],
        (Block{.id = "new", .name = "Work", .kind = BlockKind::Work, .start = 720, .end = 780}));
}

TEST_F(WorkThrough, TheLastMinuteIsInsideTheEndMinuteIsNot) {
    auto last = plan::replace_break_block_with_work(plan_, 779, "new");
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)[1].end, 779U);
    EXPECT_EQ((*last)[2].start, 779U);
    EXPECT_EQ((*last)[2].end, 780U);
    EXPECT_FALSE(plan::replace_break_block_with_work(plan_, 780, "new"));
    EXPECT_FALSE(plan::replace_break_block_with_work(plan_, 600, "new")) << "inside a work block";
}

TEST_F(WorkThrough, OnlyTheFirstBreakIsCutAndItsSettingsStay) {
    Block personal = block("p", BlockKind::Personal, 700, 760);
    personal.pomodoro = plan::Pomodoro{25, 5};
    personal.part = plan::BlockPart::Second;
    personal.placement = plan::Placement::Fixed;
    const plan::Blocks blocks{personal, block("meal", BlockKind::Meal, 700, 780),
                              block("p", BlockKind::Meal, 900, 960)};
    auto result = plan::replace_break_block_with_work(blocks, 730, "new");
    ASSERT_TRUE(result);
    // The other block with the found block's id goes with it.
    ASSERT_EQ(result->size(), 3U);
    EXPECT_EQ((*result)[0].id, "meal");
    EXPECT_EQ((*result)[1].id, "p");
    EXPECT_EQ((*result)[1].pomodoro, (plan::Pomodoro{25, 5}));
    EXPECT_EQ((*result)[1].part, plan::BlockPart::Second);
    EXPECT_EQ((*result)[1].placement, plan::Placement::Fixed);
    EXPECT_EQ((*result)[2].pomodoro, std::nullopt);
    EXPECT_EQ((*result)[2].part, std::nullopt);
    EXPECT_EQ((*result)[2].placement, plan::Placement::Flexible);
}

}  // namespace
