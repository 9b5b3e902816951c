#pragma once
// Calendar days as the member's computer counts them, from the C library's
// view of the time zone (TZ, /etc/localtime).
#include <chrono>
#include <optional>
#include <string_view>

#include "base/time.h"

namespace base {

// The local calendar date at the moment; none when the C library cannot
// convert it.
[[nodiscard]] std::optional<std::chrono::year_month_day> local_date_of(DateTime moment);

// The UTC moment of the local midnight that starts `day`: the offset in
// force at that wall-clock time read as UTC, then the offset in force at the
// moment that first offset gives, so that a day with a daylight-saving
// change starts where the clocks say. None for an invalid day.
[[nodiscard]] std::optional<DateTime> local_midnight(std::chrono::year_month_day day);

// The calendar date of an extended ISO 8601 date "YYYY-MM-DD" (four-digit
// year, ASCII digits only); none for any other text or a date that does not
// exist (a 30 February, a month 13).
[[nodiscard]] std::optional<std::chrono::year_month_day> parse_iso_date(std::string_view text);

}  // namespace base
