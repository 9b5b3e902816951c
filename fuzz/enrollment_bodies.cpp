// The server's answers during enrollment, the preview and the grant: each
// reader refuses with UnexpectedResponse only, and what it accepts, written
// back plainly (the grant in both its object and array forms), reads again
// as the same answer; the device id is always lower-case hyphenated.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/config.h"
#include "check.h"
#include "enrollment/device_grant.h"
#include "enrollment/preview.h"

namespace {

using nlohmann::json;

bool is_canonical_uuid(std::string_view id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

json optional_text(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

bool same_preview(const enrollment::PreviewBody& a, const enrollment::PreviewBody& b) {
    return a.organization_name == b.organization_name && a.member_name == b.member_name &&
           a.public_key == b.public_key && a.key_fingerprint == b.key_fingerprint &&
           a.notices.privacy_notice_version == b.notices.privacy_notice_version &&
           a.notices.current_privacy_notice_version == b.notices.current_privacy_notice_version &&
           a.notices.newest_privacy_notice_version == b.notices.newest_privacy_notice_version &&
           a.notices.accepted_privacy_notice_versions == b.notices.accepted_privacy_notice_versions;
}

void check_preview(std::string_view text) {
    const auto body = enrollment::decode_preview_body(text);
    if (!body) {
        FUZZ_REQUIRE(body.error() == api::ApiError::unexpected_response());
        return;
    }
    const auto& notices = body->notices;
    const json written = {
        {"organization_name", body->organization_name},
        {"member_name", body->member_name},
        {"public_key", body->public_key},
        {"key_fingerprint", body->key_fingerprint},
        {"privacy_notice_version", notices.privacy_notice_version},
        {"current_privacy_notice_version", optional_text(notices.current_privacy_notice_version)},
        {"newest_privacy_notice_version", optional_text(notices.newest_privacy_notice_version)},
        {"accepted_privacy_notice_versions", notices.accepted_privacy_notice_versions
                                                 ? json(*notices.accepted_privacy_notice_versions)
                                                 : json(nullptr)},
    };
    const auto again = enrollment::decode_preview_body(written.dump());
    FUZZ_REQUIRE(again.has_value() && same_preview(*again, *body));
    // Judged the same way whatever order the server listed the versions in.
    if (notices.accepted_privacy_notice_versions) {
        auto reversed = notices;
        std::ranges::reverse(*reversed.accepted_privacy_notice_versions);
        FUZZ_REQUIRE(enrollment::compare_privacy_notice_versions(reversed) ==
                     enrollment::compare_privacy_notice_versions(notices));
    }
    (void)api::decode_public_key(body->public_key);
}

void check_grant(std::string_view text) {
    const auto body = enrollment::decode_enrollment_body(text);
    if (!body) {
        FUZZ_REQUIRE(body.error() == api::ApiError::unexpected_response());
        return;
    }
    FUZZ_REQUIRE(is_canonical_uuid(body->device_id));
    const std::string token(body->device_token.text());
    for (const json& written : {
             json{{"device_id", body->device_id},
                  {"device_token", token},
                  {"public_key", body->public_key}},
             json::array({body->device_id, token, body->public_key}),
         }) {
        const auto again = enrollment::decode_enrollment_body(written.dump());
        FUZZ_REQUIRE(again.has_value());
        FUZZ_REQUIRE(again->device_id == body->device_id);
        FUZZ_REQUIRE(again->device_token.text() == token);
        FUZZ_REQUIRE(again->public_key == body->public_key);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::kMaxInput) return 0;
    const auto text = fuzz::text_of(data, size);
    check_preview(text);
    check_grant(text);
    return 0;
}
