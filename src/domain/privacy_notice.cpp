#include "domain/privacy_notice.h"

#include "base/local_day.h"

namespace domain {

bool is_privacy_notice_version(std::string_view version) {
    return base::parse_iso_date(version).has_value();
}

bool privacy_version_accepted(const std::optional<std::string>& stored) {
    if (!stored || !is_privacy_notice_version(*stored)) return false;
    // Both are dates written the same way, so the order of the texts is the
    // order of the dates.
    return std::string_view(*stored) >= kPrivacyNoticeVersion;
}

}  // namespace domain
