// The tick's decisions as pure functions of clock readings, idle time and
// the running entry: when the owner window locks, how far the clocks drifted,
// and whether the running entry pauses for sleep or idleness.
#include "engine/tick.h"

#include <gtest/gtest.h>

#include "store/time_entries.h"
#include "support/fake_clock.h"
#include "support/store_fixture.h"

namespace {

using namespace std::chrono_literals;
using engine::ClockReadings;

base::DateTime at_ms(std::int64_t ms) { return base::DateTime{std::chrono::milliseconds{ms}}; }

TEST(TickDecisions, TheOwnerLockFollowsTheDriftAndTheIdleTime) {
    const struct {
        const char* what;
        base::Duration drift;
        std::optional<std::uint64_t> idle;
        std::optional<std::string_view> reason;
    } cases[] = {
        {"drift of 31 s", 31s, 0, "slept"},
        {"drift of exactly 30 s", 30s, 0, std::nullopt},
        {"30 s and a fraction", 30s + 1us, 0, "slept"},
        {"idle exactly 900 s", 0s, 900, "idle"},
        {"idle 899 s", 0s, 899, std::nullopt},
        {"sleep wins over idle", 60s, 5000, "slept"},
        {"unknown idle", 0s, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(engine::owner_lock_reason(c.drift, c.idle), c.reason);
    }
}

TEST(TickDecisions, DriftIsTheWallGapBeyondTheMonotonicGap) {
    support::FakeClock clock;
    const ClockReadings before{clock.now(), clock.monotonic()};
    clock.advance(15s);
    clock.sleep(10min);
    EXPECT_EQ(engine::clock_drift(before, {clock.now(), clock.monotonic()}), 10min);
    // A monotonic clock that went nowhere counts as zero; a wall clock set
    // back gives a negative drift, never a sleep.
    EXPECT_EQ(engine::clock_drift(before, {before.wall + 40s, before.instant - 5s}), 40s);
    EXPECT_EQ(engine::clock_drift(before, {before.wall - 1h, before.instant + 15s}), -1h - 15s);
    // Far-apart readings saturate rather than wrapping round.
    const ClockReadings far{base::DateTime::min(), before.instant + 1h};
    EXPECT_EQ(engine::clock_drift({base::DateTime::max(), before.instant}, far),
              base::Duration::min());
}

TEST(TickDecisions, SleepIdleOrNothingForTheRunningEntry) {
    const base::DateTime start = at_ms(support::ms_at(10, 0));
    domain::TimeEntry entry;
    entry.id = "e";
    entry.started_at = start;
    entry.ended_at = start;
    entry.running = true;
    const struct {
        const char* what;
        std::optional<base::DateTime> previous;
        base::Duration since_start;
        std::optional<std::uint64_t> idle;
        std::uint32_t minutes;
        engine::PauseDecision expected;
    } cases[] = {
        {"first tick after start-up", std::nullopt, 1h, 0, 5, engine::KeepRunning{}},
        {"gap of exactly 120 s", start + 10min, 12min, 0, 5, engine::KeepRunning{}},
        {"gap of 121 s", start + 10min, 12min + 1s, 0, 5, engine::PauseForSleep{start + 10min}},
        {"last tick before the start", start - 1h, 3min, 0, 5, engine::PauseForSleep{start}},
        {"idle at the limit", start + 20min, 20min + 15s, 300, 5,
         engine::PauseForIdle{start + 15min + 15s, 5}},
        {"idle below the limit", start + 20min, 20min + 15s, 299, 5, engine::KeepRunning{}},
        {"unknown idle", start + 20min, 20min + 15s, std::nullopt, 5, engine::KeepRunning{}},
        {"no idle limit", start + 20min, 20min + 15s, 100'000, 0, engine::KeepRunning{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            engine::pause_decision(entry, c.previous, start + c.since_start, c.idle, c.minutes),
            c.expected);
    }
}

}  // namespace
