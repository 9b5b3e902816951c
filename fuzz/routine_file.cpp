// A routine file picked by the member: whatever the reader takes is a set
// of routines the agent can hold (names trimmed and short, days of one
// routine each, blocks inside the day, in order and apart, ids unique), and
// what it takes leaves in a routine file of its own and comes back as the
// same routines, writing the very same file again. What it refuses has an
// answer the front end can show.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "check.h"
#include "plan/routine_import.h"

namespace {

// A stored routine the file may replace, by its UUID or by the file's own id.
std::vector<plan::RoutineWithExchange> stored_routines() {
    plan::RoutineWithExchange stored;
    stored.first.id = "7d3e9c10-5555-4abc-8def-000000000001";
    stored.first.name = "Week";
    stored.first.days = 0x1F;
    stored.second.id = "r1";
    return {stored};
}

void check_accepted(const plan::RoutineFileContent& content,
                    const std::vector<plan::RoutineWithExchange>& stored) {
    FUZZ_REQUIRE(content.prepared.size() == content.preview.size());
    FUZZ_REQUIRE(content.prepared.size() <= plan::kMostRoutines);
    std::uint8_t days_seen = 0;
    std::set<std::string> routine_ids;
    std::vector<plan::RoutineWithExchange> taken;
    for (std::size_t i = 0; i < content.prepared.size(); ++i) {
        const auto& [routine, notes, exchange, replaces] = content.prepared[i];
        FUZZ_REQUIRE(!routine.name.empty());
        FUZZ_REQUIRE(fuzz::is_utf8(routine.name));
        FUZZ_REQUIRE(routine_ids.insert(routine.id).second);
        FUZZ_REQUIRE((routine.days & 0x80) == 0 && (routine.days & days_seen) == 0);
        days_seen = static_cast<std::uint8_t>(days_seen | routine.days);
        FUZZ_REQUIRE(routine.blocks.size() <= plan::kMostBlocks);
        std::set<std::string> block_ids;
        std::uint32_t previous_end = 0;
        for (const auto& block : routine.blocks) {
            FUZZ_REQUIRE(block.start < block.end && block.end <= 1440);
            FUZZ_REQUIRE(block.start >= previous_end);
            FUZZ_REQUIRE(block_ids.insert(block.id).second);
            FUZZ_REQUIRE(!block.name.empty());
            previous_end = block.end;
        }
        const auto& preview = content.preview[i];
        FUZZ_REQUIRE(preview.name == routine.name && preview.days == routine.days &&
                     preview.blocks == routine.blocks && preview.notes == notes);
        bool known = false;
        for (const auto& [old, old_exchange] : stored) known = known || old.id == routine.id;
        FUZZ_REQUIRE(replaces == known && preview.replaces.has_value() == known);
        (void)base::json_text(plan::imported_routine_json(preview));
        taken.emplace_back(routine, exchange);
    }

    const std::string text = plan::write_routine_file(taken);
    const auto again = plan::read_routine_file(text, taken);
    if (!again) {
        std::fprintf(stderr, "written file refused: %s\n%s\n",
                     base::json_text(plan::import_error_json(again.error())).c_str(), text.c_str());
    }
    FUZZ_REQUIRE(again.has_value());
    FUZZ_REQUIRE(again->prepared.size() == taken.size());
    std::vector<plan::RoutineWithExchange> back;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const auto& routine = again->prepared[i].routine;
        FUZZ_REQUIRE(routine.id == taken[i].first.id);
        FUZZ_REQUIRE(routine.name == taken[i].first.name);
        FUZZ_REQUIRE(routine.days == taken[i].first.days);
        FUZZ_REQUIRE(routine.blocks == taken[i].first.blocks);
        back.emplace_back(routine, again->prepared[i].exchange);
    }
    FUZZ_REQUIRE(plan::write_routine_file(back) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return 0;
    const auto text = fuzz::text_of(data, size);
    static const std::vector<plan::RoutineWithExchange> kNone;
    static const std::vector<plan::RoutineWithExchange> kStored = stored_routines();
    for (const auto* stored : {&kNone, &kStored}) {
        const auto content = plan::read_routine_file(text, *stored);
        if (!content) {
            (void)base::json_text(plan::import_error_json(content.error()));
            continue;
        }
        check_accepted(*content, *stored);
    }
    return 0;
}
