#include "store/enrollment.h"

#include <algorithm>

#include "base/uuid.h"
#include "store/row_reader.h"
#include "store/rows.h"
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
    RowReader read(row);
    StoredEnrollment stored;
    stored.server_url = TRY(read.text());
    stored.device_id = TRY(read.text());
    stored.organization_name = TRY(read.text());
    stored.member_name = TRY(read.text());
    stored.public_key = TRY(read.blob());
    stored.capture_template = TRY(read.text());
    stored.idle_minutes = TRY(read.u32());
    stored.track_app_usage = TRY(read.boolean());
    return stored;
}

// The checks run in a fixed order, so that a row with several faults always
// reports the same one.
Result<domain::Enrollment> checked(StoredEnrollment stored) {
    auto server_url = parse_server_address(stored.server_url);
    if (!server_url) {
        return std::unexpected(server_url.error() == ServerAddressError::NotHttps
                                   ? domain::StoreError::server_not_allowed()
                                   : domain::StoreError::invalid_enrollment());
    }
    auto device_id = base::canonical_uuid(stored.device_id);
    if (!device_id) return std::unexpected(domain::StoreError::invalid_enrollment());

    domain::Enrollment enrollment;
    if (stored.public_key.size() != enrollment.public_key.size()) {
        return std::unexpected(domain::StoreError::invalid_enrollment());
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

Result<std::optional<domain::Enrollment>> read_enrollment(Connection& db) {
    return optional_row(db, kSelectEnrollment,
                        [](const Statement& row) -> Result<domain::Enrollment> {
                            return checked(TRY(read_columns(row)));
                        });
}

Result<bool> has_local_data(Connection& db) {
    return single_row(db, kHasLocalData,
                      [](const Statement& row) { return RowReader(row).boolean(); });
}

}  // namespace store
