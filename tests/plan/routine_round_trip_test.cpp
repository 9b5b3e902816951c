// Every routine the agent holds leaves in its own routine file and comes
// back as the same routine, with the file's extras kept: checked over many
// generated routine sets (a fixed seed, so a failure names its case).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

#include "base/json_text.h"
#include "base/uuid.h"
#include "plan/routine_import.h"

namespace {

using nlohmann::json;
using plan::Block;
using plan::BlockKind;
using plan::Placement;

class Generator {
  public:
    explicit Generator(std::uint32_t seed) : random_(seed) {}

    std::uint32_t between(std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(random_);
    }
    bool coin() { return between(0, 1) == 1; }

    // Names as the editor and the import leave them: not empty, no white
    // space at either end, at most 80 characters, any of them needing escapes.
    std::string name() {
        static const std::vector<std::string> pieces{
            "a", "Z", "7", "\"", "\\", "/", "\xc3\xa9", "\xe6\x97\xa5", "{", "\x01"};
        std::string out = "N";
        const auto length = between(0, 78);
        for (std::uint32_t i = 0; i < length; ++i) {
            out += coin() ? pieces[between(0, pieces.size() - 1)]
                          : std::string(between(0, 1) ? " " : "\t");
        }
        return out + "e";
    }

    Block block(std::uint32_t start, std::uint32_t end) {
        Block b{.id = base::new_uuid_v4(), .name = name(), .start = start, .end = end};
        b.kind = static_cast<BlockKind>(between(0, 2));
        b.placement = coin() ? Placement::Fixed : Placement::Flexible;
        if (b.kind == BlockKind::Work && coin())
            b.pomodoro = plan::Pomodoro{between(5, 120), between(1, 60)};
        if (between(0, 2) == 0) b.part = coin() ? plan::BlockPart::First : plan::BlockPart::Second;
        b.shortened = coin();
        return b;
    }

    // What a file it came from may have held about the block.
    plan::BlockOrigin origin(const Block& b) {
        json original = json::object();
        original["name"] = b.name;
        original["category"] =
            b.kind == BlockKind::Personal ? "rest" : std::string(plan::block_kind_name(b.kind));
        original["placement"] =
            b.placement == Placement::Fixed ? (coin() ? "soft" : "fixed") : "flexible";
        original["colour"] = json::array({between(0, 255), "teal", nullptr});
        if (b.pomodoro) {
            original["pomodoro"] = {{"focusMinutes", b.pomodoro->work_minutes},
                                    {"breakMinutes", b.pomodoro->break_minutes},
                                    {"longBreakMinutes", between(0, 30)},
                                    {"longBreakEvery", between(0, 4)}};
        }
        return plan::BlockOrigin{std::move(original), b};
    }

    // Now and then as many blocks as a routine file takes, short enough
    // that they all fit in the day.
    plan::RoutineWithExchange routine(std::size_t index, std::uint8_t days,
                                      std::size_t most_blocks) {
        plan::RoutineWithExchange out;
        out.first = plan::Routine{base::new_uuid_v4(), name(), days, {}};
        const bool full = between(0, 9) == 0;
        const auto count = full ? most_blocks : between(0, 8);
        std::uint32_t cursor = full ? between(0, 30) : between(0, 600);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t start = cursor + (full ? between(0, 3) : between(0, 60));
            const std::uint32_t end = start + (full ? between(1, 10) : between(1, 240));
            if (end > 1440) break;
            out.first.blocks.push_back(block(start, end));
            if (coin())
                out.second.blocks[out.first.blocks.back().id] = origin(out.first.blocks.back());
            cursor = end;
        }
        if (coin()) out.second.id = "routine-" + std::to_string(index);
        if (coin()) out.second.routine = {{"theme", {{"z", 1.5}, {"a", "x"}}}, {"order", index}};
        return out;
    }

    // Now and then as many routines as a routine file holds. Some carry the
    // id of the routine before them in capitals, as another program's file
    // naming one of ours so comes in: an id of its own beside the UUID.
    std::vector<plan::RoutineWithExchange> routine_set(
        std::size_t most_routines = plan::kMostRoutines,
        std::size_t most_blocks = plan::kMostBlocks) {
        const auto count = between(0, 9) == 0 ? most_routines : between(0, 4);
        std::vector<std::uint8_t> days(count, 0);
        // A day belongs to one routine of a file at most.
        for (std::uint8_t bit = 0; bit < 7 && count > 0; ++bit) {
            const auto owner = between(0, static_cast<std::uint32_t>(count));
            if (owner < count) days[owner] = static_cast<std::uint8_t>(days[owner] | (1u << bit));
        }
        std::vector<plan::RoutineWithExchange> out;
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(routine(i, days[i], most_blocks));
            if (i > 0 && between(0, 3) == 0) out.back().second.id = capitals(out[i - 1].first.id);
        }
        if (!out.empty() && coin())
            out.front().second.file = {{"exportedBy", "elsewhere"}, {"count", 3}};
        return out;
    }

    static std::string capitals(std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

  private:
    std::mt19937 random_;
};

