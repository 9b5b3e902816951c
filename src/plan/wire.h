#pragma once
// The wire form of a day plan: its work blocks with absolute start and end
// times, as the day-plan upload carries them to the server.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "plan/blocks.h"

namespace plan {

// A work block of positive length at absolute times. The times are those
// of local midnight at the plan's stored offset plus the block's minutes:
// one offset for the whole day, so a clock change within it is not seen.
struct WireBlock {
    std::string id;
    std::string name;
    std::chrono::sys_seconds starts_at;
    std::chrono::sys_seconds ends_at;
    Placement placement = Placement::Flexible;
    std::optional<Pomodoro> pomodoro;
};

// Walks a plan's blocks and hands out its wire blocks in list order: meal
// and personal blocks and blocks whose end is not after their start are
// passed over. Neither sorts nor merges.
class WireBlockCursor {
  public:
    WireBlockCursor(const Blocks& blocks, std::chrono::year_month_day day,
                    std::chrono::minutes offset)
        : blocks_(blocks), day_(day), offset_(offset) {}
    // The next wire block, or none when the list is used up.
    [[nodiscard]] std::optional<WireBlock> next_wire_block();

  private:
    const Blocks& blocks_;
    std::size_t position_ = 0;
    std::chrono::year_month_day day_;
    std::chrono::minutes offset_;
};

// The RFC 3339 text of the moment at the offset: whole seconds, then "Z" at
// offset zero or the offset as +HH:MM / -HH:MM. None when the local time lies
// outside the years 0000 to 9999 or the offset is a day or more, which RFC
// 3339 cannot carry.
[[nodiscard]] std::optional<std::string> offset_time_text(std::chrono::sys_seconds moment,
                                                          std::chrono::minutes offset);

// The body of the day-plan upload: {"day","blocks":[{"id","name","starts_at",
// "ends_at","placement","pomodoro"}…]}, compact. None when a time cannot be
// written (see offset_time_text); the caller treats that as a damaged row.
[[nodiscard]] std::optional<std::string> day_plan_upload_text(std::chrono::year_month_day day,
                                                              std::chrono::minutes offset,
                                                              const Blocks& blocks);

}  // namespace plan
