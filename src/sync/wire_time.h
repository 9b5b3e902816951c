#pragma once
// Times in the wire forms: RFC 3339 texts written and read.
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"

namespace synchro {

// A stored time in UTC RFC 3339: seconds always, a fraction only when the
// milliseconds are not zero, trailing zeros dropped, then "Z".
[[nodiscard]] std::optional<std::string> wire_time(base::DateTime t);

// An RFC 3339 date-time ("2026-12-14T09:00:00.25+01:00", "Z" or an offset,
// "T" or "t"), as the instant it names, truncated to microseconds; none for
// any other text or a date that does not exist.
[[nodiscard]] std::optional<base::DateTime> parse_rfc3339(std::string_view text);

}  // namespace synchro
