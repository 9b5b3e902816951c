// The loop's timing as decisions on a fake clock: when each iteration runs,
// the back-off after failures, and wakes before and during iterations.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "base/signal.h"
#include "support/fake_clock.h"
#include "sync/loop.h"

namespace {

using namespace std::chrono_literals;
using engine::Connection;
using synchro::SyncOutcome;

TEST(LoopTiming, DelaysFollowTheOutcomesAndTheFailuresInARow) {
    struct Case {
        const char* name;
        std::vector<SyncOutcome> outcomes;
        std::vector<std::chrono::seconds> delays;
    };
    const auto server = SyncOutcome::failed(Connection::ServerUnavailable);
    const auto offline = SyncOutcome::failed(Connection::Offline);
    const auto refused = SyncOutcome::failed(Connection::Online);
    const auto done = SyncOutcome::finished();
    const std::vector<Case> cases = {
        {"server failures back off to 120 s",
         {server, server, server, server, server, done},
         {15s, 30s, 60s, 120s, 120s, 30s}},
        {"offline failures stop at 30 s",
         {offline, offline, offline, offline},
         {15s, 30s, 30s, 30s}},
        {"both rows share one count", {server, server, offline, server}, {15s, 30s, 30s, 120s}},
        {"a refusal backs off like a server failure", {refused, refused, refused}, {15s, 30s, 60s}},
        {"a revoked device waits 300 s and resets the count",
         {server, server, SyncOutcome::device_revoked(), server},
         {15s, 30s, 300s, 15s}},
        {"a store failure waits 120 s and resets the count",
         {server, SyncOutcome::store_failed(), server},
         {15s, 120s, 15s}},
    };
    for (const Case& c : cases) {
        synchro::LoopTiming timing;
        std::vector<std::chrono::seconds> delays;
        for (const SyncOutcome& outcome : c.outcomes) delays.push_back(timing.next_delay(outcome));
        EXPECT_EQ(delays, c.delays) << c.name;
    }
}

TEST(LoopTiming, TheFailureCountSaturatesInsteadOfWrapping) {
    synchro::LoopTiming timing;
    for (int i = 0; i < 10; ++i) (void)timing.next_delay(SyncOutcome::failed(Connection::Offline));
    EXPECT_EQ(timing.consecutive_failures(), 10u);
    EXPECT_EQ(timing.next_delay(SyncOutcome::failed(Connection::Online)), 120s);
}

// A waiter on the fake clock: a pending wake ends the wait at once; else the
// clock jumps to the next scheduled wake before the deadline, or to the
// deadline.
class FakeWaiter final : public synchro::Waiter {
  public:
    FakeWaiter(support::FakeClock& clock, base::Signal& wake) : clock_(clock), wake_(wake) {}

    bool wait_until(base::MonoTime deadline) override {
        deadlines.push_back(deadline);
        if (wake_.take()) return true;
        if (!external.empty() && external.front() < deadline) {
            clock_.advance(
                std::chrono::duration_cast<base::Duration>(external.front() - clock_.monotonic()));
            external.pop_front();
            return true;
        }
        if (deadline > clock_.monotonic()) {
            clock_.advance(
                std::chrono::duration_cast<base::Duration>(deadline - clock_.monotonic()));
        }
        return false;
    }

    // Monotonic moments at which someone else signals the wake-up.
    std::deque<base::MonoTime> external;
    std::vector<base::MonoTime> deadlines;

  private:
    support::FakeClock& clock_;
    base::Signal& wake_;
};

class LoopDriveTest : public ::testing::Test {
  protected:
    // Runs the loop for `iterations` iterations, the outcomes taken in turn;
    // answers the seconds after the start at which each iteration ran.
    std::vector<long> run(std::vector<SyncOutcome> outcomes, std::size_t iterations,
                          std::function<void(std::size_t)> during = {},
                          base::Duration iteration_length = 0s) {
        std::vector<long> at;
        std::size_t next = 0;
        synchro::drive_sync_loop(
            clock, waiter,
            [&] {
                at.push_back(
                    std::chrono::duration_cast<std::chrono::seconds>(clock.monotonic() - start)
                        .count());
                if (during) during(at.size() - 1);
                clock.advance(iteration_length);
                return outcomes[std::min(next++, outcomes.size() - 1)];
            },
            [&] { ++status_changes; }, [&] { return at.size() >= iterations; });
        return at;
    }

    base::MonoTime after(std::chrono::seconds s) const { return start + s; }

    support::FakeClock clock;
    base::Signal wake;
    FakeWaiter waiter{clock, wake};
    base::MonoTime start = clock.monotonic();
    int status_changes = 0;
};

TEST_F(LoopDriveTest, TheFirstRoundRunsThirtySecondsAfterTheStart) {
    EXPECT_EQ(run({SyncOutcome::finished()}, 3), (std::vector<long>{30, 60, 90}));
    EXPECT_EQ(status_changes, 3);  // every iteration ends with "status-changed"
}

TEST_F(LoopDriveTest, AWakeBeforeTheFirstDelayRunsTheFirstRoundAtOnce) {
    wake.notify();
    EXPECT_EQ(run({SyncOutcome::finished()}, 2), (std::vector<long>{0, 30}));
}

TEST_F(LoopDriveTest, AWakeCutsEveryDelayShortIncludingARevocationAndABackOff) {
    waiter.external = {after(40s), after(60s)};
    const auto at = run({SyncOutcome::device_revoked(), SyncOutcome::failed(Connection::Online),
                         SyncOutcome::finished()},
                        4);
    // The revocation's 300 s end at the wake at 40; the refusal's 15 s run
    // out at 55, before the wake at 60, which then cuts the 30 s short.
    EXPECT_EQ(at, (std::vector<long>{30, 40, 55, 60}));
}

TEST_F(LoopDriveTest, AWakeDuringAnIterationEndsTheNextWaitAtOnceAndCountsOnce) {
    const auto at = run({SyncOutcome::finished()}, 4, [&](std::size_t i) {
        if (i == 1) {
            wake.notify();
            wake.notify();
        }
    });
    EXPECT_EQ(at, (std::vector<long>{30, 60, 60, 90}));
}

TEST_F(LoopDriveTest, TheDelayRunsFromTheEndOfALongIteration) {
    const auto at = run({SyncOutcome::failed(Connection::ServerUnavailable)}, 4, {}, 10s);
    // Each iteration takes 10 s; then 15, 30, 60 s of back-off.
    EXPECT_EQ(at, (std::vector<long>{30, 55, 95, 165}));
}

TEST_F(LoopDriveTest, ServerFailuresThenRecoveryFollowTheBackOffTable) {
    const auto server = SyncOutcome::failed(Connection::ServerUnavailable);
    const auto at = run(
        {server, server, server, server, server, SyncOutcome::finished(), SyncOutcome::finished()},
        8);
    EXPECT_EQ(at, (std::vector<long>{30, 45, 75, 135, 255, 375, 405, 435}));
}

}  // namespace
