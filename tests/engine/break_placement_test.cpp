// Fitting a meal or personal break into the day's plan.
#include "engine/break_placement.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json_text.h"

namespace {

using plan::Block;
using plan::BlockKind;
using plan::BlockPart;
using plan::Blocks;
using plan::Placement;

Block work(const char* name, std::uint32_t start, std::uint32_t end,
           Placement placement = Placement::Flexible) {
    return Block{.id = name, .name = name, .start = start, .end = end, .placement = placement};
}
Block meal(const char* name, std::uint32_t start, std::uint32_t end,
           Placement placement = Placement::Flexible) {
    return Block{.id = name,
                 .name = name,
                 .kind = BlockKind::Meal,
                 .start = start,
                 .end = end,
                 .placement = placement};
}
Block personal(const char* name, std::uint32_t start, std::uint32_t end) {
    return Block{.id = name, .name = name, .kind = BlockKind::Personal, .start = start, .end = end};
}

// What a placed block looks like, without its identifier: "W1 540-600 first",
// "Meal 600-630", "M 690-700 shortened".
std::string shape(const Block& b) {
    std::string out = b.name + " " + std::to_string(b.start) + "-" + std::to_string(b.end);
    if (b.part) out += b.part == BlockPart::First ? " first" : " second";
    if (b.shortened) out += " shortened";
    return out;
}
std::vector<std::string> shapes(const Blocks& blocks) {
    std::vector<std::string> out;
    for (const auto& b : blocks) out.push_back(shape(b));
    return out;
}

struct Case {
    const char* name;
    Blocks plan;
    std::uint32_t minute;
    BlockKind kind;
    std::uint32_t minutes;
    std::vector<std::string> expected;  // empty: no placement
    std::optional<std::string> resumes;
    bool trimmed_by_fixed;
    std::optional<std::string> ends_at_fixed;
};

TEST(BreakPlacement, PlansKindsAndMoments) {
    const Case cases[] = {
        {"worked example: later blocks move and an emptied meal is dropped",
         {work("W1", 540, 660), meal("M", 690, 750), work("W2", 660, 720),
          work("F", 800, 900, Placement::Fixed)},
         600,
         BlockKind::Meal,
         30,
         {"W1 540-600 first", "Meal 600-630", "W1 630-690 second", "W2 690-750", "F 800-900"},
         "W1 630-690 second",
         false,
         std::nullopt},
        {"at the first minute of the block no first part is kept",
         {work("W1", 540, 660)},
         540,
         BlockKind::Personal,
         30,
         {"Personal 540-570", "W1 570-690 second"},
         "W1 570-690 second",
         false,
         std::nullopt},
        {"at a block boundary the block that starts there is interrupted",
         {work("W1", 540, 600), work("W2", 600, 660)},
         600,
         BlockKind::Meal,
         30,
         {"W1 540-600", "Meal 600-630", "W2 630-690 second"},
         "W2 630-690 second",
         false,
         std::nullopt},
        {"a fixed block starting during the break cuts it and stops the moved work",
         {work("W1", 540, 660), work("F", 610, 700, Placement::Fixed)},
         600,
         BlockKind::Personal,
         30,
         {"W1 540-600 first", "Personal 600-610", "F 610-700"},
         std::nullopt,
         true,
         "F 610-700"},
        {"a fixed block starting exactly at the break's end does not cut it",
         {work("W1", 540, 660), work("F", 630, 700, Placement::Fixed)},
         600,
         BlockKind::Personal,
         30,
         {"W1 540-600 first", "Personal 600-630", "F 630-700"},
         std::nullopt,
         true,
         std::nullopt},
        {"of two fixed blocks the earlier start cuts the break; the moved work runs into it",
         {work("W1", 540, 700), work("F2", 620, 640, Placement::Fixed),
          work("F1", 610, 615, Placement::Fixed)},
         600,
         BlockKind::Meal,
         60,
         {"W1 540-600 first", "Meal 600-610", "F1 610-615", "F2 620-640"},
         std::nullopt,
         true,
         "F1 610-615"},
        {"a fixed meal block never cuts the break nor limits moved work",
         {work("W1", 540, 660), meal("L", 610, 700, Placement::Fixed)},
         600,
         BlockKind::Personal,
         30,
         {"W1 540-600 first", "Personal 600-630", "W1 630-690 second", "L 690-700 shortened"},
         "W1 630-690 second",
         false,
         std::nullopt},
        {"a flexible block that would start inside a fixed one is dropped",
         {work("W1", 540, 600), work("W3", 600, 620), work("F", 620, 700, Placement::Fixed)},
         570,
         BlockKind::Meal,
         30,
         {"W1 540-570 first", "Meal 570-600", "W1 600-620 second", "F 620-700"},
         "W1 600-620 second",
         true,
         std::nullopt},
        {"at the end of the day the rest of the work has no room",
         {work("W", 1380, 1440)},
         1400,
         BlockKind::Meal,
         40,
         {"W 1380-1400 first", "Meal 1400-1440"},
         std::nullopt,
         false,
         std::nullopt},
        {"moved work never ends after midnight",
         {work("W", 1300, 1400), work("Late", 1400, 1430)},
         1350,
         BlockKind::Meal,
         60,
         {"W 1300-1350 first", "Meal 1350-1410", "W 1410-1440 second"},
         "W 1410-1440 second",
         false,
         std::nullopt},
        {"blocks starting earlier stay as they are, even across the break",
         {personal("P", 550, 620), work("W1", 540, 660)},
         600,
         BlockKind::Meal,
         30,
         {"W1 540-600 first", "P 550-620", "Meal 600-630", "W1 630-690 second"},
         "W1 630-690 second",
         false,
         std::nullopt},
        {"of two work blocks holding the minute the first in the list is interrupted",
         {work("A", 540, 660), work("B", 580, 700)},
         600,
         BlockKind::Meal,
         30,
         {"A 540-600 first", "B 580-700", "Meal 600-630", "A 630-690 second"},
         "A 630-690 second",
         false,
         std::nullopt},
        {"a break running past midnight is not placed",
         {work("W", 1380, 1440)},
         1400,
         BlockKind::Meal,
         41,
         {},
         std::nullopt,
         false,
         std::nullopt},
        {"a work break is not placed",
         {work("W", 540, 660)},
         600,
         BlockKind::Work,
         30,
         {},
         std::nullopt,
         false,
         std::nullopt},
        {"a zero-minute break is not placed",
         {work("W", 540, 660)},
         600,
         BlockKind::Meal,
         0,
         {},
         std::nullopt,
         false,
         std::nullopt},
        {"no work block in progress",
         {work("W", 540, 600), meal("M", 600, 660)},
         610,
         BlockKind::Meal,
         30,
         {},
         std::nullopt,
         false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto placed = engine::place_break_block(c.plan, c.minute, c.kind, c.minutes);
        if (c.expected.empty()) {
            EXPECT_FALSE(placed) << c.name;
            continue;
        }
        ASSERT_TRUE(placed) << c.name;
        EXPECT_EQ(shapes(placed->blocks), c.expected) << c.name;
        EXPECT_EQ(placed->resumes ? std::optional(shape(*placed->resumes)) : std::nullopt,
                  c.resumes)
            << c.name;
        EXPECT_EQ(placed->trimmed_by_fixed, c.trimmed_by_fixed) << c.name;
        EXPECT_EQ(
            placed->ends_at_fixed ? std::optional(shape(*placed->ends_at_fixed)) : std::nullopt,
            c.ends_at_fixed)
            << c.name;
    }
}

TEST(BreakPlacement, IdentitiesAndCarriedFields) {
    Block interrupted = work("W1", 540, 660, Placement::Fixed);
    interrupted.id = "0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162";
    interrupted.pomodoro = plan::Pomodoro{25, 5};
    interrupted.shortened = true;
    const auto placed = engine::place_break_block({interrupted}, 600, BlockKind::Meal, 30);
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->blocks.size(), 3u);
    const Block& first = placed->blocks[0];
    const Block& brk = placed->blocks[1];
    const Block& second = placed->blocks[2];

    // The first part is the same block, cut at the break.
    EXPECT_EQ(first.id, interrupted.id);
    EXPECT_EQ(first.placement, Placement::Fixed);
    EXPECT_EQ(first.pomodoro, interrupted.pomodoro);
    EXPECT_TRUE(first.shortened);

    EXPECT_EQ(brk, placed->break_block);
    EXPECT_EQ(brk.name, "Meal");
    EXPECT_EQ(brk.kind, BlockKind::Meal);
    EXPECT_EQ(brk.placement, Placement::Flexible);
    EXPECT_FALSE(brk.pomodoro);
    EXPECT_FALSE(brk.part);
    EXPECT_FALSE(brk.shortened);

    // The rest is a new, flexible block carrying the Pomodoro settings.
    EXPECT_EQ(second.placement, Placement::Flexible);
    EXPECT_EQ(second.pomodoro, interrupted.pomodoro);
    EXPECT_TRUE(second.shortened);
    for (const auto& id : {brk.id, second.id}) {
        EXPECT_NE(id, interrupted.id);
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(id[14], '4') << "a version 4 UUID";
    }
    EXPECT_NE(brk.id, second.id);

    // A second placement of the same plan gives the same times, new identifiers.
    const auto again = engine::place_break_block({interrupted}, 600, BlockKind::Meal, 30);
    ASSERT_TRUE(again);
    EXPECT_EQ(shapes(again->blocks), shapes(placed->blocks));
    EXPECT_NE(again->break_block.id, brk.id);
}

TEST(BreakPlacement, PreviewObject) {
    const auto placed =
        engine::place_break_block({work("W1", 540, 660), work("F", 610, 700, Placement::Fixed)},
                                  600, BlockKind::Personal, 30);
    ASSERT_TRUE(placed);
    const std::string text = base::json_text(engine::break_preview(*placed));
    EXPECT_EQ(text.rfind(R"({"blocks":[{"id":"W1")", 0), 0u) << text;
    const auto preview = nlohmann::json::parse(text);
    EXPECT_EQ(preview["breakBlock"]["name"], "Personal");
    EXPECT_EQ(preview["breakBlock"]["end"], 610);
    EXPECT_TRUE(preview["resumes"].is_null());
    EXPECT_EQ(preview["trimmedByFixed"], true);
    EXPECT_EQ(preview["endsAtFixed"]["id"], "F");
    EXPECT_EQ(preview["blocks"].size(), 3u);
    const auto breaks_at = text.find("\"breakBlock\"");
    const auto resumes_at = text.find("\"resumes\"");
    const auto trimmed_at = text.find("\"trimmedByFixed\"");
    const auto ends_at = text.find("\"endsAtFixed\"");
    EXPECT_LT(breaks_at, resumes_at);
    EXPECT_LT(resumes_at, trimmed_at);
    EXPECT_LT(trimmed_at, ends_at);
}

}  // namespace
