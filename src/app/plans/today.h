#pragma once
// Everything the Today window and the popover show about one local day,
// gathered in one call.
#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "base/time.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "plan/today.h"

namespace app {

// Why the day could not be gathered: a plan failure (the plan's own errors,
// the poisoned store lock, the store's) or an engine error.
class TodayFailure {
  public:
    TodayFailure(engine::PlanFailure failure) : error_(std::move(failure)) {}      // NOLINT
    TodayFailure(engine::PlanError error) : error_(engine::PlanFailure(error)) {}  // NOLINT
    TodayFailure(engine::EngineError error) : error_(std::move(error)) {}          // NOLINT

    [[nodiscard]] std::string user_text() const {
        return std::visit([](const auto& error) { return error.user_text(); }, error_);
    }

  private:
    std::variant<engine::PlanFailure, engine::EngineError> error_;
};

// The day's plan (a routine fills a day without one, and that plan is
// stored), the break seconds of the 24 hours from the day start, the logged
// seconds per work block, the open break, the work minimum and whether the
// privacy notice is accepted. Each read takes and releases its own lock.
// Fails with the plan's errors, "the local database lock is poisoned", the
// store's errors, "the time zone offset is not valid", or an engine error.
[[nodiscard]] std::expected<plan::TodayPlan, TodayFailure> gather_today_plan(
    engine::Engine& engine, const plan::LocalDay& local, std::int64_t day_start_ms,
    base::DateTime now);

}  // namespace app
