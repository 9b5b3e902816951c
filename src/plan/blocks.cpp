#include "plan/blocks.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "base/json_text.h"
#include "base/strict_json.h"
#include "base/try.h"
#include "base/uuid_forms.h"
#include "base/value_reader.h"

namespace plan {

namespace {

using base::reader::Json;
using base::reader::Read;

// The names a reader accepts, in the order of their enumerations.
constexpr std::array<std::string_view, 3> kKindNames{"work", "meal", "personal"};
constexpr std::array<std::string_view, 2> kPlacementNames{"flexible", "fixed"};
constexpr std::array<std::string_view, 2> kPartNames{"first", "second"};

constexpr std::string_view kBlockStruct = "struct Block";
constexpr std::string_view kBlockTuple = "struct Block with 9 elements";
constexpr std::string_view kPomodoroStruct = "struct Pomodoro";
constexpr std::string_view kPomodoroTuple = "struct Pomodoro with 2 elements";

template <class E, std::size_t N>
Read<E> read_enum(const Json& value, const std::array<std::string_view, N>& names) {
    return static_cast<E>(TRY(base::reader::read_name(value, names)));
}

Read<std::string> read_id(const Json& value) {
    auto text = base::reader::read_string(value);
    if (!text) return text;
    auto id = block_id_from_text(*text);
    if (!id) return std::unexpected(base::reader::invalid_value(value, "a UUID"));
    return std::move(*id);
}

Read<std::optional<Pomodoro>> read_pomodoro(const Json& value) {
    if (value.is_null()) return std::optional<Pomodoro>{};
    Pomodoro out;
    if (value.is_array()) {
        if (value.size() != 2)
            return std::unexpected(base::reader::invalid_length(value.size(), kPomodoroTuple));
        out.work_minutes = TRY(base::reader::read_u32(value[0]));
        out.break_minutes = TRY(base::reader::read_u32(value[1]));
        return out;
    }
    if (!value.is_object())
        return std::unexpected(base::reader::invalid_type(value, kPomodoroStruct));
    for (const auto& [key, field] :
         {std::pair<std::string_view, std::uint32_t*>{"work_minutes", &out.work_minutes},
          {"break_minutes", &out.break_minutes}}) {
        const auto it = value.find(key);
        if (it == value.end()) return std::unexpected(base::reader::missing_field(key));
        *field = TRY(base::reader::read_u32(*it));
    }
    return out;
}

Read<std::optional<BlockPart>> read_part(const Json& value) {
    if (value.is_null()) return std::optional<BlockPart>{};
    return std::optional<BlockPart>{TRY(read_enum<BlockPart>(value, kPartNames))};
}

// Reads the nine fields from their values, each given or absent (only
// pomodoro and part may be absent).
Read<Block> read_fields(const std::array<const Json*, 9>& fields) {
    static constexpr std::array<std::string_view, 9> kNames{
        "id", "name", "kind", "start", "end", "placement", "pomodoro", "part", "shortened"};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == nullptr && i != 6 && i != 7)
            return std::unexpected(base::reader::missing_field(kNames[i]));
    }
    Block block;
    block.id = TRY(read_id(*fields[0]));
    block.name = TRY(base::reader::read_string(*fields[1]));
    block.kind = TRY(read_enum<BlockKind>(*fields[2], kKindNames));
    block.start = TRY(base::reader::read_u32(*fields[3]));
    block.end = TRY(base::reader::read_u32(*fields[4]));
    block.placement = TRY(read_enum<Placement>(*fields[5], kPlacementNames));
    if (fields[6] != nullptr) {
        block.pomodoro = TRY(read_pomodoro(*fields[6]));
    }
    if (fields[7] != nullptr) {
        block.part = TRY(read_part(*fields[7]));
    }
    block.shortened = TRY(base::reader::read_bool(*fields[8]));
    return block;
}

