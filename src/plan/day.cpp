#include "plan/day.h"

#include <fmt/format.h>

#include <array>

#include "base/local_day.h"
#include "base/try.h"
#include "base/value_reader.h"

namespace plan {

namespace {

using base::reader::Json;

constexpr std::string_view kLocalDayStruct = "struct LocalDay";
constexpr std::string_view kLocalDayTuple = "struct LocalDay with 4 elements";

base::reader::Read<LocalDay> read_fields(const std::array<const Json*, 4>& fields) {
    static constexpr std::array<std::string_view, 4> kNames{"day", "weekday", "offsetMinutes",
                                                            "minute"};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == nullptr) return std::unexpected(base::reader::missing_field(kNames[i]));
    }
    LocalDay local;
    local.day = TRY(base::reader::read_string(*fields[0]));
    local.weekday = TRY(base::reader::read_u8(*fields[1]));
    local.offset_minutes = TRY(base::reader::read_i32(*fields[2]));
    local.minute = TRY(base::reader::read_u32(*fields[3]));
    return local;
}

base::reader::Read<LocalDay> read_local_day(const nlohmann::json& value) {
    std::array<const Json*, 4> fields{};
    if (value.is_array()) {
        if (value.size() != 4) {
            return std::unexpected(base::reader::invalid_length(value.size(), kLocalDayTuple));
        }
        for (std::size_t i = 0; i < 4; ++i) fields[i] = &value[i];
        return read_fields(fields);
    }
    if (!value.is_object())
        return std::unexpected(base::reader::invalid_type(value, kLocalDayStruct));
    static constexpr std::array<std::string_view, 4> kKeys{"day", "weekday", "offsetMinutes",
                                                           "minute"};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (const auto it = value.find(kKeys[i]); it != value.end()) fields[i] = &*it;
    }
    return read_fields(fields);
}

}  // namespace

std::expected<LocalDay, PlanReadError> local_day_from_value(const nlohmann::json& value) {
    return read_local_day(value);
}

std::optional<std::chrono::year_month_day> parse_day(std::string_view text) {
    return base::parse_iso_date(text);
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
