#pragma once
// The one JSON value type for everything we write: its objects keep their
// members in the order they were added, because command answers, server
// bodies and files fix the order of their members.
#include <nlohmann/json.hpp>

namespace base {

using OrderedJson = nlohmann::ordered_json;

}  // namespace base
