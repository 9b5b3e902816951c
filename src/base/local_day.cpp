#include "base/local_day.h"

#include <charconv>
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

// Text of the form 0-9 only; std::isdigit would follow the C locale.
bool all_digits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return !text.empty();
}

int number_of(std::string_view digits) {
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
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

std::optional<year_month_day> parse_iso_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto year = text.substr(0, 4);
    const auto month = text.substr(5, 2);
    const auto day = text.substr(8, 2);
    if (!all_digits(year) || !all_digits(month) || !all_digits(day)) return std::nullopt;
    const year_month_day date{std::chrono::year{number_of(year)},
                              std::chrono::month{static_cast<unsigned>(number_of(month))},
                              std::chrono::day{static_cast<unsigned>(number_of(day))}};
    if (!date.ok()) return std::nullopt;
    return date;
}

}  // namespace base
