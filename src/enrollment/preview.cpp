#include "enrollment/preview.h"

#include <algorithm>
#include <string>

#include "api/config.h"
#include "base/json_text.h"
#include "base/key_fingerprint.h"
#include "base/strict_json.h"
#include "base/try.h"
#include "domain/privacy_notice.h"

namespace enrollment {
namespace {

using nlohmann::json;

std::unexpected<api::ApiError> undecodable() {
    return std::unexpected(api::ApiError::unexpected_response());
}

// A key that may be absent or null; any other type than text is refused.
std::expected<std::optional<std::string>, api::ApiError> optional_text(const json& body,
                                                                       std::string_view key) {
    const auto found = body.find(key);
    if (found == body.end() || found->is_null()) return std::optional<std::string>();
    if (!found->is_string()) return undecodable();
    return std::optional<std::string>(found->get<std::string>());
}

std::expected<std::optional<std::vector<std::string>>, api::ApiError> optional_text_list(
    const json& body, std::string_view key) {
    const auto found = body.find(key);
    if (found == body.end() || found->is_null()) return std::optional<std::vector<std::string>>();
    if (!found->is_array()) return undecodable();
    std::vector<std::string> texts;
    for (const auto& element : *found) {
        if (!element.is_string()) return undecodable();
        texts.push_back(element.get<std::string>());
    }
    return std::optional<std::vector<std::string>>(std::move(texts));
}

std::expected<std::string, api::ApiError> required_text(const json& body, std::string_view key) {
    auto text = base::get_string(body, key);
    if (!text) return undecodable();
    return std::move(*text);
}

}  // namespace

NoticeComparison compare_privacy_notice_versions(const NoticeVersions& versions) {
    std::vector<std::string_view> judged;
    if (versions.accepted_privacy_notice_versions) {
        judged.assign(versions.accepted_privacy_notice_versions->begin(),
                      versions.accepted_privacy_notice_versions->end());
    } else {
        judged.push_back(versions.privacy_notice_version);
        if (versions.current_privacy_notice_version) {
            judged.push_back(*versions.current_privacy_notice_version);
        }
        if (versions.newest_privacy_notice_version) {
            judged.push_back(*versions.newest_privacy_notice_version);
        }
    }
    const std::string_view ours = domain::kPrivacyNoticeVersion;
    if (std::ranges::find(judged, ours) != judged.end()) return NoticeComparison::Held;
    if (judged.empty()) return NoticeComparison::NotHeld;
    // std::string_view compares bytes as unsigned, a prefix being smaller.
    return *std::ranges::max_element(judged) > ours ? NoticeComparison::Newer
                                                    : NoticeComparison::NotHeld;
}

std::expected<PreviewBody, api::ApiError> decode_preview_body(std::string_view text) {
    const auto document = base::parse_strict(text);
    if (!document || !document->is_object()) return undecodable();
    const json& body = *document;
    PreviewBody decoded;
    decoded.organization_name = TRY(required_text(body, "organization_name"));
    decoded.member_name = TRY(required_text(body, "member_name"));
    decoded.public_key = TRY(required_text(body, "public_key"));
    decoded.key_fingerprint = TRY(required_text(body, "key_fingerprint"));
    decoded.notices.privacy_notice_version = TRY(required_text(body, "privacy_notice_version"));
    decoded.notices.current_privacy_notice_version =
        TRY(optional_text(body, "current_privacy_notice_version"));
    decoded.notices.newest_privacy_notice_version =
        TRY(optional_text(body, "newest_privacy_notice_version"));
    decoded.notices.accepted_privacy_notice_versions =
        TRY(optional_text_list(body, "accepted_privacy_notice_versions"));
    return decoded;
}

std::string shown_server(const url::Url& server) {
    std::string shown = server.host.value_or("");
    if (server.port) {
        // Appended in two steps: GCC 12 at -O3 warns of an overlapping copy
        // (-Wrestrict) in the temporary that ":" + std::to_string() makes.
        shown += ':';
        shown += std::to_string(*server.port);
    }
    return shown;
}

base::OrderedJson EnrollmentPreview::to_json() const {
    base::OrderedJson out = base::OrderedJson::object();
    out["serverHost"] = server_host;
    out["organizationName"] = organization_name;
    out["memberName"] = member_name;
    out["fingerprint"] = fingerprint;
    out["fingerprintHex"] = fingerprint_hex;
    return out;
}

std::expected<EnrollmentPreview, EnrollmentError> fetch_enrollment_preview(
    std::string_view link_text, const api::HttpSettings& settings) {
    const InvitationLink link = TRY(parse_invitation_link(link_text));
    api::ApiClient client = TRY(api::build_api_client(link.server.href(), settings));

    base::OrderedJson request_body = base::OrderedJson::object();
    request_body["token"] = link.token;
    auto request = api::agent_request(client, api::Method::Post, "/v1/enrollment/preview");
    request.set_json_text(base::json_text(request_body));
    api::Response response = TRY(api::send_agent_request(client, std::move(request)));
    const std::string text = TRY(response.take_body());
    const PreviewBody body = TRY(decode_preview_body(text));

    const auto key = TRY(api::decode_public_key(body.public_key));
    const std::string fingerprint_hex = base::key_fingerprint_hex(key);
    if (body.key_fingerprint != fingerprint_hex) {
        return std::unexpected(api::ApiError::unexpected_response());
    }
    switch (compare_privacy_notice_versions(body.notices)) {
        case NoticeComparison::Held:
            break;
        case NoticeComparison::Newer:
            return std::unexpected(EnrollmentError(EnrollmentError::Kind::NoticeTooOld));
        case NoticeComparison::NotHeld:
            return std::unexpected(EnrollmentError(EnrollmentError::Kind::NoticeMissingOnServer));
    }
    return EnrollmentPreview{
        .server_host = shown_server(link.server),
        .organization_name = body.organization_name,
        .member_name = body.member_name,
        .fingerprint = base::group_fingerprint(fingerprint_hex),
        .fingerprint_hex = fingerprint_hex,
    };
}

}  // namespace enrollment
