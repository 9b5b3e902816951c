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

constexpr std::array<std::string_view, 16> kActivityCodes{
    "timer_started",          "timer_paused",   "idle_paused",       "sleep_paused",
    "app_opened",             "app_quit",       "app_closed_running", "meal_break_started",
    "personal_break_started", "pomodoro_break_started", "back_to_work", "break_over_resumed",
    "offline",                "server_unavailable",     "online",       "uploaded",
};

constexpr std::array<std::string_view, 3> kAutoStopReasons{"idle", "sleep", "closed"};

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
    return kActivityCodes[static_cast<std::size_t>(code)];
}

std::optional<ActivityCode> activity_code_from_text(std::string_view text) {
    for (std::size_t i = 0; i < kActivityCodes.size(); ++i) {
        if (kActivityCodes[i] == text) return static_cast<ActivityCode>(i);
    }
    return std::nullopt;
}

std::string_view auto_stop_reason_text(AutoStopReason reason) {
    return kAutoStopReasons[static_cast<std::size_t>(reason)];
}

std::optional<AutoStopReason> auto_stop_reason_from_text(std::string_view text) {
    for (std::size_t i = 0; i < kAutoStopReasons.size(); ++i) {
        if (kAutoStopReasons[i] == text) return static_cast<AutoStopReason>(i);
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