Read<Block> read_block(const Json& value) {
    std::array<const Json*, 9> fields{};
    if (value.is_array()) {
        if (value.size() != 9)
            return std::unexpected(base::reader::invalid_length(value.size(), kBlockTuple));
        for (std::size_t i = 0; i < 9; ++i) fields[i] = &value[i];
        return read_fields(fields);
    }
    if (!value.is_object()) return std::unexpected(base::reader::invalid_type(value, kBlockStruct));
    static constexpr std::array<std::string_view, 9> kKeys{
        "id", "name", "kind", "start", "end", "placement", "pomodoro", "part", "shortened"};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (const auto it = value.find(kKeys[i]); it != value.end()) fields[i] = &*it;
    }
    return read_fields(fields);
}

Read<Blocks> read_blocks(const Json& value) {
    if (!value.is_array()) return std::unexpected(base::reader::invalid_type(value, "a sequence"));
    Blocks blocks;
    blocks.reserve(value.size());
    for (const auto& element : value) {
        blocks.push_back(TRY(read_block(element)));
    }
    return blocks;
}

}  // namespace

std::string_view block_kind_name(BlockKind kind) {
    switch (kind) {
        case BlockKind::Work:
            return "work";
        case BlockKind::Meal:
            return "meal";
        case BlockKind::Personal:
            return "personal";
    }
    return "work";
}

std::string_view placement_name(Placement placement) {
    switch (placement) {
        case Placement::Flexible:
            return "flexible";
        case Placement::Fixed:
            return "fixed";
    }
    return "flexible";
}

std::string_view block_part_name(BlockPart part) {
    switch (part) {
        case BlockPart::First:
            return "first";
        case BlockPart::Second:
            return "second";
    }
    return "first";
}

std::optional<std::string> block_id_from_text(std::string_view text) {
    return base::read_any_uuid_form(text);
}

base::OrderedJson block_json(const Block& block) {
    base::OrderedJson object = base::OrderedJson::object();
    object["id"] = block.id;
    object["name"] = block.name;
    object["kind"] = std::string(block_kind_name(block.kind));
    object["start"] = block.start;
    object["end"] = block.end;
    json_field_placement(object, block.placement);
    json_field_pomodoro(object, block.pomodoro);
    json_field_part(object, block.part);
    object["shortened"] = block.shortened;
    return object;
}

base::OrderedJson blocks_json(const Blocks& blocks) {
    base::OrderedJson array = base::OrderedJson::array();
    for (const Block& block : blocks) array.push_back(block_json(block));
    return array;
}

std::string blocks_to_json(const Blocks& blocks) { return base::json_text(blocks_json(blocks)); }

void json_field_blocks(base::OrderedJson& object, const Blocks& blocks) {
    object["blocks"] = blocks_json(blocks);
}

void json_field_placement(base::OrderedJson& object, Placement placement) {
    object["placement"] = std::string(placement_name(placement));
}

void json_field_pomodoro(base::OrderedJson& object, const std::optional<Pomodoro>& pomodoro) {
    if (!pomodoro) {
        object["pomodoro"] = nullptr;
        return;
    }
    base::OrderedJson setting = base::OrderedJson::object();
    setting["work_minutes"] = pomodoro->work_minutes;
    setting["break_minutes"] = pomodoro->break_minutes;
    object["pomodoro"] = std::move(setting);
}

void json_field_part(base::OrderedJson& object, const std::optional<BlockPart>& part) {
    if (!part) {
        object["part"] = nullptr;
        return;
    }
    object["part"] = std::string(block_part_name(*part));
}

std::optional<Blocks> blocks_from_json(std::string_view text) {
    // The strict reader refuses a repeated key, trailing text and numbers
    // written with a fraction, all of which mean the row was not written by us.
    auto document = base::parse_strict(text);
    if (!document) return std::nullopt;
    auto blocks = read_blocks(*document);
    if (!blocks) return std::nullopt;
    return std::move(*blocks);
}

std::expected<Blocks, PlanReadError> blocks_from_value(const nlohmann::json& value) {
    return read_blocks(value);
}

std::expected<BlockKind, PlanReadError> block_kind_from_value(const nlohmann::json& value) {
    return read_enum<BlockKind>(value, kKindNames);
}

void sort_blocks_by_start(Blocks& blocks) {
    if (blocks.size() < 2) return;
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& a, const Block& b) { return a.start < b.start; });
}

}  // namespace plan
