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

}  // namespace plan
