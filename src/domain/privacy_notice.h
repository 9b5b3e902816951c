#pragma once
// The privacy notice's version: the one this build shows, which enrolling
// and accepting send to the server, and whether a version counts as
// accepting it.
#include <optional>
#include <string>
#include <string_view>

namespace domain {

// This build's privacy-notice version.
inline constexpr std::string_view kPrivacyNoticeVersion = "2026-12-14";

// Whether a privacy-notice version is a "YYYY-MM-DD" date that exists, the
// only form a version can take.
[[nodiscard]] bool is_privacy_notice_version(std::string_view version);

// Whether a stored version counts as accepting this build's notice: a
// version date on or after kPrivacyNoticeVersion. Any other text, whatever a
// server wrote there, is not an acceptance.
[[nodiscard]] bool privacy_version_accepted(const std::optional<std::string>& stored);

}  // namespace domain
