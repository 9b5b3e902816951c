#include "enrollment/device_grant.h"

#include <sodium.h>

#include "api/json_records.h"
#include "base/json_text.h"
#include "base/key_fingerprint.h"
#include "base/ordered_json.h"
#include "base/secret_buffer.h"
#include "base/strict_json.h"
#include "base/try.h"
#include "base/utf8.h"
#include "base/uuid_forms.h"
#include "domain/privacy_notice.h"
#include "url/server_address.h"

namespace enrollment {
namespace {

using nlohmann::json;

// The platform this agent tells the server it runs on.
constexpr std::string_view kPlatform = "linux";

std::unexpected<api::ApiError> undecodable() {
    return std::unexpected(api::ApiError::unexpected_response());
}

// Overwrites a text that held the device token before it is released.
class WipedOnExit {
  public:
    explicit WipedOnExit(std::string& text) : text_(text) {}
    ~WipedOnExit() { sodium_memzero(text_.data(), text_.size()); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

  private:
    std::string& text_;
};

std::expected<std::string, api::ApiError> text_field(const json& record, std::string_view key,
                                                     std::size_t index) {
    const auto field = api::record_field(record, key, index, 3);
    if (!field || !(*field)->is_string()) return undecodable();
    return (*field)->get<std::string>();
}

std::string enrollment_request_body(const GrantRequest& request) {
    base::OrderedJson body = base::OrderedJson::object();
    body["token"] = request.link.token;
    body["device_name"] = std::string(request.device_name);
    body["platform"] = kPlatform;
    body["privacy_notice_version"] = domain::kPrivacyNoticeVersion;
    return base::json_text(body);
}

}  // namespace

std::expected<EnrollmentBody, api::ApiError> decode_enrollment_body(std::string_view text) {
    // The answer's text holds the token, and so do the parser's own buffers
    // and the document, all freed before the parse returns: under this
    // scope they die wiped.
    const base::WipeFreedMemory wipe_parser_copies;
    auto document = base::parse_strict(text);
    if (!document) return undecodable();
    const json& record = *document;
    const auto token_field = api::record_field(record, "device_token", 1, 3);
    if (!token_field || !(*token_field)->is_string()) return undecodable();
    const auto& token = (*token_field)->get_ref<const std::string&>();

    const std::string device_id_text = TRY(text_field(record, "device_id", 0));
    const auto device_id = base::read_any_uuid_form(device_id_text);
    if (!device_id) return undecodable();
    std::string public_key = TRY(text_field(record, "public_key", 2));
    return EnrollmentBody{*device_id, base::SecretBuffer(token), std::move(public_key)};
}

std::expected<DeviceGrant, EnrollmentError> obtain_device_grant(const GrantRequest& request,
                                                                const api::HttpSettings& settings,
                                                                const TokenKeeper& tokens) {
    const std::string server = url::origin_text(request.link.server);
    api::ApiClient client = TRY(api::build_api_client(server, settings));
    auto enroll = api::agent_request(client, api::Method::Post, "/v1/enrollment");
    enroll.set_json_text(enrollment_request_body(request));
    api::Response response = TRY(api::send_agent_request(client, std::move(enroll)));
    std::string text = TRY(response.take_body());
    const WipedOnExit wipe_text(text);
    EnrollmentBody body = TRY(decode_enrollment_body(text));

    const auto key = TRY(api::decode_public_key(body.public_key));
    if (base::key_fingerprint_hex(key) != request.fingerprint_hex) {
        return std::unexpected(EnrollmentError(EnrollmentError::Kind::KeyChanged));
    }
    TRY(tokens.save(body.device_id, body.device_token));

    // From here on a failure takes the stored token away again, unless it
    // sits under the id of the enrollment being replaced, whose entry it
    // has overwritten.
    auto grant = [&]() -> std::expected<DeviceGrant, EnrollmentError> {
        api::ApiClient device_client = TRY(api::api_client_with_token(
            server, body.device_id, std::move(body.device_token), settings));
        api::AgentConfig config = TRY(api::fetch_agent_config(device_client));
        if (!base::same_x25519_key(config.public_key, key)) {
            return std::unexpected(EnrollmentError(EnrollmentError::Kind::KeyChanged));
        }
        return DeviceGrant{server, body.device_id, key, std::move(device_client),
                           std::move(config)};
    }();
    if (!grant && request.replaced_device_id != body.device_id) {
        (void)tokens.remove(body.device_id);
    }
    return grant;
}

}  // namespace enrollment
