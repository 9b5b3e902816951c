#pragma once
// The local day that plan and break commands work on, and the plan of a day.
#include <chrono>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "plan/blocks.h"

namespace plan {

// The "local" argument: which calendar day of the member's local time, as
// the front end sees it at the moment of the call.
struct LocalDay {
    std::string day{};                // "2026-12-14"
    std::uint8_t weekday = 0;         // 0 Monday … 6 Sunday; not checked here
    std::int32_t offset_minutes = 0;  // east of Greenwich positive; not checked here
    std::uint32_t minute = 0;         // the current minute of the local day
    bool operator==(const LocalDay&) const = default;
};

// An object with the members "day", "weekday", "offsetMinutes" and "minute"
// (any order, other members skipped), or an array of the four in that order.
// Fails with the JSON reader's message; the command adds the argument name.
[[nodiscard]] std::expected<LocalDay, PlanReadError> local_day_from_value(
    const nlohmann::json& value);

// The calendar date of an extended ISO 8601 date "YYYY-MM-DD"; none for any
// other text or a date that does not exist (a 30 February, a month 13).
[[nodiscard]] std::optional<std::chrono::year_month_day> parse_day(std::string_view text);
// The row-key form of a date: the year with at least four digits (a minus
// sign only before the year 0), month and day with two.
[[nodiscard]] std::string day_text(std::chrono::year_month_day day);

// The UTC offset of a number of minutes; none unless strictly within 26
// hours either way (-1,559 to 1,559 minutes).
[[nodiscard]] std::optional<std::chrono::minutes> offset_from_minutes(std::int32_t minutes);

// The plan of one day as the Today window and the break commands see it.
struct DayPlan {
    Blocks blocks{};
    std::optional<std::string> routine_id{};  // lower-case hyphenated UUID
    bool edited = false;
    bool operator==(const DayPlan&) const = default;
};

// One stored day plan as the upload and the tick loop read it: its date,
// the offset it was planned at, its blocks and its revision.
struct StoredDayPlan {
    std::chrono::year_month_day day{};
    std::chrono::minutes offset{0};
    Blocks blocks{};
    std::int64_t revision = 0;
};

// How a write of a day plan sets its routine and edited flag: FromRoutine
// names the routine and clears edited, Edited clears the routine and sets
// edited, Keep leaves an existing row's two values as they are (a new row
// gets neither).
struct PlanOrigin {
    enum class Kind { FromRoutine, Edited, Keep };
    Kind kind = Kind::Keep;
    std::string routine_id;  // FromRoutine only

    static PlanOrigin from_routine(std::string id) { return {Kind::FromRoutine, std::move(id)}; }
    static PlanOrigin edited() { return {Kind::Edited, {}}; }
    static PlanOrigin keep() { return {Kind::Keep, {}}; }
};

// A weekly routine as the day-plan loader uses it: the blocks it gives every
// day whose bit is set (bit 0 Monday … bit 6 Sunday).
struct Routine {
    std::string id;
    std::string name;
    std::uint8_t days = 0;
    Blocks blocks;
    [[nodiscard]] bool covers(std::uint8_t weekday) const {
        return weekday < 7 && (days & (1u << weekday)) != 0;
    }
};

}  // namespace plan
