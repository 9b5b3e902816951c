#include "store/organization_settings.h"

namespace store {

namespace {

constexpr std::string_view kSaveEnrollmentSettings =
    "UPDATE enrollment\n             SET capture_template = ?1, idle_minutes = ?2, "
    "track_app_usage = ?3 WHERE id = 1";

constexpr std::string_view kClearAppUsage = "UPDATE time_entries SET app_usage = NULL";

}  // namespace

Result<void> save_enrollment_settings(Connection& db, const std::string& capture_template,
                                      std::uint32_t idle_minutes, bool track_app_usage) {
    auto updated = db.execute(kSaveEnrollmentSettings, capture_template,
                              static_cast<std::int64_t>(idle_minutes),
                              static_cast<std::int64_t>(track_app_usage ? 1 : 0));
    if (!updated) return std::unexpected(updated.error());
    return {};
}

Result<void> clear_recorded_app_usage(Connection& db) {
    auto cleared = db.execute(kClearAppUsage);
    if (!cleared) return std::unexpected(cleared.error());
    return {};
}

}  // namespace store
