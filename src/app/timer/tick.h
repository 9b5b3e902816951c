#pragma once
// The tick loop: every 15 seconds the agent's periodic duties, in a fixed
// order. It locks the owner window after a sleep or a long idle spell, prunes
// old activity events, keeps the running entry's end current, pauses the
// timer after a sleep or the organization's idle limit, ends or announces
// breaks whose planned end has passed, moves the capture schedule on, expires
// the screenshot under review, and sends "status-changed".
//
// Its decisions live in engine/tick.h, pure functions of clock readings
// tested on a fake clock; run_tick() is one tick; run_tick_loop() only waits
// between ticks.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/loop.h"
#include "app/state.h"
#include "base/clock.h"
#include "base/random.h"
#include "engine/tick.h"

namespace app {

inline constexpr base::Duration kTickPeriod = std::chrono::seconds(15);

// --- The interval --------------------------------------------------------

// When the tick after the one due at `due` is due. Always one period later:
// when a tick ran long, the ticks it missed come one after another, each
// started only after the one before has finished.
[[nodiscard]] base::MonoTime next_tick_due(base::MonoTime due);

// --- One tick and the loop -------------------------------------------------

// The idle seconds, none when they cannot be read.
using IdleReader = std::function<std::optional<std::uint64_t>()>;

// The loop's own state between ticks.
struct TickLoopState {
    engine::ClockReadings previous;
};
[[nodiscard]] TickLoopState start_tick_loop(const base::Clock& clock);

// One tick, every duty in order. AppState must be under management.
void run_tick(App& app, TickLoopState& loop, const IdleReader& idle, base::Random& random);

// Ticks until `control` asks it to stop: the first at once, then every 15 s
// on app.clock.
void run_tick_loop(App& app, LoopControl& control, const IdleReader& idle);

// Starts the tick loop on a thread of its own, reading the idle time the
// session's sources give (app/capture/desktop_sources.h); the answer lets
// the caller stop it.
std::shared_ptr<LoopControl> spawn_tick_loop(App& app);

}  // namespace app
