#pragma once
#include <optional>

#include "store/connection.h"
#include "store/rows.h"

namespace store {

[[nodiscard]] Result<std::optional<ServerTotals>> read_server_totals(Connection& db);

}  // namespace store
