#pragma once
// The JSON form of a routine, as the routines listing answers it and
// save_routine takes it, and the limits a member's routines keep.
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "plan/day.h"
#include "plan/routine_file.h"

namespace plan {

// {"id","name","days","blocks"}.
[[nodiscard]] base::OrderedJson routine_json(const Routine& routine);

// An object with "id" (a UUID in any text form, kept in lower-case
// hyphenated form), "name", "days" (0–255) and "blocks" (other keys
// skipped), or an array of those four in that order.
[[nodiscard]] std::expected<Routine, PlanReadError> routine_from_value(const nlohmann::json& value);

// The routines a member keeps, and the blocks of each, stay within what one
// routine file holds (kMostRoutines, kMostBlocks), so that the agent's own
// file always imports back.
enum class RoutineLimit { TooManyRoutines, TooManyBlocks };

// The stored routines by id, each with the number of its blocks.
using StoredRoutineSizes = std::map<std::string, std::size_t, std::less<>>;

// The limit that saving `routine` would pass: a routine added to as many as
// a file holds, or a routine given more blocks than a file takes and than
// it had. A routine stored beyond a limit before (by an older version) can
// still be saved as long as it does not grow.
[[nodiscard]] std::optional<RoutineLimit> limit_passed_by_save(const Routine& routine,
                                                               const StoredRoutineSizes& stored);
// The limit that writing an import would pass: more routines in all than a
// file holds, where the import adds any. The reader has already kept each
// routine within the block limit.
[[nodiscard]] std::optional<RoutineLimit> limit_passed_by_import(
    const std::vector<RoutineWithExchange>& routines, const StoredRoutineSizes& stored);

}  // namespace plan
