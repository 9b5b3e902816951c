#pragma once
// What the organization's agent configuration decides for this computer, as
// the settings refresh stores it: the enrollment's capture template, idle
// limit and usage-tracking flag, and the dropping of usage already recorded.
#include <cstdint>
#include <string>

#include "store/connection.h"
#include "store/linked.h"

namespace store {

// Writes the three settings into the enrollment row. Fails with the
// statement's StoreError; no enrollment row changes nothing.
[[nodiscard]] Result<void> save_enrollment_settings(Connection& db,
                                                    const std::string& capture_template,
                                                    std::uint32_t idle_minutes,
                                                    bool track_app_usage);

// Forgets the application usage of every time entry, for an organization
// that stopped tracking it.
[[nodiscard]] Result<void> clear_recorded_app_usage(Connection& db);

}  // namespace store