json without_day_start(json kept) {
    kept.erase("dayStart");
    return kept;
}

bool reaches_a_limit(const std::vector<plan::RoutineWithExchange>& routines) {
    return routines.size() == plan::kMostRoutines ||
           std::any_of(routines.begin(), routines.end(), [](const auto& routine) {
               return routine.first.blocks.size() == plan::kMostBlocks;
           });
}

bool has_capitals_id(const std::vector<plan::RoutineWithExchange>& routines) {
    return std::any_of(routines.begin(), routines.end(), [](const auto& routine) {
        return routine.second.id && plan::block_id_from_text(*routine.second.id);
    });
}

TEST(RoutineRoundTrip, GeneratedRoutinesComeBackUnchanged) {
    std::size_t at_limits = 0;
    std::size_t with_capitals = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        Generator generate(seed);
        const auto routines = generate.routine_set();
        at_limits += reaches_a_limit(routines) ? 1 : 0;
        with_capitals += has_capitals_id(routines) ? 1 : 0;
        const std::string text = plan::write_routine_file(routines);
        auto read = plan::read_routine_file(text, routines);
        ASSERT_TRUE(read) << "seed " << seed << ": "
                          << base::json_text(plan::import_error_json(read.error())) << "\n"
                          << text;
        ASSERT_EQ(read->prepared.size(), routines.size()) << "seed " << seed;
        std::vector<plan::RoutineWithExchange> again;
        for (std::size_t i = 0; i < routines.size(); ++i) {
            const auto& [routine, exchange] = routines[i];
            const auto& prepared = read->prepared[i];
            EXPECT_EQ(prepared.routine.id, routine.id) << "seed " << seed;
            EXPECT_EQ(prepared.routine.name, routine.name) << "seed " << seed;
            EXPECT_EQ(prepared.routine.days, routine.days) << "seed " << seed;
            EXPECT_EQ(prepared.routine.blocks, routine.blocks) << "seed " << seed << "\n" << text;
            EXPECT_EQ(prepared.exchange.id, exchange.id) << "seed " << seed;
            EXPECT_EQ(without_day_start(prepared.exchange.routine), exchange.routine)
                << "seed " << seed;
            EXPECT_EQ(prepared.exchange.file, i == 0 ? exchange.file : json::object())
                << "seed " << seed;
            again.emplace_back(prepared.routine, prepared.exchange);
        }
        // And what came back writes the very same file.
        EXPECT_EQ(plan::write_routine_file(again), text) << "seed " << seed;
    }
    // The generator does reach the cases it is there for.
    EXPECT_GE(at_limits, 20U);
    EXPECT_GE(with_capitals, 20U);
}

// One routine or one block more than a file holds, and the reader names the
// limit: such a set is what a store kept before the limits were kept on save.
TEST(RoutineRoundTrip, OnePastALimitTheFileSaysWhich) {
    std::size_t routines_past = 0;
    std::size_t blocks_past = 0;
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        Generator generate(seed);
        const auto routines = generate.routine_set(plan::kMostRoutines + 1, plan::kMostBlocks + 1);
        const auto long_routine = std::find_if(routines.begin(), routines.end(), [](const auto& r) {
            return r.first.blocks.size() > plan::kMostBlocks;
        });
        std::optional<plan::ImportIssue> expected;
        if (routines.size() > plan::kMostRoutines) {
            expected = plan::ImportIssue{plan::IssueCode::TooManyRoutines, {}, 0, 50};
            ++routines_past;
        } else if (long_routine != routines.end()) {
            expected = plan::ImportIssue{plan::IssueCode::TooManyBlocks, {}, 0, 100};
            ++blocks_past;
        }
        auto read = plan::read_routine_file(plan::write_routine_file(routines), routines);
        if (!expected) {
            EXPECT_TRUE(read) << "seed " << seed;
            continue;
        }
        ASSERT_FALSE(read) << "seed " << seed;
        ASSERT_EQ(read.error().kind, plan::ImportErrorKind::Invalid) << "seed " << seed;
        ASSERT_FALSE(read.error().problems.empty()) << "seed " << seed;
        EXPECT_EQ(read.error().problems.front().issue, *expected) << "seed " << seed;
        if (expected->code == plan::IssueCode::TooManyBlocks) {
            EXPECT_EQ(read.error().problems.front().routine, long_routine->first.name);
        }
    }
    EXPECT_GE(routines_past, 5U);
    EXPECT_GE(blocks_past, 5U);
}

}  // namespace
