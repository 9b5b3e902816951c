#pragma once
// The compact text of a JSON value, as every body, stored column, answer and
// bridge message of ours is written, for both JSON kinds: the ordered one we
// write with and the plain one that parsed arguments and files arrive in.
#include <nlohmann/json.hpp>
#include <string>

#include "base/ordered_json.h"

namespace base {

// Compact (no white space), members in the value's own order: insertion
// order for an OrderedJson, sorted by key for a plain nlohmann::json.
// Invalid UTF-8 cannot come from a parsed document; should it appear anyway
// it is replaced rather than failing.
[[nodiscard]] inline std::string json_text(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}
[[nodiscard]] inline std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace base
