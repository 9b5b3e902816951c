#include "sync/totals.h"

#include "api/json_records.h"
#include "base/strict_json.h"
#include "base/try.h"
#include "store/server_totals.h"
#include "sync/wire.h"
#include "sync/wire_time.h"

namespace synchro {

std::expected<std::string, api::ApiError> totals_path(const engine::TotalsRange& range) {
    // Written in full (fractions of a second included) rather than to the
    // millisecond: the server counts from the very instant asked for.
    const auto week = base::format_rfc3339(range.week_start);
    const auto month = base::format_rfc3339(range.month_start);
    if (!week || !month) return std::unexpected(api::ApiError::request_not_prepared());
    return "/v1/agent/totals?week_start=" + *week + "&month_start=" + *month;
}

std::expected<TotalsBody, api::ApiError> decode_totals_body(std::string_view body) {
    const auto unexpected = [] { return std::unexpected(api::ApiError::unexpected_response()); };
    auto document = base::parse_strict(body);
    if (!document) return unexpected();
    TotalsBody totals;
    auto day = api::optional_record_field(*document, "day_seconds", 0, 4);
    auto week = api::record_field(*document, "week_seconds", 1, 4);
    auto month = api::record_field(*document, "month_seconds", 2, 4);
    auto as_of = api::record_field(*document, "as_of", 3, 4);
    if (!day || !week || !month || !as_of) return unexpected();
    if (*day != nullptr && !(*day)->is_null()) {
        auto seconds = base::as_i64(**day, "day_seconds");
        if (!seconds) return unexpected();
        totals.day_seconds = *seconds;
    }
    auto week_seconds = base::as_i64(**week, "week_seconds");
    auto month_seconds = base::as_i64(**month, "month_seconds");
    if (!week_seconds || !month_seconds || !(*as_of)->is_string()) return unexpected();
    auto moment = parse_rfc3339((*as_of)->get<std::string>());
    if (!moment) return unexpected();
    totals.week_seconds = *week_seconds;
    totals.month_seconds = *month_seconds;
    totals.as_of = *moment;
    return totals;
}

std::expected<TotalsBody, api::ApiError> fetch_server_totals(api::ApiClient& client,
                                                             const engine::TotalsRange& range) {
    const std::string path = TRY(totals_path(range));
    auto sent =
        TRY(api::send_agent_request(client, api::agent_request(client, api::Method::Get, path)));
    return decode_totals_body(TRY(sent.take_body()));
}

store::Result<void> store_server_totals(store::Connection& db, const engine::TotalsRange& range,
                                        const TotalsBody& totals) {
    return store::write_server_totals(
        db, domain::ServerTotals{range.week_start, range.month_start, totals.as_of,
                                 totals.week_seconds, totals.month_seconds, totals.day_seconds});
}

}  // namespace synchro
