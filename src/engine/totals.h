#pragma once
// The member's total for the current week or month: the server's figure for
// every computer up to its as-of time, joined with what this computer
// recorded since.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/time.h"
#include "domain/time_entry.h"
#include "domain/totals.h"
#include "engine/engine.h"

namespace engine {

enum class TotalsSource : std::uint8_t {
    AllComputers = 0,
    Uploading = 1,
    Offline = 2,
    ServerUnavailable = 3,
    ThisComputer = 4,
};
[[nodiscard]] std::string_view totals_source_text(TotalsSource source);

// The local starts of the week (Monday) and of the month the front end shows.
struct TotalsRange {
    base::DateTime week_start;
    base::DateTime month_start;
    bool operator==(const TotalsRange&) const = default;
};

struct AgentTotals {
    domain::TotalsPeriod period = domain::TotalsPeriod::Week;
    std::int64_t seconds = 0;
    TotalsSource source = TotalsSource::ThisComputer;
    // The server figure's as-of time; none when the figure is local only.
    std::optional<base::DateTime> as_of;
};

// Where a figure that includes the server's totals comes from, by the
// connection, whether entries wait for upload, whether a state problem is
// set and whether the last fetch of the totals succeeded.
[[nodiscard]] TotalsSource totals_source(Connection connection, bool waiting, bool state_problem,
                                         bool fetched);

// Joins the server row with the local entries when the row was fetched for
// exactly this window (both bounds, whichever period is shown); otherwise
// the local entries alone, as "this_computer".
[[nodiscard]] AgentTotals compute_totals(domain::TotalsPeriod period, const TotalsRange& window,
                                         const std::optional<domain::ServerTotals>& totals,
                                         TotalsSource source,
                                         std::span<const domain::TimeEntry> entries);

// The totals for the window: the upload state and the connection give the
// source, then the period, the server row and the accepted entries are read
// on one connection. fetched tells whether the synchronisation loop's last
// fetch of the server totals succeeded. Fails with the first store error or
// Poisoned; the store and state locks are taken one after the other.
[[nodiscard]] Result<AgentTotals> load_agent_totals(Engine& engine, const TotalsRange& window,
                                                    bool fetched);

}  // namespace engine
