#pragma once
// The server totals the agent last fetched.
#include <optional>

#include "store/connection.h"
#include "store/rows.h"

namespace store {

[[nodiscard]] Result<std::optional<ServerTotals>> read_server_totals(Connection& db);
// Replaces the one stored row.
[[nodiscard]] Result<void> write_server_totals(Connection& db, const ServerTotals& totals);

}  // namespace store
