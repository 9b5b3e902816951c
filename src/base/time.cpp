#include "base/time.h"

#include <fmt/format.h>

namespace base {

namespace {
constexpr std::int64_t kMinSeconds = -377'705'116'800;  // -9999-01-01T00:00:00Z
constexpr std::int64_t kMaxSeconds = 253'402'300'799;   // 9999-12-31T23:59:59Z

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
}  // namespace

std::int64_t to_millis(DateTime t) { return t.time_since_epoch().count() / 1000; }

std::optional<DateTime> datetime_from_millis(std::int64_t ms) {
    const std::int64_t seconds = floor_div(ms, 1000);
    if (seconds < kMinSeconds || seconds > kMaxSeconds) return std::nullopt;
    return DateTime{std::chrono::milliseconds{ms}};
}

DateTime truncate_to_millis(DateTime t) { return datetime_from_millis(to_millis(t)).value_or(t); }

Duration datetime_difference(DateTime a, DateTime b) { return a - b; }

DateTime earlier_instant(DateTime a, DateTime b) { return b < a ? b : a; }

std::optional<std::string> format_rfc3339(DateTime t) {
    using namespace std::chrono;
    // Checked before the calendar conversion: std::chrono::year wraps outside
    // -32767..32767, so a far-out year would print as an ordinary one.
    if (t < sys_days{year{0} / January / 1} || t >= sys_days{year{10000} / January / 1}) {
        return std::nullopt;
    }
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const int y = static_cast<int>(ymd.year());
    if (y < 0 || y > 9999) return std::nullopt;
    const hh_mm_ss<microseconds> hms{t - day};
    std::string text =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", y, static_cast<unsigned>(ymd.month()),
                    static_cast<unsigned>(ymd.day()), hms.hours().count(), hms.minutes().count(),
                    hms.seconds().count());
    if (const auto micros = hms.subseconds().count(); micros != 0) {
        std::string fraction = fmt::format("{:06}", micros);
        while (fraction.back() == '0') fraction.pop_back();
        text += '.';
        text += fraction;
    }
    text += 'Z';
    return text;
}

}  // namespace base
