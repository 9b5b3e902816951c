#pragma once
// Plain row types of the local store. They know nothing of SQL or JSON.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"

namespace store {

using Bytes = std::vector<std::uint8_t>;

// The single enrollment row: which server and organization this computer
// belongs to, and the settings the server last gave it.
struct Enrollment {
    std::string server_url;  // an https origin, without a trailing "/"
    std::string device_id;   // lower-case hyphenated UUID
    std::string organization_name;
    std::string member_name;
    std::array<std::uint8_t, 32> public_key{};
    std::string capture_template;
    std::uint32_t idle_minutes = 0;
    bool track_app_usage = false;
};

struct TimeEntry {
    std::string id;  // lower-case hyphenated
    base::DateTime started_at;
    base::DateTime ended_at;
    bool running = false;
    std::optional<std::string> note;
    std::int64_t revision = 0;
    std::optional<Bytes> app_usage;  // the sealed usage summary
    // The id as the row holds it (another tool may have written it in
    // another form): the key every update of the row is given.
    std::string stored_id{};
};

// The server's refusal of a time entry, as the status shows it.
enum class RejectionReason {
    Overlap,
    ClosedEntry,
    BeforeEnrollment,
    InFuture,
    EditedInPanel,
    DeletedInPanel,
    OtherDevice,
    InvalidTimes,
    Other,
};
// The code the server refused an entry with, as stored ("other" for Other).
[[nodiscard]] std::string_view rejection_code(RejectionReason reason);
// The reason of a code; Other for a code not listed.
[[nodiscard]] RejectionReason rejection_reason_from_code(std::string_view stored_code);
[[nodiscard]] std::string_view status_reason(RejectionReason reason);

struct RejectedEntry {
    TimeEntry entry;
    RejectionReason reason = RejectionReason::Other;
};

struct PendingCounts {
    std::uint32_t entries = 0;
    std::uint32_t screenshots = 0;
};

struct OutboxShot {
    std::string id;
    std::string time_entry_id;
    base::DateTime captured_at;
    std::uint32_t screen_count = 0;
    Bytes image;
    Bytes thumbnail;
};

struct ServerTotals {
    base::DateTime week_start;
    base::DateTime month_start;
    base::DateTime as_of;
    std::int64_t week_seconds = 0;
    std::int64_t month_seconds = 0;
    std::optional<std::int64_t> day_seconds;
};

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
[[nodiscard]] std::string_view activity_code_text(ActivityCode code);
[[nodiscard]] std::optional<ActivityCode> activity_code_from_text(std::string_view text);

struct ActivityEvent {
    base::DateTime at;
    ActivityCode code = ActivityCode::TimerStarted;
    std::optional<std::uint32_t> idle_minutes;
};

enum class AutoStopReason { Idle, Sleep, Closed };
[[nodiscard]] std::string_view auto_stop_reason_text(AutoStopReason reason);
[[nodiscard]] std::optional<AutoStopReason> auto_stop_reason_from_text(std::string_view text);
// The activity event an automatic stop is recorded with.
[[nodiscard]] ActivityCode activity_code_of(AutoStopReason reason);

struct AutoStop {
    AutoStopReason reason = AutoStopReason::Closed;
    base::DateTime at;
    std::optional<std::uint32_t> idle_minutes;
};

}  // namespace store
