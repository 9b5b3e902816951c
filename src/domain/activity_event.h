#pragma once
// The activity log's vocabulary: what happened to the timer, the breaks and
// the connection, as the engine records it, the store keeps it and the
// Today window lists it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/time.h"

namespace domain {

// Activity codes in their fixed order; stored as their texts.
enum class ActivityCode {
    TimerStarted,
    TimerPaused,
    IdlePaused,
    SleepPaused,
    AppOpened,
    AppQuit,
    AppClosedRunning,
    MealBreakStarted,
    PersonalBreakStarted,
    PomodoroBreakStarted,
    BackToWork,
    BreakOverResumed,
    Offline,
    ServerUnavailable,
    Online,
    Uploaded,
};
// "timer_started", … : the code as stored and as the Today window shows it.
[[nodiscard]] std::string_view activity_code_text(ActivityCode code);
[[nodiscard]] std::optional<ActivityCode> activity_code_from_text(std::string_view text);

struct ActivityEvent {
    base::DateTime at;
    ActivityCode code = ActivityCode::TimerStarted;
    std::optional<std::uint32_t> idle_minutes;
};

}  // namespace domain
