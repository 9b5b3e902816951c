#pragma once
// Readable instants for the schedule tests: built from a UTC calendar day and
// a time of day, and compared as RFC 3339 text so that a failure names both
// moments instead of dumping their bytes.
#include <chrono>
#include <optional>
#include <string>

#include "base/time.h"

namespace schedule_test {

inline base::DateTime utc(std::chrono::year_month_day day, base::Duration time_of_day) {
    return std::chrono::sys_days{day} + time_of_day;
}

inline std::string iso(base::DateTime t) {
    return base::format_rfc3339(t).value_or("(not representable)");
}

inline std::string iso(std::optional<base::DateTime> t) {
    return t ? iso(*t) : std::string{"(none)"};
}

}  // namespace schedule_test
