#include "store/rows.h"

namespace store {

namespace {

constexpr RejectionReason kRejectionReasons[] = {
    RejectionReason::Overlap,     RejectionReason::ClosedEntry,   RejectionReason::BeforeEnrollment,
    RejectionReason::InFuture,    RejectionReason::EditedInPanel, RejectionReason::DeletedInPanel,
    RejectionReason::OtherDevice, RejectionReason::InvalidTimes,  RejectionReason::Other,
};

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

constexpr AutoStopReason kAutoStopReasons[] = {AutoStopReason::Idle, AutoStopReason::Sleep,
                                               AutoStopReason::Closed};

}  // namespace

std::string_view rejection_code(RejectionReason reason) {
    switch (reason) {
        case RejectionReason::Overlap:
            return "time_entry_overlap";
        case RejectionReason::ClosedEntry:
            return "time_entry_frozen";
        case RejectionReason::BeforeEnrollment:
            return "time_entry_before_enrollment";
        case RejectionReason::InFuture:
            return "time_entry_in_future";
        case RejectionReason::EditedInPanel:
            return "time_entry_edited";
        case RejectionReason::DeletedInPanel:
            return "time_entry_deleted";
        case RejectionReason::OtherDevice:
            return "time_entry_conflict";
        case RejectionReason::InvalidTimes:
            return "invalid_interval";
        case RejectionReason::Other:
            return "other";
    }
    return "other";
}

RejectionReason rejection_reason_from_code(std::string_view stored_code) {
    for (const RejectionReason reason : kRejectionReasons) {
        if (rejection_code(reason) == stored_code) return reason;
    }
    return RejectionReason::Other;
}

std::string_view status_reason(RejectionReason reason) {
    switch (reason) {
        case RejectionReason::Overlap:
            return "overlap";
        case RejectionReason::ClosedEntry:
            return "closed_entry";
        case RejectionReason::BeforeEnrollment:
            return "before_enrollment";
        case RejectionReason::InFuture:
            return "in_future";
        case RejectionReason::EditedInPanel:
            return "edited_in_panel";
        case RejectionReason::DeletedInPanel:
            return "deleted_in_panel";
        case RejectionReason::OtherDevice:
            return "other_device";
        case RejectionReason::InvalidTimes:
            return "invalid_times";
        case RejectionReason::Other:
            return "other";
    }
    return "other";
}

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

std::string_view auto_stop_reason_text(AutoStopReason reason) {
    switch (reason) {
        case AutoStopReason::Idle:
            return "idle";
        case AutoStopReason::Sleep:
            return "sleep";
        case AutoStopReason::Closed:
            return "closed";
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
        case AutoStopReason::Idle:
            return ActivityCode::IdlePaused;
        case AutoStopReason::Sleep:
            return ActivityCode::SleepPaused;
        case AutoStopReason::Closed:
            return ActivityCode::AppClosedRunning;
    }
    return ActivityCode::AppClosedRunning;
}

}  // namespace store
