#pragma once
// The member's totals: the period the front end shows, and the server's
// figures for every computer as the synchronisation last fetched them.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/time.h"

namespace domain {

enum class TotalsPeriod { Week, Month };

// "week", "month": the period as stored and as the front end names it.
[[nodiscard]] std::string_view totals_period_text(TotalsPeriod period);
[[nodiscard]] std::optional<TotalsPeriod> totals_period_from_text(std::string_view text);

struct ServerTotals {
    base::DateTime week_start;
    base::DateTime month_start;
    base::DateTime as_of;
    std::int64_t week_seconds = 0;
    std::int64_t month_seconds = 0;
    std::optional<std::int64_t> day_seconds;
};

}  // namespace domain
