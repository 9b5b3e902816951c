#pragma once
// The application-usage summary of a time entry: whether to sample, and
// sealing what was sampled.
#include <chrono>
#include <optional>
#include <string>

#include "base/time.h"
#include "domain/time_entry.h"
#include "engine/engine.h"

namespace engine {

// Whether the activity sampler should note the application in use: enrolled
// with app-usage tracking on, an entry running, the organization key unchanged.
[[nodiscard]] Result<bool> should_sample_app_usage(Engine& engine);

// Notes one sample of the application in front (none while the popover or
// nothing is in front) for the entry that records, if one does; the sample
// goes into memory only, to be sealed with the entry's summary later.
[[nodiscard]] Result<void> record_app_sample(Engine& engine, base::MonoTime now,
                                             std::chrono::seconds idle_for,
                                             const std::optional<std::string>& app_name);

// Whether the tracker holds usage of this entry that a summary would carry;
// without any, sealing stores nothing and reads nothing.
[[nodiscard]] Result<bool> has_app_usage_to_seal(Engine& engine, const domain::TimeEntry& entry);

}  // namespace engine
