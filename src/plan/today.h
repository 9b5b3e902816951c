#pragma once
// What the Today window and the popover show about one local day, and the
// two pieces of arithmetic behind it: the seconds logged inside each work
// block, and working through a planned break.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/time.h"
#include "domain/work_minimum.h"
#include "plan/blocks.h"
#include "plan/day.h"

namespace plan {

// A time entry reduced to what counts here: when it started and when it
// ended (for the running entry, its last heartbeat).
using EntrySpan = std::pair<base::DateTime, base::DateTime>;

// Seconds of entry time inside each work block, by block id. Every work
// block has a member, 0 when nothing overlaps it; a later block with the
// same id replaces the earlier value. Each entry's overlap is cut to whole
// seconds on its own before it is added, and overlapping entries each count
// in full. The one offset applies to the whole day, so an end of 1440 is the
// next midnight at that offset.
using LoggedSeconds = std::unordered_map<std::string, std::int64_t>;
[[nodiscard]] LoggedSeconds logged_seconds_by_block(const Blocks& blocks,
                                                    std::chrono::year_month_day day,
                                                    std::chrono::minutes offset,
                                                    const std::vector<EntrySpan>& entries);

// The plan with the first meal or personal block that holds `minute`
// (start <= minute < end) cut there: its first part kept and marked
// shortened (only when something of it lies before the minute), the rest
// turned into a flexible work block "Work" with `new_id`; every other block
// with the found block's id goes with it. Sorted by start. None when no
// break block holds the minute.
[[nodiscard]] std::optional<Blocks> replace_break_block_with_work(const Blocks& blocks,
                                                                  std::uint32_t minute,
                                                                  std::string new_id);

struct OpenBreakMillis {
    std::string_view kind;  // "pomodoro", "meal" or "personal"
    std::int64_t started_at_ms = 0;
    std::int64_t ends_at_ms = 0;  // the planned end
};

// The today_plan answer.
struct TodayPlan {
    DayPlan plan;
    std::optional<OpenBreakMillis> open_break;
    std::optional<domain::WorkMinimum> minimum;
    bool notice_accepted = false;
    std::int64_t break_seconds_today = 0;
    LoggedSeconds logged_seconds;
};

// {"blocks","routineId","edited","openBreak","minimum","noticeAccepted",
// "breakSecondsToday","loggedSeconds"}, compact.
[[nodiscard]] base::OrderedJson today_plan_json(const TodayPlan& today);

}  // namespace plan
