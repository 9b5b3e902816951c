#pragma once
// The status snapshot: the one view of the agent the front end draws the
// timer, the notices, the upload counters, the connection and the recovery
// sheet from.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "domain/auto_stop.h"
#include "domain/pending_counts.h"
#include "domain/state_problem.h"
#include "domain/time_entry.h"
#include "domain/totals.h"
#include "engine/engine.h"

namespace engine {

enum class CaptureState : std::uint8_t {
    Active = 0,
    Off = 1,
    NoPermission = 2,
    WaylandUnsupported = 3,
    KeyChanged = 4,
};
// "unavailable": tracking is on, but this session cannot tell the
// application in front (EngineState::app_usage_unavailable).
enum class AppUsageState : std::uint8_t { On = 0, Off = 1, Unavailable = 2 };
enum class UpdateStatus : std::uint8_t {
    None = 0,
    WaitsForPause = 1,
    WaitsForNote = 2,
    WaitsForClose = 3,
    Reinstall = 4,
};

[[nodiscard]] std::string_view capture_state_text(CaptureState state);
[[nodiscard]] std::string_view app_usage_text(AppUsageState state);
[[nodiscard]] std::string_view update_status_text(UpdateStatus status);
// "online", "offline", "server_unavailable".
[[nodiscard]] std::string_view connection_text(Connection connection);
// "none", "needs_password", "old_copy", "old_copy_stuck"; a value outside
// those reads as "none", since nothing on this platform sets another.
[[nodiscard]] std::string_view rename_state_text(std::uint8_t rename_state);

struct AgentStatus {
    bool enrolled = false;
    // The enrollment's texts; none when not enrolled.
    std::optional<std::string> organization_name;
    std::optional<std::string> member_name;
    std::optional<std::string> server_host;
    std::optional<std::string> fingerprint;
    std::optional<std::string> capture_template;
    bool running = false;
    std::optional<base::DateTime> started_at;
    std::optional<std::string> note;
    std::uint64_t today_seconds = 0;
    CaptureState capture_state = CaptureState::Off;
    AppUsageState app_usage = AppUsageState::Off;
    std::optional<base::DateTime> last_capture_at;
    domain::PendingCounts pending;
    // Oldest start first.
    std::vector<domain::RejectedEntry> rejected;
    bool device_revoked = false;
    std::optional<std::string> sync_problem;
    Connection connection = Connection::Online;
    std::optional<domain::StateProblem> state_problem;
    UpdateStatus update = UpdateStatus::None;
    bool name_notice = false;
    std::uint8_t rename = 0;
    std::optional<domain::AutoStop> auto_stop;
    std::string version;
};

// Rejected entries are listed when they ended at most this long before the
// day start.
inline constexpr std::chrono::seconds kRejectedWindow{518'400};

// Builds the snapshot for the local day starting at day_start. The store
// reads finish before the state lock is taken, so the two locks are never
// held together. Fails with the first store error (as EngineError Store) or
// Poisoned; nothing is cached then. On success the today floor of the
// EngineState is updated.
[[nodiscard]] Result<AgentStatus> build_agent_status(Engine& engine, base::DateTime day_start,
                                                     std::string_view version);

// Whether the note the next entry would carry differs from the saved note (a
// missing saved note counts as different); false when that note is empty.
[[nodiscard]] bool note_draft_unsaved(const EngineState& state);

// BLAKE2b-128 of the key, as 32 lower-case hexadecimal digits in eight
// groups of four joined by blanks.
[[nodiscard]] std::string key_fingerprint(std::span<const std::uint8_t, 32> public_key);

// The host part of a server address as the parsed address writes it (no
// scheme, user, port or path); empty when the address has no host.
[[nodiscard]] std::string server_host(std::string_view server_address);

// Seconds worked in the local day: the server's day seconds plus what this
// computer recorded after their as-of time, when the server's row covers the
// day; otherwise the local entries' overlap with the day alone. Never below 0.
[[nodiscard]] std::uint64_t today_seconds(const std::optional<domain::ServerTotals>& totals,
                                          base::DateTime day_start,
                                          std::span<const domain::TimeEntry> entries);

// The whole seconds of every entry from the later of its start and from to
// its end, each counted only when at least one second.
[[nodiscard]] std::int64_t entry_seconds_from(base::DateTime from,
                                              std::span<const domain::TimeEntry> entries);

}  // namespace engine
