#pragma once
// Every reading of the time goes through a Clock, so that tests can drive the
// loops' decisions without waiting.
#include <chrono>

#include "base/time.h"

namespace base {

using MonoTime = std::chrono::steady_clock::time_point;

class Clock {
  public:
    virtual ~Clock() = default;
    // The current UTC wall-clock time.
    [[nodiscard]] virtual DateTime now() const = 0;
    // A monotonic reading, unaffected by changes of the wall clock.
    [[nodiscard]] virtual MonoTime monotonic() const = 0;
};

class SystemClock final : public Clock {
  public:
    [[nodiscard]] DateTime now() const override;
    [[nodiscard]] MonoTime monotonic() const override;
};

}  // namespace base
