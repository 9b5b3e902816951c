#pragma once
// The server's week and month totals: the request, its answer and the row
// they are kept in.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "api/client.h"
#include "api/error.h"
#include "engine/totals.h"
#include "store/connection.h"

namespace synchro {

// The answer of GET "/v1/agent/totals?week_start=…&month_start=…".
struct TotalsBody {
    std::optional<std::int64_t> day_seconds;
    std::int64_t week_seconds = 0;
    std::int64_t month_seconds = 0;
    base::DateTime as_of{};
    bool operator==(const TotalsBody&) const = default;
};

// The request's path with both starts in UTC RFC 3339; RequestNotPrepared
// when a start lies outside the years 0000 to 9999.
[[nodiscard]] std::expected<std::string, api::ApiError> totals_path(
    const engine::TotalsRange& range);

// An object (unknown keys skipped) or the array of day_seconds,
// week_seconds, month_seconds, as_of; UnexpectedResponse otherwise.
[[nodiscard]] std::expected<TotalsBody, api::ApiError> decode_totals_body(std::string_view body);

// Sends the request and decodes its answer.
[[nodiscard]] std::expected<TotalsBody, api::ApiError> fetch_server_totals(
    api::ApiClient& client, const engine::TotalsRange& range);

// Writes the single server_totals row for the requested window.
[[nodiscard]] store::Result<void> store_server_totals(store::Connection& db,
                                                      const engine::TotalsRange& range,
                                                      const TotalsBody& totals);

}  // namespace synchro
