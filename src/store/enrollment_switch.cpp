#include "store/enrollment_switch.h"

#include "base/try.h"

namespace store {

Result<void> switch_enrollment(Connection& db, const domain::Enrollment& enrollment) {
    Transaction transaction = TRY(Transaction::begin(db));
    TRY(
        db.execute_batch("DELETE FROM screenshot_outbox;"
                         "DELETE FROM time_entries;"
                         "DELETE FROM server_totals;"
                         "DELETE FROM day_plans;"
                         "DELETE FROM breaks;"
                         "DELETE FROM sent_screenshots;"
                         "DELETE FROM unfinished_deletions;"
                         "DELETE FROM pending_discards;"
                         "DELETE FROM activity_events;"
                         "DELETE FROM auto_stop;"));
    TRY(
        db.execute("INSERT OR REPLACE INTO enrollment "
                   "(id, server_url, device_id, organization_name, member_name, public_key, "
                   "capture_template, idle_minutes, track_app_usage) "
                   "VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                   enrollment.server_url, enrollment.device_id, enrollment.organization_name,
                   enrollment.member_name, std::span<const std::uint8_t>(enrollment.public_key),
                   enrollment.capture_template, static_cast<std::int64_t>(enrollment.idle_minutes),
                   enrollment.track_app_usage ? 1 : 0));
    return transaction.commit();
}

}  // namespace store
