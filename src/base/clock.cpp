#include "base/clock.h"

namespace base {

DateTime SystemClock::now() const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now());
}

MonoTime SystemClock::monotonic() const { return std::chrono::steady_clock::now(); }

}  // namespace base
