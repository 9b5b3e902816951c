#pragma once
// The organization's minimum of work, from the agent configuration: the API
// client reads it, the engine keeps it and hands it back.
#include <cstdint>

namespace domain {

struct WorkMinimum {
    enum class Mode { Day, Week };
    Mode mode = Mode::Day;
    std::uint32_t minutes = 0;
    std::uint32_t work_days = 0;
    bool operator==(const WorkMinimum&) const = default;
};

}  // namespace domain
