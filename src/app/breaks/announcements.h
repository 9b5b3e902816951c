#pragma once
// What the member is told when a break reaches its planned end.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/state.h"
#include "base/time.h"
#include "engine/day_records.h"
#include "plan/day.h"

namespace app {

// The work block the member returns to after a break: its name and its end,
// with the UTC offset of the day plan it belongs to.
struct ContinuingBlock {
    std::string name;
    base::DateTime end;
    std::chrono::minutes offset{0};
};

// The first work block, in day order and then in stored order, whose span
// holds `now` (start included, end excluded).
[[nodiscard]] std::optional<ContinuingBlock> continuing_block(
    const std::vector<plan::StoredDayPlan>& plans, base::DateTime now);

// A moment on a 12-hour clock at the offset: "9:05 AM", "12:30 PM".
[[nodiscard]] std::string clock_text(base::DateTime moment, std::chrono::minutes offset);

// The notification body after a break ended by itself.
[[nodiscard]] std::string break_over_body(const std::optional<ContinuingBlock>& block);

// A meal or personal break ended and the timer resumed: "Break over" naming
// the work block that continues, then a synchronisation wake-up and
// "status-changed". A store failure is recorded as the problem text and no
// notification is shown; the wake-up and "status-changed" still follow.
void announce_break_over_resumed(App& app);

// A Pomodoro break reached its end: "Break over" asking the member to press
// Back to Work, then "status-changed". The break stays open.
void announce_pomodoro_over(App& app);

}  // namespace app
