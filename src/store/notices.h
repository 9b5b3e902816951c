#pragma once
// Notices the member has seen or accepted, and the member's preferences.
#include <optional>
#include <string>
#include <string_view>

#include "store/connection.h"

namespace store {

enum class NameNotice { Due, Seen };

// This build's privacy-notice version.
inline constexpr std::string_view kPrivacyNoticeVersion = "2026-12-14";

[[nodiscard]] Result<std::optional<NameNotice>> read_name_notice(Connection& db);
[[nodiscard]] Result<void> save_name_notice(Connection& db, bool seen);
[[nodiscard]] Result<std::optional<std::string>> read_privacy_notice(Connection& db);
[[nodiscard]] Result<void> save_privacy_notice(Connection& db, std::string_view version);

// Whether a privacy-notice version is a "YYYY-MM-DD" date that exists, the
// only form a version can take.
[[nodiscard]] bool is_privacy_notice_version(std::string_view version);

// Whether a stored version counts as accepting this build's notice: a
// version date on or after kPrivacyNoticeVersion. Any other text, whatever a
// server wrote there, is not an acceptance.
[[nodiscard]] bool privacy_version_accepted(const std::optional<std::string>& stored);

enum class TotalsPeriod { Week, Month };
[[nodiscard]] Result<void> save_totals_period(Connection& db, TotalsPeriod period);
// The stored period; Week when none is stored or the text is not "month".
[[nodiscard]] Result<TotalsPeriod> read_totals_period(Connection& db);

}  // namespace store
