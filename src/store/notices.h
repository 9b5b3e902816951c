#pragma once
// Notices the member has seen or accepted, and the member's preferences.
#include <optional>
#include <string>
#include <string_view>

#include "domain/totals.h"
#include "store/connection.h"
#include "store/linked.h"

namespace store {

enum class NameNotice { Due, Seen };

[[nodiscard]] Result<std::optional<NameNotice>> read_name_notice(Connection& db);
[[nodiscard]] Result<void> save_name_notice(Connection& db, bool seen);
[[nodiscard]] Result<std::optional<std::string>> read_privacy_notice(Connection& db);
[[nodiscard]] Result<void> save_privacy_notice(Connection& db, std::string_view version);

[[nodiscard]] Result<void> save_totals_period(Connection& db, domain::TotalsPeriod period);
// The stored period; Week when none is stored or the text is not "month".
[[nodiscard]] Result<domain::TotalsPeriod> read_totals_period(Connection& db);

}  // namespace store
