#pragma once
// The agent configuration the organization's server gives its agents:
// GET "/v1/agent/config".
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/client.h"
#include "api/error.h"
#include "domain/work_minimum.h"

namespace api {

struct AgentConfig {
    std::string organization_name;
    std::string member_name;
    // "every_5_min", "random_15_min", "time_only", or a name this build
    // does not know (captured every 600 s).
    std::string capture_template;
    // The organization's X25519 public key.
    std::array<std::uint8_t, 32> public_key{};
    std::uint32_t idle_minutes = 0;
    bool track_app_usage = false;
    // None when absent or null. work_days holds bits 0 (Monday) to 6.
    std::optional<domain::WorkMinimum> minimum;
    // The first present of member_privacy_notice_version,
    // newest_accepted_privacy_notice_version, accepted_privacy_notice_version.
    std::optional<std::string> notice_version;
    bool operator==(const AgentConfig&) const = default;
};

// Fetches and decodes the configuration with the client's credentials. The
// send's ApiError comes back unchanged; a 2xx body that cannot be read or
// decoded, or whose key is not 32 bytes, is UnexpectedResponse.
[[nodiscard]] std::expected<AgentConfig, ApiError> fetch_agent_config(ApiClient& client);

// The decoding step alone, for a body already read: UnexpectedResponse for
// anything that is not a valid configuration.
[[nodiscard]] std::expected<AgentConfig, ApiError> decode_agent_config(std::string_view body);

// Standard Base64 with canonical padding that decodes to exactly 32 bytes;
// UnexpectedResponse otherwise. Also used for the keys of the enrollment
// answers.
[[nodiscard]] std::expected<std::array<std::uint8_t, 32>, ApiError> decode_public_key(
    std::string_view base64);

}  // namespace api
