#pragma once
// The compact text of an ordered JSON value, as every body, stored column and
// answer of ours is written.
#include <string>

#include "base/ordered_json.h"

namespace base {

// Compact (no white space), members in their insertion order. Invalid UTF-8
// cannot come from a parsed document; should it appear anyway it is replaced
// rather than failing.
[[nodiscard]] inline std::string json_text(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace base
