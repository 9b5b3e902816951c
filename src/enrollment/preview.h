#pragma once
// What an invitation leads to, asked of the server before anything on this
// computer changes: POST "/v1/enrollment/preview".
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"
#include "base/ordered_json.h"
#include "enrollment/error.h"
#include "url/url.h"

namespace enrollment {

// The server's privacy-notice versions, compared as texts, never parsed.
struct NoticeVersions {
    std::string privacy_notice_version;
    std::optional<std::string> current_privacy_notice_version;
    std::optional<std::string> newest_privacy_notice_version;
    // When present (even empty) it alone is judged.
    std::optional<std::vector<std::string>> accepted_privacy_notice_versions;
};

enum class NoticeComparison {
    Held,     // the judged versions hold this build's
    Newer,    // they don't, and their greatest is later than this build's
    NotHeld,  // they don't, and they are empty or their greatest is earlier
};

[[nodiscard]] NoticeComparison compare_privacy_notice_versions(const NoticeVersions& versions);

struct PreviewBody {
    std::string organization_name;
    std::string member_name;
    std::string public_key;
    std::string key_fingerprint;
    NoticeVersions notices;
};

// A JSON object (no array form); unknown keys skipped. UnexpectedResponse
// for a duplicate or missing key, a value of another type, trailing text.
[[nodiscard]] std::expected<PreviewBody, api::ApiError> decode_preview_body(std::string_view body);

// The server as the review names it to the member: its host, with ":" and
// the port when the port is not 443. On shared hosting another port of the
// same host can be another organization, so the port is never left out.
[[nodiscard]] std::string shown_server(const url::Url& server);

// The answer of preview_enrollment.
struct EnrollmentPreview {
    std::string server_host;  // shown_server of the link's server
    std::string organization_name;
    std::string member_name;
    std::string fingerprint;      // 8 groups of 4 hex digits
    std::string fingerprint_hex;  // 32 lower-case hex digits

    // {serverHost, organizationName, memberName, fingerprint, fingerprintHex}
    [[nodiscard]] base::OrderedJson to_json() const;
};

// Parses the link, asks its server, checks the key against its fingerprint
// and the privacy notices against this build's. Touches no local state.
[[nodiscard]] std::expected<EnrollmentPreview, EnrollmentError> fetch_enrollment_preview(
    std::string_view link_text, const api::HttpSettings& settings = {});

}  // namespace enrollment
