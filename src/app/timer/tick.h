#pragma once
// The tick loop: every 15 seconds the agent's periodic duties, in a fixed
// order. It locks the owner window after a sleep or a long idle spell, prunes
// old activity events, keeps the running entry's end current, pauses the
// timer after a sleep or the organisation's idle limit, ends or announces
// breaks whose planned end has passed, moves the capture schedule on, expires
// the screenshot under review, and sends "status-changed".
//
// Its decisions are pure functions of clock readings, tested on a fake clock;
// run_tick() is one tick; run_tick_loop() only waits between ticks.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/server/background.h"
#include "app/state.h"
#include "base/clock.h"
#include "base/random.h"
#include "engine/engine.h"
#include "store/rows.h"

namespace app {

inline constexpr base::Duration kTickPeriod = std::chrono::seconds(15);
// A wall clock further ahead of the monotonic clock than this means the
// computer slept between two ticks.
inline constexpr base::Duration kSleepDrift = std::chrono::seconds(30);
// A longer stretch since the last tick (or the entry's start) means the timer
// ran while nobody could have worked.
inline constexpr base::Duration kSleepGap = std::chrono::seconds(120);
// Idle this long locks the owner window, whatever the organisation's limit.
inline constexpr std::uint64_t kOwnerLockIdleSeconds = 900;

// --- The interval --------------------------------------------------------

// When the tick after the one due at `due` is due. Always one period later:
// when a tick ran long, the ticks it missed come one after another, each
// started only after the one before has finished.
[[nodiscard]] base::MonoTime next_tick_due(base::MonoTime due);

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
using TickNotice = std::variant<IdlePaused, SleepPaused, CaptureDue, BreakOverResumed, PomodoroOver>;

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
// limit of 0 means the organisation does not pause for idleness.
[[nodiscard]] PauseDecision pause_decision(const store::TimeEntry& running,
                                           std::optional<base::DateTime> previous_tick,
                                           base::DateTime now, std::optional<std::uint64_t> idle,
                                           std::uint32_t idle_minutes);

// The synchronous part of a tick at `now`: breaks over, the automatic pause,
// the heartbeat, the capture schedule. Fails with the first EngineError.
[[nodiscard]] engine::Result<std::vector<TickNotice>> timer_step(engine::Engine& engine,
                                                                 base::DateTime now,
                                                                 std::optional<std::uint64_t> idle,
                                                                 base::Random& random);

// --- One tick and the loop -------------------------------------------------

// The idle seconds, none when they cannot be read.
using IdleReader = std::function<std::optional<std::uint64_t>()>;

// The loop's own state between ticks.
struct TickLoopState {
    ClockReadings previous;
};
[[nodiscard]] TickLoopState start_tick_loop(const base::Clock& clock);

// One tick, every duty in order. AppState must be under management.
void run_tick(App& app, TickLoopState& loop, const IdleReader& idle, base::Random& random);

// Ticks until `control` asks it to stop: the first at once, then every 15 s
// on app.clock.
void run_tick_loop(App& app, LoopControl& control, const IdleReader& idle);

// Starts the tick loop on a thread of its own, reading the idle time from
// the X server; the answer lets the caller stop it.
std::shared_ptr<LoopControl> spawn_tick_loop(App& app);

}  // namespace app
