#include "domain/auto_stop.h"

namespace domain {

namespace {

constexpr AutoStopReason kAutoStopReasons[] = {AutoStopReason::Idle, AutoStopReason::Sleep,
                                               AutoStopReason::Closed};

}  // namespace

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

}  // namespace domain
