#pragma once
// Plan blocks: the stretches of a local day that day plans and routines are
// made of, and every form in which they leave memory.
//
// The block type enforces no range and no order: lists are stored and
// answered exactly as they come. The checks that exist belong to whoever
// produces blocks (the Today window's editor, the routine-file import, the
// break placement).
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ordered_json.h"
#include "base/value_reader.h"

namespace plan {

enum class BlockKind { Work, Meal, Personal };
enum class Placement { Flexible, Fixed };
enum class BlockPart { First, Second };

struct Pomodoro {
    std::uint32_t work_minutes = 0;
    std::uint32_t break_minutes = 0;
    bool operator==(const Pomodoro&) const = default;
};

// Fields in their declared order, which is also the order of the JSON members.
struct Block {
    std::string id{};  // lower-case hyphenated UUID
    std::string name{};
    BlockKind kind = BlockKind::Work;
    std::uint32_t start = 0;  // minutes after local midnight of the plan's day
    std::uint32_t end = 0;
    Placement placement = Placement::Flexible;
    std::optional<Pomodoro> pomodoro{};
    std::optional<BlockPart> part{};
    bool shortened = false;
    bool operator==(const Block&) const = default;
};

using Blocks = std::vector<Block>;

// "work", "meal", "personal"; "flexible", "fixed"; "first", "second".
[[nodiscard]] std::string_view block_kind_name(BlockKind kind);
[[nodiscard]] std::string_view placement_name(Placement placement);
[[nodiscard]] std::string_view block_part_name(BlockPart part);

// One block as a JSON object with all nine members in their fixed order.
[[nodiscard]] base::OrderedJson block_json(const Block& block);
// A list as a JSON array; writing never sorts.
[[nodiscard]] base::OrderedJson blocks_json(const Blocks& blocks);
// The stored text of a list: compact, "[]" when empty.
[[nodiscard]] std::string blocks_to_json(const Blocks& blocks);

// Members added to an object being written: "blocks" (an array of
// block_json objects), "placement", "pomodoro" (null or the two minutes),
// "part" (null or the part's name).
void json_field_blocks(base::OrderedJson& object, const Blocks& blocks);
void json_field_placement(base::OrderedJson& object, Placement placement);
void json_field_pomodoro(base::OrderedJson& object, const std::optional<Pomodoro>& pomodoro);
void json_field_part(base::OrderedJson& object, const std::optional<BlockPart>& part);

// A stored list: one JSON array of blocks, white space around it allowed, a
// repeated key refused. None on any failure; the store reports that as a
// damaged row, so the reason is not kept.
[[nodiscard]] std::optional<Blocks> blocks_from_json(std::string_view text);

// Why a plan value given as a command argument was refused: the JSON
// reader's error, whose text the command passes on inside its argument
// error.
using PlanReadError = base::reader::ValueError;

// A list or a kind given as a command argument.
[[nodiscard]] std::expected<Blocks, PlanReadError> blocks_from_value(const nlohmann::json& value);
[[nodiscard]] std::expected<BlockKind, PlanReadError> block_kind_from_value(
    const nlohmann::json& value);

// Ascending by start, stable: blocks with the same start keep their order.
void sort_blocks_by_start(Blocks& blocks);

// A block identifier in any of the usual UUID text forms (hyphenated, 32
// plain digits, braced, urn:uuid:), either case, in lower-case hyphenated form.
[[nodiscard]] std::optional<std::string> block_id_from_text(std::string_view text);

}  // namespace plan
