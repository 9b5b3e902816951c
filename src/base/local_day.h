#pragma once
// Calendar days as the member's computer counts them, from the C library's
// view of the time zone (TZ, /etc/localtime).
#include <chrono>
#include <optional>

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

}  // namespace base
