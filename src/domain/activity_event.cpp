#include "domain/activity_event.h"

namespace domain {

namespace {

constexpr ActivityCode kActivityCodes[] = {
    ActivityCode::TimerStarted,
    ActivityCode::TimerPaused,
    ActivityCode::IdlePaused,
    ActivityCode::SleepPaused,
    ActivityCode::AppOpened,
    ActivityCode::AppQuit,
    ActivityCode::AppClosedRunning,
    ActivityCode::MealBreakStarted,
    ActivityCode::PersonalBreakStarted,
    ActivityCode::PomodoroBreakStarted,
    ActivityCode::BackToWork,
    ActivityCode::BreakOverResumed,
    ActivityCode::Offline,
    ActivityCode::ServerUnavailable,
    ActivityCode::Online,
    ActivityCode::Uploaded,
};

}  // namespace

std::string_view activity_code_text(ActivityCode code) {
    switch (code) {
        case ActivityCode::TimerStarted:
            return "timer_started";
        case ActivityCode::TimerPaused:
            return "timer_paused";
        case ActivityCode::IdlePaused:
            return "idle_paused";
        case ActivityCode::SleepPaused:
            return "sleep_paused";
        case ActivityCode::AppOpened:
            return "app_opened";
        case ActivityCode::AppQuit:
            return "app_quit";
        case ActivityCode::AppClosedRunning:
            return "app_closed_running";
        case ActivityCode::MealBreakStarted:
            return "meal_break_started";
        case ActivityCode::PersonalBreakStarted:
            return "personal_break_started";
        case ActivityCode::PomodoroBreakStarted:
            return "pomodoro_break_started";
        case ActivityCode::BackToWork:
            return "back_to_work";
        case ActivityCode::BreakOverResumed:
            return "break_over_resumed";
        case ActivityCode::Offline:
            return "offline";
        case ActivityCode::ServerUnavailable:
            return "server_unavailable";
        case ActivityCode::Online:
            return "online";
        case ActivityCode::Uploaded:
            return "uploaded";
    }
    return "timer_started";
}

std::optional<ActivityCode> activity_code_from_text(std::string_view text) {
    for (const ActivityCode code : kActivityCodes) {
        if (activity_code_text(code) == text) return code;
    }
    return std::nullopt;
}

}  // namespace domain
