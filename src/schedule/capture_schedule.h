#pragma once
// When screenshots are due: the organization's capture template as a
// schedule, and the next capture moment drawn from it.
#include <chrono>
#include <optional>
#include <string_view>
#include <variant>

#include "base/random.h"
#include "base/time.h"

namespace schedule {

struct Every {
    std::chrono::seconds period;
    bool operator==(const Every&) const = default;
};
struct RandomWithin {
    std::chrono::seconds window;
    bool operator==(const RandomWithin&) const = default;
};
struct Off {
    bool operator==(const Off&) const = default;
};
using CaptureSchedule = std::variant<Every, RandomWithin, Off>;

[[nodiscard]] CaptureSchedule capture_schedule_from_template(std::string_view capture_template);

// The first capture after the timer starts at start.
[[nodiscard]] std::optional<base::DateTime> first_capture_time(const CaptureSchedule& schedule,
                                                               base::DateTime start,
                                                               base::Random& random);
// The capture after the one that became due at from.
[[nodiscard]] std::optional<base::DateTime> next_capture_time(const CaptureSchedule& schedule,
                                                              base::DateTime from,
                                                              base::Random& random);

// How far back before its capture one screenshot may stand for work.
[[nodiscard]] std::chrono::seconds max_capture_gap(const CaptureSchedule& schedule);

// The start of the UTC-aligned window of the given length holding t.
[[nodiscard]] base::DateTime window_start(base::DateTime t, std::chrono::seconds window);

// A uniformly drawn whole-millisecond moment in [a, b); exactly a when b - a
// is under one millisecond.
[[nodiscard]] base::DateTime random_moment_between(base::DateTime a, base::DateTime b,
                                                   base::Random& random);

}  // namespace schedule
