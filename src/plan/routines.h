#pragma once
// The JSON form of a routine, as the routines listing answers it and
// save_routine takes it.
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "plan/day.h"

namespace plan {

// {"id","name","days","blocks"}.
[[nodiscard]] base::OrderedJson routine_json(const Routine& routine);

// An object with "id" (a UUID in any text form, kept in lower-case
// hyphenated form), "name", "days" (0–255) and "blocks" (other keys
// skipped), or an array of those four in that order.
[[nodiscard]] std::expected<Routine, PlanReadError> routine_from_value(const nlohmann::json& value);

// Why a routine cannot be saved: a block that does not end after it
// starts, or ends past midnight, could not leave the agent in a routine
// file and come back as the same block. None for a routine that can.
[[nodiscard]] std::optional<std::string> routine_block_problem(const Routine& routine);

}  // namespace plan
