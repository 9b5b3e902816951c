#pragma once
// The notices the member has seen or accepted, and the member's preferences,
// as engine operations under the store lock.
#include <optional>
#include <string>

#include "domain/totals.h"
#include "engine/engine.h"

namespace engine {

// At the first start of a build with the name notice: "due" on an enrolled
// computer, "seen" on a new one. An existing row is never touched.
[[nodiscard]] Result<void> init_name_notice(Engine& engine);
[[nodiscard]] Result<std::optional<std::string>> load_privacy_notice(Engine& engine);
[[nodiscard]] Result<bool> privacy_notice_accepted(Engine& engine);
[[nodiscard]] Result<void> accept_privacy_notice_locally(Engine& engine);
// The member has read the name notice: it is not shown again.
[[nodiscard]] Result<void> dismiss_name_notice(Engine& engine);
[[nodiscard]] Result<void> save_totals_period(Engine& engine, domain::TotalsPeriod period);

}  // namespace engine
