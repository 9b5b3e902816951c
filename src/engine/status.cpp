#include "engine/status.h"

#include <algorithm>

#include "base/key_fingerprint.h"
#include "base/saturating.h"
#include "engine/store_access.h"
#include "engine/timer.h"
#include "store/activity_events.h"
#include "store/notices.h"
#include "store/server_address.h"
#include "store/server_totals.h"
#include "store/time_entries.h"

namespace engine {

namespace {

using base::saturating_add;

// What the store lock gave, taken in one stretch on one connection.
struct StoreView {
    std::optional<domain::TimeEntry> running;
    domain::PendingCounts pending;
    std::uint64_t today_seconds = 0;
    bool running_unsynced = false;
    bool name_notice = false;
    std::optional<domain::AutoStop> auto_stop;
    std::vector<domain::RejectedEntry> rejected;
};

Result<StoreView> read_store_view(Engine& engine, base::DateTime day_start) {
    auto db = TRY(lock_store(engine));
    store::Connection& connection = *db;
    StoreView view;
    view.running = TRY(recording_entry(engine, connection));
    view.pending = TRY(store::count_pending(connection));
    const auto totals = TRY(store::read_server_totals(connection));
    const auto accepted = TRY(store::accepted_entries_since(connection, day_start));
    view.today_seconds = today_seconds(totals, day_start, accepted);
    view.running_unsynced = TRY(store::running_entry_unsynced(connection));
    view.name_notice = TRY(store::read_name_notice(connection)) == store::NameNotice::Due;
    view.auto_stop = TRY(store::read_auto_stop(connection));
    // The microsecond count has room far beyond the stored range, so a day
    // start near the year -9999 needs no clamping: every rejected entry that
    // can be stored then lies in the window.
    view.rejected = TRY(store::rejected_entries_since(connection, day_start - kRejectedWindow));
    return view;
}

UpdateStatus update_status_of(const EngineState& state, bool running) {
    switch (state.update_readiness) {
        case UpdateReadiness::None:
            return UpdateStatus::None;
        case UpdateReadiness::ReadyAndHeld:
            if (running) return UpdateStatus::WaitsForPause;
            return note_draft_unsaved(state) ? UpdateStatus::WaitsForNote
                                             : UpdateStatus::WaitsForClose;
        default:
            return UpdateStatus::Reinstall;
    }
}

CaptureState capture_state_of(const EngineState& state, const schedule::CaptureSchedule& schedule) {
    if (state.key_changed) return CaptureState::KeyChanged;
    if (std::holds_alternative<schedule::Off>(schedule)) return CaptureState::Off;
    switch (state.capture_access) {
        case CaptureAccess::Active:
            return CaptureState::Active;
        case CaptureAccess::NoPermission:
            return CaptureState::NoPermission;
        case CaptureAccess::WaylandUnsupported:
            return CaptureState::WaylandUnsupported;
    }
    return CaptureState::Active;
}

}  // namespace

std::string_view capture_state_text(CaptureState state) {
    switch (state) {
        case CaptureState::Active:
            return "active";
        case CaptureState::Off:
            return "off";
        case CaptureState::NoPermission:
            return "no_permission";
        case CaptureState::WaylandUnsupported:
            return "wayland_unsupported";
        case CaptureState::KeyChanged:
            return "key_changed";
    }
    return "off";
}

std::string_view app_usage_text(AppUsageState state) {
    switch (state) {
        case AppUsageState::On:
            return "on";
        case AppUsageState::Off:
            return "off";
        case AppUsageState::Unavailable:
            return "unavailable";
    }
    return "off";
}

std::string_view update_status_text(UpdateStatus status) {
    switch (status) {
        case UpdateStatus::None:
            return "none";
        case UpdateStatus::WaitsForPause:
            return "waits_for_pause";
        case UpdateStatus::WaitsForNote:
            return "waits_for_note";
        case UpdateStatus::WaitsForClose:
            return "waits_for_close";
        case UpdateStatus::Reinstall:
            return "reinstall";
    }
    return "none";
}

std::string_view connection_text(Connection connection) {
    switch (connection) {
        case Connection::Online:
            return "online";
        case Connection::Offline:
            return "offline";
        case Connection::ServerUnavailable:
            return "server_unavailable";
    }
    return "offline";
}

std::string_view rename_state_text(std::uint8_t rename_state) {
    switch (rename_state) {
        case 1:
            return "needs_password";
        case 2:
            return "old_copy";
        case 3:
            return "old_copy_stuck";
        default:
            return "none";
    }
}

bool note_draft_unsaved(const EngineState& state) {
    const auto note = note_for_new_entry(state.note_draft);
    return note && (!state.saved_note || *state.saved_note != *note);
}

std::string key_fingerprint(std::span<const std::uint8_t, 32> public_key) {
    return base::group_fingerprint(base::key_fingerprint_hex(public_key));
}

std::string server_host(std::string_view server_address) {
    return store::url_host(server_address).value_or("");
}

std::int64_t entry_seconds_from(base::DateTime from, std::span<const domain::TimeEntry> entries) {
    std::int64_t total = 0;
    for (const domain::TimeEntry& entry : entries) {
        const base::DateTime start = std::max(entry.started_at, from);
        const auto whole = std::chrono::duration_cast<std::chrono::seconds>(
                               base::datetime_difference(entry.ended_at, start))
                               .count();
        if (whole >= 1) total = saturating_add(total, whole);
    }
    return total;
}

std::uint64_t today_seconds(const std::optional<domain::ServerTotals>& totals,
                            base::DateTime day_start, std::span<const domain::TimeEntry> entries) {
    std::int64_t seconds = 0;
    if (totals && totals->day_seconds && totals->as_of >= day_start) {
        seconds = saturating_add(*totals->day_seconds, entry_seconds_from(totals->as_of, entries));
    } else {
        seconds = entry_seconds_from(day_start, entries);
    }
    // A negative day figure from the server is not a time worked.
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

Result<AgentStatus> build_agent_status(Engine& engine, base::DateTime day_start,
                                       std::string_view version) {
    const auto enrollment = TRY(load_enrollment(engine));
    const auto schedule = TRY(capture_schedule(engine));
    auto view = TRY(read_store_view(engine, day_start));

    AgentStatus status;
    status.running = view.running.has_value();
    if (view.running) status.started_at = view.running->started_at;
    status.pending.screenshots = view.pending.screenshots;
    status.rejected = std::move(view.rejected);
    status.name_notice = view.name_notice;
    status.auto_stop = view.auto_stop;
    {
        auto state = TRY(lock_engine_state(engine));
        EngineState& s = *state;

        std::uint32_t entries = view.pending.entries;
        // While online the next round sends the running entry's heartbeat
        // anyway; counting it would show an upload that is not waiting.
        if (s.connection_state == Connection::Online && view.running_unsynced && entries > 0) {
            --entries;
        }
        status.pending.entries = entries;

        status.today_seconds = view.today_seconds;
        if (entries > 0 && s.today_floor && s.today_floor->day_start == day_start) {
            status.today_seconds = std::max(status.today_seconds, s.today_floor->seconds);
        }
        s.today_floor = TodayFloor{day_start, status.today_seconds};

        if (!enrollment || s.key_changed || !enrollment->track_app_usage) {
            status.app_usage = AppUsageState::Off;
        } else {
            status.app_usage =
                s.app_usage_unavailable ? AppUsageState::Unavailable : AppUsageState::On;
        }
        status.update = update_status_of(s, status.running);
        status.capture_state = capture_state_of(s, schedule);

        if (view.running) {
            status.note = view.running->note;
        } else {
            status.note = note_for_new_entry(s.note_draft);
        }
        status.last_capture_at = s.last_capture_at;
        // A stop the store has not taken yet keeps its problem in view until
        // it is written, whatever else succeeds meanwhile.
        status.sync_problem = s.held_stop ? std::optional(s.held_stop->problem) : s.last_problem;
        status.device_revoked = s.device_revoked;
        status.connection = s.connection_state;
        status.state_problem = s.local_problem;
        status.rename = s.rename_state;
    }

    if (enrollment) {
        const domain::Enrollment& e = *enrollment;
        status.enrolled = true;
        status.organization_name = e.organization_name;
        status.member_name = e.member_name;
        status.server_host = server_host(e.server_url);
        status.fingerprint = key_fingerprint(e.public_key);
        status.capture_template = e.capture_template;
    }
    status.version = std::string(version);
    return status;
}

}  // namespace engine
