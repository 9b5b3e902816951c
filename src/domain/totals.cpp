#include "domain/totals.h"

namespace domain {

std::string_view totals_period_text(TotalsPeriod period) {
    switch (period) {
        case TotalsPeriod::Week:
            return "week";
        case TotalsPeriod::Month:
            return "month";
    }
    return "week";
}

std::optional<TotalsPeriod> totals_period_from_text(std::string_view text) {
    for (const TotalsPeriod period : {TotalsPeriod::Week, TotalsPeriod::Month}) {
        if (totals_period_text(period) == text) return period;
    }
    return std::nullopt;
}

}  // namespace domain
