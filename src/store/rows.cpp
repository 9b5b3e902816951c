#include "store/rows.h"

namespace store {

namespace {

struct ReasonRow {
    std::string_view code;
    RejectionReason reason;
    std::string_view status;
};

constexpr std::array<ReasonRow, 8> kReasons{{
    {"time_entry_overlap", RejectionReason::Overlap, "overlap"},
    {"time_entry_frozen", RejectionReason::ClosedEntry, "closed_entry"},
    {"time_entry_before_enrollment", RejectionReason::BeforeEnrollment, "before_enrollment"},
    {"time_entry_in_future", RejectionReason::InFuture, "in_future"},
    {"time_entry_edited", RejectionReason::EditedInPanel, "edited_in_panel"},
    {"time_entry_deleted", RejectionReason::DeletedInPanel, "deleted_in_panel"},
    {"time_entry_conflict", RejectionReason::OtherDevice, "other_device"},
    {"invalid_interval", RejectionReason::InvalidTimes, "invalid_times"},
}};

constexpr ActivityCode kActivityCodes[] = {
    ActivityCode::TimerStarted,    ActivityCode::TimerPaused,
    ActivityCode::IdlePaused,      ActivityCode::SleepPaused,
    ActivityCode::AppOpened,       ActivityCode::AppQuit,
    ActivityCode::AppClosedRunning, ActivityCode::MealBreakStarted,
    ActivityCode::PersonalBreakStarted, ActivityCode::PomodoroBreakStarted,
    ActivityCode::BackToWork,      ActivityCode::BreakOverResumed,
    ActivityCode::Offline,         ActivityCode::ServerUnavailable,
    ActivityCode::Online,          ActivityCode::Uploaded,
};

constexpr AutoStopReason kAutoStopReasons[] = {AutoStopReason::Idle, AutoStopReason::Sleep,
                                               AutoStopReason::Closed};

}  // namespace

RejectionReason rejection_reason_from_code(std::string_view stored_code) {
    for (const auto& row : kReasons) {
        if (row.code == stored_code) return row.reason;
    }
    return RejectionReason::Other;
}

std::string_view status_reason(RejectionReason reason) {
    for (const auto& row : kReasons) {
        if (row.reason == reason) return row.status;
    }
    return "other";
}

std::string_view activity_code_text(ActivityCode code) {
    switch (code) {
        case ActivityCode::TimerStarted: return "timer_started";
        case ActivityCode::TimerPaused: return "timer_paused";
        case ActivityCode::IdlePaused: return "idle_paused";
        case ActivityCode::SleepPaused: return "sleep_paused";
        case ActivityCode::AppOpened: return "app_opened";
        case ActivityCode::AppQuit: return "app_quit";
        case ActivityCode::AppClosedRunning: return "app_closed_running";
        case ActivityCode::MealBreakStarted: return "meal_break_started";
        case ActivityCode::PersonalBreakStarted: return "personal_break_started";
        case ActivityCode::PomodoroBreakStarted: return "pomodoro_break_started";
        case ActivityCode::BackToWork: return "back_to_work";
        case ActivityCode::BreakOverResumed: return "break_over_resumed";
        case ActivityCode::Offline: return "offline";
        case ActivityCode::ServerUnavailable: return "server_unavailable";
        case ActivityCode::Online: return "online";
        case ActivityCode::Uploaded: return "uploaded";
    }
    return "timer_started";
}

std::optional<ActivityCode> activity_code_from_text(std::string_view text) {
    for (const ActivityCode code : kActivityCodes) {
        if (activity_code_text(code) == text) return code;
    }
    return std::nullopt;
}

std::string_view auto_stop_reason_text(AutoStopReason reason) {
    switch (reason) {
        case AutoStopReason::Idle: return "idle";
        case AutoStopReason::Sleep: return "sleep";
        case AutoStopReason::Closed: return "closed";
    }
    return "closed";
}

std::optional<AutoStopReason> auto_stop_reason_from_text(std::string_view text) {
    for (const AutoStopReason reason : kAutoStopReasons) {
        if (auto_stop_reason_text(reason) == text) return reason;
    }
    return std::nullopt;
}

ActivityCode activity_code_of(AutoStopReason reason) {
    switch (reason) {
        case AutoStopReason::Idle: return ActivityCode::IdlePaused;
        case AutoStopReason::Sleep: return ActivityCode::SleepPaused;
        case AutoStopReason::Closed: return ActivityCode::AppClosedRunning;
    }
    return ActivityCode::AppClosedRunning;
}

}  // namespace store
