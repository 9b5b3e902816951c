#pragma once
// UUIDs as servers may write them.
#include <optional>
#include <string>
#include <string_view>

namespace base {

// A UUID in any of its standard text forms (32 hex digits, hyphenated,
// braced, "urn:uuid:" prefixed; letters in either case) as lower-case
// hyphenated text; none for anything else.
[[nodiscard]] std::optional<std::string> read_any_uuid_form(std::string_view text);

}  // namespace base
