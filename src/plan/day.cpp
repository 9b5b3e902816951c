#include "plan/day.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <charconv>

#include "base/try.h"
#include "plan/value_reader.h"

namespace plan {

namespace {

using reader::Json;

constexpr std::string_view kLocalDayStruct = "struct LocalDay";
constexpr std::string_view kLocalDayTuple = "struct LocalDay with 4 elements";

std::expected<LocalDay, std::string> read_fields(const std::array<const Json*, 4>& fields) {
    static constexpr std::array<std::string_view, 4> kNames{"day", "weekday", "offsetMinutes",
                                                            "minute"};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == nullptr) return std::unexpected(reader::missing_field(kNames[i]));
    }
    LocalDay local;
    local.day = TRY(reader::read_string(*fields[0]));
    local.weekday = TRY(reader::read_u8(*fields[1]));
    local.offset_minutes = TRY(reader::read_i32(*fields[2]));
    local.minute = TRY(reader::read_u32(*fields[3]));
    return local;
}

bool all_digits(std::string_view text) {
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    }
    return !text.empty();
}

int number_of(std::string_view digits) {
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

}  // namespace

std::expected<LocalDay, std::string> local_day_from_value(const nlohmann::json& value) {
    std::array<const Json*, 4> fields{};
    if (value.is_array()) {
        if (value.size() != 4) {
            return std::unexpected(reader::invalid_length(value.size(), kLocalDayTuple));
        }
        for (std::size_t i = 0; i < 4; ++i) fields[i] = &value[i];
        return read_fields(fields);
    }
    if (!value.is_object()) return std::unexpected(reader::invalid_type(value, kLocalDayStruct));
    static constexpr std::array<std::string_view, 4> kKeys{"day", "weekday", "offsetMinutes",
                                                           "minute"};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (const auto it = value.find(kKeys[i]); it != value.end()) fields[i] = &*it;
    }
    return read_fields(fields);
}

std::optional<std::chrono::year_month_day> parse_day(std::string_view text) {
    // Only the extended calendar form: the front end sends nothing else, and
    // the row key is always written in it.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto year = text.substr(0, 4);
    const auto month = text.substr(5, 2);
    const auto day = text.substr(8, 2);
    if (!all_digits(year) || !all_digits(month) || !all_digits(day)) return std::nullopt;
    const std::chrono::year_month_day date{
        std::chrono::year{number_of(year)},
        std::chrono::month{static_cast<unsigned>(number_of(month))},
        std::chrono::day{static_cast<unsigned>(number_of(day))}};
    if (!date.ok()) return std::nullopt;
    return date;
}

std::string day_text(std::chrono::year_month_day day) {
    const int year = static_cast<int>(day.year());
    const auto month = static_cast<unsigned>(day.month());
    const auto d = static_cast<unsigned>(day.day());
    if (year < 0) return fmt::format("-{:04}-{:02}-{:02}", -year, month, d);
    return fmt::format("{:04}-{:02}-{:02}", year, month, d);
}

std::optional<std::chrono::minutes> offset_from_minutes(std::int32_t minutes) {
    const std::int64_t seconds = static_cast<std::int64_t>(minutes) * 60;
    if (seconds <= -93'600 || seconds >= 93'600) return std::nullopt;
    return std::chrono::minutes{minutes};
}

}  // namespace plan
