#pragma once
// Why the agent stopped the running entry by itself, as the status shows it
// until the member has seen it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/time.h"
#include "domain/activity_event.h"

namespace domain {

enum class AutoStopReason { Idle, Sleep, Closed };
// "idle", "sleep", "closed": the reason as stored and as the status names it.
[[nodiscard]] std::string_view auto_stop_reason_text(AutoStopReason reason);
[[nodiscard]] std::optional<AutoStopReason> auto_stop_reason_from_text(std::string_view text);
// The activity event an automatic stop is recorded with.
[[nodiscard]] ActivityCode activity_code_of(AutoStopReason reason);

struct AutoStop {
    AutoStopReason reason = AutoStopReason::Closed;
    base::DateTime at;
    std::optional<std::uint32_t> idle_minutes;
};

}  // namespace domain
