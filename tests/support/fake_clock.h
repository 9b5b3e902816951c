#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <utility>

#include "base/clock.h"

namespace support {

// A clock that moves only when the test says so. Wall and monotonic readings
// can be moved apart to simulate a sleep of the computer.
class FakeClock final : public base::Clock {
  public:
    explicit FakeClock(base::DateTime start = base::DateTime{std::chrono::seconds{1'766'000'000}})
        : wall_(start.time_since_epoch().count()) {}

    [[nodiscard]] base::DateTime now() const override {
        run_reading_action();
        return base::DateTime{base::Duration{wall_.load()}};
    }
    [[nodiscard]] base::MonoTime monotonic() const override {
        return base::MonoTime{std::chrono::microseconds{mono_.load()}};
    }

    void set(base::DateTime t) { wall_ = t.time_since_epoch().count(); }
    // Moves both clocks forward.
    void advance(base::Duration d) {
        wall_ += d.count();
        mono_ += d.count();
    }
    // Moves only the wall clock: the computer slept for d.
    void sleep(base::Duration d) { wall_ += d.count(); }

    // The next reading of the wall clock, on whichever thread, first runs
    // `action` there, once: a test lands an event (a re-enrollment, say)
    // between two steps of the code under test that it cannot reach
    // otherwise. Readings the action makes itself do not run it again.
    void before_next_reading(std::function<void()> action) {
        const std::lock_guard lock(action_mutex_);
        action_ = std::move(action);
        action_armed_ = true;
    }

  private:
    void run_reading_action() const {
        if (!action_armed_.load()) return;
        std::function<void()> action;
        {
            const std::lock_guard lock(action_mutex_);
            action = std::exchange(action_, nullptr);
            action_armed_ = false;
        }
        if (action) action();
    }

    std::atomic<long long> wall_;
    std::atomic<long long> mono_{1'000'000'000};
    mutable std::mutex action_mutex_;
    mutable std::function<void()> action_;
    mutable std::atomic<bool> action_armed_{false};
};

}  // namespace support
