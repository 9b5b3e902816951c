// Every routine the agent holds leaves in its own routine file and comes
// back as the same routine, with the file's extras kept: checked over many
// generated routine sets (a fixed seed, so a failure names its case).
#include <gtest/gtest.h>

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

    plan::RoutineWithExchange routine(std::size_t index, std::uint8_t days) {
        plan::RoutineWithExchange out;
        out.first = plan::Routine{base::new_uuid_v4(), name(), days, {}};
        std::uint32_t cursor = between(0, 600);
        const auto count = between(0, 8);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t start = cursor + between(0, 60);
            const std::uint32_t end = start + between(1, 240);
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

    std::vector<plan::RoutineWithExchange> routine_set() {
        const auto count = between(0, 4);
        std::vector<std::uint8_t> days(count, 0);
        // A day belongs to one routine of a file at most.
        for (std::uint8_t bit = 0; bit < 7 && count > 0; ++bit) {
            const auto owner = between(0, count);
            if (owner < count) days[owner] = static_cast<std::uint8_t>(days[owner] | (1u << bit));
        }
        std::vector<plan::RoutineWithExchange> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(routine(i, days[i]));
        if (!out.empty() && coin())
            out.front().second.file = {{"exportedBy", "elsewhere"}, {"count", 3}};
        return out;
    }

  private:
    std::mt19937 random_;
};

json without_day_start(json kept) {
    kept.erase("dayStart");
    return kept;
}

TEST(RoutineRoundTrip, GeneratedRoutinesComeBackUnchanged) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        Generator generate(seed);
        const auto routines = generate.routine_set();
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
}

}  // namespace
