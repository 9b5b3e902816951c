#include "store/enrollment.h"

#include <algorithm>

#include "base/uuid.h"
#include "store/server_address.h"

namespace store {

namespace {

constexpr std::string_view kSelectEnrollment =
    "SELECT server_url, device_id, organization_name, member_name, public_key,\n"
    "                        capture_template, idle_minutes, track_app_usage FROM enrollment "
    "WHERE id = 1";

constexpr std::string_view kHasLocalData =
    "SELECT EXISTS (SELECT 1 FROM time_entries)\n"
    "                 OR EXISTS (SELECT 1 FROM screenshot_outbox)";

// The stored columns as they are, before any check.
struct StoredEnrollment {
    std::string server_url;
    std::string device_id;
    std::string organization_name;
    std::string member_name;
    Bytes public_key;
    std::string capture_template;
    std::uint32_t idle_minutes = 0;
    bool track_app_usage = false;
};

Result<StoredEnrollment> read_columns(const Statement& row) {
    StoredEnrollment stored;
    auto server_url = row.get_text(0);
    if (!server_url) return std::unexpected(server_url.error());
    stored.server_url = std::move(*server_url);
    auto device_id = row.get_text(1);
    if (!device_id) return std::unexpected(device_id.error());
    stored.device_id = std::move(*device_id);
    auto organization_name = row.get_text(2);
    if (!organization_name) return std::unexpected(organization_name.error());
    stored.organization_name = std::move(*organization_name);
    auto member_name = row.get_text(3);
    if (!member_name) return std::unexpected(member_name.error());
    stored.member_name = std::move(*member_name);
    auto public_key = row.get_blob(4);
    if (!public_key) return std::unexpected(public_key.error());
    stored.public_key = std::move(*public_key);
    auto capture_template = row.get_text(5);
    if (!capture_template) return std::unexpected(capture_template.error());
    stored.capture_template = std::move(*capture_template);
    auto idle_minutes = row.get_u32(6);
    if (!idle_minutes) return std::unexpected(idle_minutes.error());
    stored.idle_minutes = *idle_minutes;
    auto track_app_usage = row.get_bool(7);
    if (!track_app_usage) return std::unexpected(track_app_usage.error());
    stored.track_app_usage = *track_app_usage;
    return stored;
}

// The checks run in a fixed order, so that a row with several faults always
// reports the same one.
Result<Enrollment> checked(StoredEnrollment stored) {
    auto server_url = parse_server_address(stored.server_url);
    if (!server_url) {
        return std::unexpected(server_url.error() == ServerAddressError::NotHttps
                                   ? StoreError::server_not_allowed()
                                   : StoreError::invalid_enrollment());
    }
    auto device_id = base::canonical_uuid(stored.device_id);
    if (!device_id) return std::unexpected(StoreError::invalid_enrollment());

    Enrollment enrollment;
    if (stored.public_key.size() != enrollment.public_key.size()) {
        return std::unexpected(StoreError::invalid_enrollment());
    }
    std::copy(stored.public_key.begin(), stored.public_key.end(), enrollment.public_key.begin());
    enrollment.server_url = std::move(*server_url);
    enrollment.device_id = std::move(*device_id);
    enrollment.organization_name = std::move(stored.organization_name);
    enrollment.member_name = std::move(stored.member_name);
    enrollment.capture_template = std::move(stored.capture_template);
    enrollment.idle_minutes = stored.idle_minutes;
    enrollment.track_app_usage = stored.track_app_usage;
    return enrollment;
}

}  // namespace

Result<std::optional<Enrollment>> read_enrollment(Connection& db) {
    auto statement = db.prepare(kSelectEnrollment);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<Enrollment>{};
    auto stored = read_columns(*statement);
    if (!stored) return std::unexpected(stored.error());
    auto enrollment = checked(std::move(*stored));
    if (!enrollment) return std::unexpected(enrollment.error());
    return std::optional<Enrollment>(std::move(*enrollment));
}

Result<bool> has_local_data(Connection& db) {
    auto statement = db.prepare(kHasLocalData);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(StoreError::library("Query returned no rows"));
    return statement->get_bool(0);
}

}  // namespace store
