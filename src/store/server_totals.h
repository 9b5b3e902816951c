#pragma once
// The server totals the agent last fetched.
#include <optional>

#include "domain/totals.h"
#include "store/connection.h"
#include "store/linked.h"

namespace store {

[[nodiscard]] Result<std::optional<domain::ServerTotals>> read_server_totals(Connection& db);
// Replaces the one stored row.
[[nodiscard]] Result<void> write_server_totals(Connection& db, const domain::ServerTotals& totals);

}  // namespace store
