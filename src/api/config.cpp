#include "api/config.h"

#include <sodium.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "api/json_records.h"
#include "base/strict_json.h"
#include "base/try.h"

namespace api {

namespace {

using base::JsonError;
using base::JsonErrorKind;
using nlohmann::json;

JsonError invalid(std::string message) {
    return JsonError{JsonErrorKind::WrongType, std::move(message)};
}

std::expected<domain::WorkMinimum::Mode, JsonError> decode_mode(const json& value) {
    std::string name;
    if (value.is_string()) {
        name = value.get<std::string>();
    } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        // The unit variant written as an object: {"day": null}.
        name = value.begin().key();
    } else {
        return std::unexpected(invalid("mode"));
    }
    if (name == "day") return domain::WorkMinimum::Mode::Day;
    if (name == "week") return domain::WorkMinimum::Mode::Week;
    return std::unexpected(invalid("mode"));
}

std::expected<domain::WorkMinimum, JsonError> decode_minimum(const json& value) {
    const json* work_days = nullptr;
    if (value.is_object()) {
        // "work_days" is accepted for "workDays"; both at once are one key
        // given twice.
        auto camel = value.find("workDays");
        auto snake = value.find("work_days");
        if (camel != value.end() && snake != value.end()) {
            return std::unexpected(
                JsonError{JsonErrorKind::DuplicateKey, "duplicate field workDays"});
        }
        if (camel != value.end()) work_days = &*camel;
        if (snake != value.end()) work_days = &*snake;
        if (work_days == nullptr) {
            return std::unexpected(JsonError{JsonErrorKind::MissingKey, "missing field workDays"});
        }
    }
    const json* mode_field = TRY(record_field(value, "mode", 0, 3));
    const json* minutes_field = TRY(record_field(value, "minutes", 1, 3));
    if (work_days == nullptr) work_days = TRY(record_field(value, "workDays", 2, 3));
    const auto mode = TRY(decode_mode(*mode_field));
    const std::uint32_t minutes = TRY(base::as_u32(*minutes_field, "minutes"));
    const std::uint8_t days = TRY(base::as_u8(*work_days, "workDays"));
    return domain::WorkMinimum{mode, minutes, days};
}

// A string key that may be absent or null.
std::expected<std::optional<std::string>, JsonError> optional_text(const json& body,
                                                                   std::string_view key) {
    return base::get_optional_string(body, key);
}

}  // namespace

std::expected<std::array<std::uint8_t, 32>, ApiError> decode_public_key(std::string_view base64) {
    std::array<std::uint8_t, 32> key{};
    // libsodium 1.0.18 reads every byte from 0x80 up as "/", which would let
    // another text stand for the same key; no Base64 text holds such bytes.
    if (std::ranges::any_of(base64, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return std::unexpected(ApiError::unexpected_response());
    }
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(key.data(), key.size(), base64.data(), base64.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != base64.data() + base64.size() || length != key.size()) {
        return std::unexpected(ApiError::unexpected_response());
    }
    return key;
}

std::expected<AgentConfig, ApiError> decode_agent_config(std::string_view text) {
    const auto bad = [] { return std::unexpected(ApiError::unexpected_response()); };
    auto document = base::parse_strict(text);
    if (!document || !document->is_object()) return bad();
    const json& body = *document;

    AgentConfig config;
    auto organization = base::get_string(body, "organization_name");
    auto member = base::get_string(body, "member_name");
    auto capture_template = base::get_string(body, "capture_template");
    auto idle = base::get_u32(body, "idle_minutes");
    auto key_text = base::get_string(body, "public_key");
    if (!organization || !member || !capture_template || !idle || !key_text) return bad();
    config.organization_name = std::move(*organization);
    config.member_name = std::move(*member);
    config.capture_template = std::move(*capture_template);
    config.idle_minutes = *idle;

    // null is refused here, unlike the optional texts below.
    if (auto tracking = body.find("track_app_usage"); tracking != body.end()) {
        auto value = base::as_bool(*tracking, "track_app_usage");
        if (!value) return bad();
        config.track_app_usage = *value;
    }
    if (auto minimum = body.find("minimum"); minimum != body.end() && !minimum->is_null()) {
        auto decoded = decode_minimum(*minimum);
        if (!decoded) return bad();
        config.minimum = *decoded;
    }

    auto member_version = optional_text(body, "member_privacy_notice_version");
    auto newest_version = optional_text(body, "newest_accepted_privacy_notice_version");
    auto accepted_version = optional_text(body, "accepted_privacy_notice_version");
    if (!member_version || !newest_version || !accepted_version) return bad();
    if (*member_version) {
        config.notice_version = std::move(*member_version);
    } else if (*newest_version) {
        config.notice_version = std::move(*newest_version);
    } else {
        config.notice_version = std::move(*accepted_version);
    }

    config.public_key = TRY(decode_public_key(*key_text));
    return config;
}

std::expected<AgentConfig, ApiError> fetch_agent_config(ApiClient& client) {
    auto response =
        TRY(send_agent_request(client, agent_request(client, Method::Get, "/v1/agent/config")));
    return decode_agent_config(TRY(response.take_body()));
}

}  // namespace api
