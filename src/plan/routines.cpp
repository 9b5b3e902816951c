#include "plan/routines.h"

#include <array>
#include <set>
#include <string_view>

#include "base/try.h"
#include "base/value_reader.h"

namespace plan {

namespace {

using base::reader::Json;
using base::reader::Read;

Read<Routine> read_fields(const std::array<const Json*, 4>& fields) {
    static constexpr std::array<std::string_view, 4> kNames{"id", "name", "days", "blocks"};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == nullptr) return std::unexpected(base::reader::missing_field(kNames[i]));
    }
    Routine routine;
    const std::string id = TRY(base::reader::read_string(*fields[0]));
    auto canonical = block_id_from_text(id);
    if (!canonical) return std::unexpected(base::reader::invalid_value(*fields[0], "a UUID"));
    routine.id = std::move(*canonical);
    routine.name = TRY(base::reader::read_string(*fields[1]));
    routine.days = TRY(base::reader::read_u8(*fields[2]));
    routine.blocks = TRY(blocks_from_value(*fields[3]));
    return routine;
}

Read<Routine> read_routine(const nlohmann::json& value) {
    std::array<const Json*, 4> fields{};
    if (value.is_array()) {
        if (value.size() != 4)
            return std::unexpected(
                base::reader::invalid_length(value.size(), "struct Routine with 4 elements"));
        for (std::size_t i = 0; i < 4; ++i) fields[i] = &value[i];
        return read_fields(fields);
    }
    if (!value.is_object())
        return std::unexpected(base::reader::invalid_type(value, "struct Routine"));
    static constexpr std::array<std::string_view, 4> kKeys{"id", "name", "days", "blocks"};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (const auto it = value.find(kKeys[i]); it != value.end()) fields[i] = &*it;
    }
    return read_fields(fields);
}

}  // namespace

base::OrderedJson routine_json(const Routine& routine) {
    base::OrderedJson object = base::OrderedJson::object();
    object["id"] = routine.id;
    object["name"] = routine.name;
    object["days"] = routine.days;
    json_field_blocks(object, routine.blocks);
    return object;
}

std::expected<Routine, PlanReadError> routine_from_value(const nlohmann::json& value) {
    return read_routine(value);
}

std::optional<RoutineLimit> limit_passed_by_save(const Routine& routine,
                                                 const StoredRoutineSizes& stored) {
    const auto known = stored.find(routine.id);
    if (known == stored.end() && stored.size() >= kMostRoutines)
        return RoutineLimit::TooManyRoutines;
    const std::size_t had = known == stored.end() ? 0 : known->second;
    if (routine.blocks.size() > kMostBlocks && routine.blocks.size() > had)
        return RoutineLimit::TooManyBlocks;
    return std::nullopt;
}

std::optional<RoutineLimit> limit_passed_by_import(const std::vector<RoutineWithExchange>& routines,
                                                   const StoredRoutineSizes& stored) {
    std::set<std::string_view> added;
    for (const auto& pair : routines) {
        if (!stored.contains(pair.first.id)) added.insert(pair.first.id);
    }
    if (!added.empty() && stored.size() + added.size() > kMostRoutines)
        return RoutineLimit::TooManyRoutines;
    return std::nullopt;
}

}  // namespace plan
