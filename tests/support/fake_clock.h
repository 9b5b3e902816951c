#pragma once
#include <atomic>
#include <chrono>

#include "base/clock.h"

namespace support {

// A clock that moves only when the test says so. Wall and monotonic readings
// can be moved apart to simulate a sleep of the computer.
class FakeClock final : public base::Clock {
  public:
    explicit FakeClock(base::DateTime start = base::DateTime{std::chrono::seconds{1'766'000'000}})
        : wall_(start.time_since_epoch().count()) {}

    [[nodiscard]] base::DateTime now() const override {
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

  private:
    std::atomic<long long> wall_;
    std::atomic<long long> mono_{1'000'000'000};
};

}  // namespace support
