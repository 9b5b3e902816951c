#pragma once
// Moments in time as the agent stores and compares them.
//
// A DateTime is a UTC instant with microsecond resolution. Microseconds (and
// not nanoseconds) because a 64-bit count of microseconds spans the years
// -9999 to 9999 that stored millisecond values may name, while nanoseconds
// would overflow after 2262.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace base {

using DateTime = std::chrono::sys_time<std::chrono::microseconds>;
using Duration = std::chrono::microseconds;

// Whole Unix milliseconds of a moment, rounded toward zero.
[[nodiscard]] std::int64_t to_millis(DateTime t);

// The UTC moment of a stored millisecond value; none when its seconds lie
// outside the years -9999 to 9999.
[[nodiscard]] std::optional<DateTime> datetime_from_millis(std::int64_t ms);

// The moment without its sub-millisecond part (through whole milliseconds and
// back); the moment unchanged when that value cannot be represented.
[[nodiscard]] DateTime truncate_to_millis(DateTime t);

// The signed duration a - b.
[[nodiscard]] Duration datetime_difference(DateTime a, DateTime b);

// b when b is strictly earlier than a, otherwise a.
[[nodiscard]] DateTime earlier_instant(DateTime a, DateTime b);

// RFC 3339 in UTC: "2026-12-19T04:13:13Z", with a fraction only when the
// sub-second part is not zero, its trailing zeros removed. None for a year
// outside 0 to 9999.
[[nodiscard]] std::optional<std::string> format_rfc3339(DateTime t);

}  // namespace base
