#include "engine/totals.h"

#include <algorithm>
#include <string>

#include "base/saturating.h"
#include "engine/pending_entries.h"
#include "engine/status.h"
#include "engine/store_access.h"
#include "store/notices.h"
#include "store/server_totals.h"
#include "store/time_entries.h"

namespace engine {

using base::saturating_add;

std::string_view totals_source_text(TotalsSource source) {
    switch (source) {
        case TotalsSource::AllComputers:
            return "all_computers";
        case TotalsSource::Uploading:
            return "uploading";
        case TotalsSource::Offline:
            return "offline";
        case TotalsSource::ServerUnavailable:
            return "server_unavailable";
        case TotalsSource::ThisComputer:
            return "this_computer";
    }
    return "this_computer";
}

TotalsSource totals_source(Connection connection, bool waiting, bool state_problem, bool fetched) {
    switch (connection) {
        case Connection::Offline:
            return TotalsSource::Offline;
        case Connection::ServerUnavailable:
            return TotalsSource::ServerUnavailable;
        case Connection::Online:
            break;
    }
    if (waiting && !state_problem) return TotalsSource::Uploading;
    return fetched ? TotalsSource::AllComputers : TotalsSource::Offline;
}

AgentTotals compute_totals(domain::TotalsPeriod period, const TotalsRange& window,
                           const std::optional<domain::ServerTotals>& totals, TotalsSource source,
                           std::span<const domain::TimeEntry> entries) {
    const base::DateTime period_start =
        period == domain::TotalsPeriod::Week ? window.week_start : window.month_start;
    AgentTotals result;
    result.period = period;
    if (totals && totals->week_start == window.week_start &&
        totals->month_start == window.month_start) {
        const base::DateTime from = std::max(period_start, totals->as_of);
        const std::int64_t server =
            period == domain::TotalsPeriod::Week ? totals->week_seconds : totals->month_seconds;
        result.seconds = saturating_add(server, entry_seconds_from(from, entries));
        result.as_of = totals->as_of;
        result.source = source;
    } else {
        result.seconds = entry_seconds_from(period_start, entries);
        result.source = TotalsSource::ThisComputer;
    }
    return result;
}

Result<AgentTotals> load_agent_totals(Engine& engine, const TotalsRange& window, bool fetched) {
    const bool waiting = TRY(entries_waiting_upload(engine));

    TotalsSource source = TotalsSource::Offline;
    {
        auto state = TRY(lock_engine_state(engine));
        source = totals_source(state->connection_state, waiting, state->local_problem.has_value(),
                               fetched);
    }

    auto db = TRY(lock_store(engine));
    const domain::TotalsPeriod period = TRY(store::read_totals_period(*db));
    const auto totals = TRY(store::read_server_totals(*db));
    const auto entries = TRY(store::accepted_entries_since(
        *db, base::earlier_instant(window.week_start, window.month_start)));
    return compute_totals(period, window, totals, source, entries);
}

}  // namespace engine
