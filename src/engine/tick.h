#pragma once
// The decisions of the agent's periodic tick, as pure functions of clock
// readings and the engine's state: whether the computer slept, whether the
// owner window locks, whether the running entry pauses, and the timer step
// that ends breaks, keeps the entry's end current and moves the capture
// schedule on.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "base/random.h"
#include "domain/time_entry.h"
#include "engine/engine.h"

namespace engine {

// A wall clock further ahead of the monotonic clock than this means the
// computer slept between two ticks.
inline constexpr base::Duration kSleepDrift = std::chrono::seconds(30);
// A longer stretch since the last tick (or the entry's start) means the timer
// ran while nobody could have worked.
inline constexpr base::Duration kSleepGap = std::chrono::seconds(120);
// Idle this long locks the owner window, whatever the organization's limit.
inline constexpr std::uint64_t kOwnerLockIdleSeconds = 900;

// --- Owner lock ----------------------------------------------------------

// The clock readings of the previous tick (at the start: the start).
struct ClockReadings {
    base::DateTime wall;
    base::MonoTime instant;
};

// How far the wall clock moved beyond the monotonic clock between two
// readings; a monotonic clock that did not move counts as zero. Saturates
// rather than overflowing.
[[nodiscard]] base::Duration clock_drift(const ClockReadings& previous, const ClockReadings& now);

// "slept" after a drift of more than 30 s, otherwise "idle" after 900 s or
// more without input (when known); none otherwise.
[[nodiscard]] std::optional<std::string_view> owner_lock_reason(base::Duration drift,
                                                                std::optional<std::uint64_t> idle);

// --- Timer step ----------------------------------------------------------

struct IdlePaused {
    std::uint32_t idle_minutes = 0;
    bool operator==(const IdlePaused&) const = default;
};
struct SleepPaused {
    bool operator==(const SleepPaused&) const = default;
};
struct CaptureDue {
    std::string entry_id;
    bool operator==(const CaptureDue&) const = default;
};
struct BreakOverResumed {
    bool operator==(const BreakOverResumed&) const = default;
};
struct PomodoroOver {
    bool operator==(const PomodoroOver&) const = default;
};
// What the timer step hands to the rest of the tick; a tick yields at most one.
using TickNotice =
    std::variant<IdlePaused, SleepPaused, CaptureDue, BreakOverResumed, PomodoroOver>;

// Whether the running entry is paused automatically, and at which moment.
struct KeepRunning {
    bool operator==(const KeepRunning&) const = default;
};
struct PauseForSleep {
    base::DateTime at;  // the end of the last tick before the sleep, or the entry's start
    bool operator==(const PauseForSleep&) const = default;
};
struct PauseForIdle {
    base::DateTime at;  // the last input
    std::uint32_t idle_minutes = 0;
    bool operator==(const PauseForIdle&) const = default;
};
using PauseDecision = std::variant<KeepRunning, PauseForSleep, PauseForIdle>;

// A sleep when more than 120 s passed since the later of the entry's start
// and the previous tick (unknown on the first tick after start-up); else
// idleness when the idle time is known and reaches the idle minutes. An idle
// limit of 0 means the organization does not pause for idleness.
[[nodiscard]] PauseDecision pause_decision(const domain::TimeEntry& running,
                                           std::optional<base::DateTime> previous_tick,
                                           base::DateTime now, std::optional<std::uint64_t> idle,
                                           std::uint32_t idle_minutes);

// Gives the heartbeat a monotonic reading to count from when it has none
// yet (the first tick): one known to come no later than the start of any
// entry running now.
[[nodiscard]] Result<void> seed_heartbeat_instant(Engine& engine, base::MonoTime before);

// The synchronous part of a tick at `now` (`instant` on the monotonic
// clock): a stop held in memory written, breaks over, the automatic pause,
// the heartbeat, the capture schedule. Fails with the first EngineError.
[[nodiscard]] Result<std::vector<TickNotice>> timer_step(Engine& engine, base::DateTime now,
                                                         base::MonoTime instant,
                                                         std::optional<std::uint64_t> idle,
                                                         base::Random& random);

}  // namespace engine
