#pragma once
// The agent's in-memory state, kept behind the engine's state lock.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "activity/app_usage.h"
#include "base/clock.h"
#include "base/secret_buffer.h"
#include "base/time.h"
#include "domain/activity_event.h"
#include "domain/connection_state.h"
#include "domain/screenshots.h"
#include "domain/state_problem.h"
#include "domain/work_minimum.h"

namespace engine {

// The two types the engine shares with the API client, which sits above it.
using WorkMinimum = domain::WorkMinimum;
using Connection = domain::ConnectionState;

// The captured screenshot held in the preview window for review. Its plain
// images live in secret buffers, zeroed when the preview is released.
struct PendingPreview {
    std::string screenshot_id;
    base::DateTime captured_at{};
    base::DateTime covers_from{};
    base::DateTime sends_at{};
    std::vector<base::SecretBuffer> images{};  // "data:image/jpeg;base64,…" texts
};

struct TodayFloor {
    base::DateTime day_start;
    std::uint64_t seconds = 0;
};

enum class UpdateReadiness : std::uint8_t { None = 0, ReadyAndHeld = 1, Reinstall = 2 };
// 0 "active", 1 "no_permission", 2 "wayland_unsupported".
enum class CaptureAccess : std::uint8_t { Active = 0, NoPermission = 1, WaylandUnsupported = 2 };

// A stop the member asked for while the store refused writes. It holds in
// memory from its moment on (no heartbeat, sample or capture for the entry
// after it) and is written with that moment once the store takes writes.
struct HeldStop {
    std::string entry_id;  // the entry's identifier as stored
    base::DateTime at;
    std::optional<domain::ActivityCode> event;  // recorded at `at` with the stop
    std::string problem;                        // the store's text, shown until it is written
};

struct EngineState {
    std::string note_draft;
    activity::AppUsageTracker usage_tracker;
    std::optional<std::string> last_problem;
    std::optional<std::string> saved_note;
    std::optional<PendingPreview> pending_preview;
    std::optional<base::DateTime> next_capture_at;
    std::optional<base::DateTime> last_capture_at;
    std::optional<TodayFloor> today_floor;
    std::optional<base::DateTime> last_tick_at;
    std::optional<WorkMinimum> minimum;
    std::uint64_t operations_in_flight = 0;
    std::optional<std::chrono::year_month_day> last_pruned_day;
    bool key_changed = false;
    bool device_revoked = false;
    bool installing = false;
    CaptureAccess capture_access = CaptureAccess::Active;
    // This session cannot tell the application in front (a Wayland
    // compositor without a toplevel list): app usage shows "unavailable".
    bool app_usage_unavailable = false;
    Connection connection_state = Connection::Online;
    UpdateReadiness update_readiness = UpdateReadiness::None;
    std::uint8_t rename_state = 0;
    std::optional<domain::StateProblem> local_problem;
    std::optional<HeldStop> held_stop;
    // Deletions of sent screenshots whose local cut is owed and which the
    // store could not keep (it keeps them itself otherwise), by screenshot id.
    std::map<std::string, domain::UnfinishedDeletion> unfinished_deletions;
    // The monotonic reading of the last heartbeat, or of a moment known to
    // come no later than the running entry's start (the start itself, or
    // the last tick before it): a heartbeat moves the entry's end by no more
    // than the monotonic time since then.
    std::optional<base::MonoTime> heartbeat_instant;
};

}  // namespace engine
