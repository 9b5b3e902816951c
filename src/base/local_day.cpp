#include "base/local_day.h"

#include <ctime>

namespace base {

namespace {

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::year_month_day;

std::optional<seconds> utc_offset_at(std::chrono::sys_seconds moment) {
    const std::time_t t = moment.time_since_epoch().count();
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return std::nullopt;
    return seconds{local.tm_gmtoff};
}

}  // namespace

std::optional<year_month_day> local_date_of(DateTime moment) {
    const auto whole = std::chrono::floor<seconds>(moment);
    const auto offset = utc_offset_at(whole);
    if (!offset) return std::nullopt;
    return year_month_day{std::chrono::floor<days>(whole + *offset)};
}

std::optional<DateTime> local_midnight(year_month_day day) {
    if (!day.ok()) return std::nullopt;
    const std::chrono::sys_seconds wall{std::chrono::sys_days{day}};
    const auto first = utc_offset_at(wall);
    if (!first) return std::nullopt;
    const auto second = utc_offset_at(wall - *first);
    if (!second) return std::nullopt;
    return DateTime{wall - *second};
}

}  // namespace base
