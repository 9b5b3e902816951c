// Decoding of the agent configuration, and its fetch from the fake server.
#include "api/config.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "support/fake_server.h"

namespace {

using api::ApiError;
using Kind = api::ApiError::Kind;
using nlohmann::json;

const std::string kKey = base::encode_base64(std::vector<std::uint8_t>(32, 7));

json minimal() {
    return json{{"organization_name", "Acme"},
                {"member_name", "Ana"},
                {"capture_template", "every_5_min"},
                {"idle_minutes", 5},
                {"public_key", kKey}};
}

// The minimal body with `fragment` spliced in as raw JSON text before the
// closing brace, for cases json cannot build (duplicates, 5.0).
std::string with_raw(const std::string& fragment) {
    std::string text = minimal().dump();
    text.pop_back();
    return text + "," + fragment + "}";
}

TEST(AgentConfigDecoding, MinimalBodyGivesDefaults) {
    auto config = api::decode_agent_config(minimal().dump());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->organization_name, "Acme");
    EXPECT_EQ(config->member_name, "Ana");
    EXPECT_EQ(config->capture_template, "every_5_min");
    EXPECT_EQ(config->idle_minutes, 5u);
    EXPECT_EQ(config->public_key,
              (std::array<std::uint8_t, 32>{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                                            7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}));
    EXPECT_FALSE(config->track_app_usage);
    EXPECT_EQ(config->minimum, std::nullopt);
    EXPECT_EQ(config->notice_version, std::nullopt);
}

TEST(AgentConfigDecoding, AcceptedVariants) {
    using Mode = domain::WorkMinimum::Mode;
    struct Case {
        std::string name;
        std::string body;
        std::function<void(const api::AgentConfig&)> check;
    };
    const std::vector<Case> cases = {
        {"tracking_on", with_raw(R"("track_app_usage":true)"),
         [](auto& c) { EXPECT_TRUE(c.track_app_usage); }},
        {"idle_zero",
         [] {
             auto b = minimal();
             b["idle_minutes"] = 0;
             return b.dump();
         }(),
         [](auto& c) { EXPECT_EQ(c.idle_minutes, 0u); }},
        {"idle_max_u32",
         [] {
             auto b = minimal();
             b["idle_minutes"] = 4294967295u;
             return b.dump();
         }(),
         [](auto& c) { EXPECT_EQ(c.idle_minutes, 4294967295u); }},
        {"minimum_null", with_raw(R"("minimum":null)"),
         [](auto& c) { EXPECT_EQ(c.minimum, std::nullopt); }},
        {"minimum_object",
         with_raw(R"("minimum":{"mode":"week","minutes":2400,"workDays":31,"x":1})"),
         [](auto& c) { EXPECT_EQ(c.minimum, (domain::WorkMinimum{Mode::Week, 2400, 31})); }},
        {"minimum_snake_work_days",
         with_raw(R"("minimum":{"mode":"day","minutes":480,"work_days":127})"),
         [](auto& c) { EXPECT_EQ(c.minimum, (domain::WorkMinimum{Mode::Day, 480, 127})); }},
        {"minimum_array", with_raw(R"("minimum":["day",60,1])"),
         [](auto& c) { EXPECT_EQ(c.minimum, (domain::WorkMinimum{Mode::Day, 60, 1})); }},
        {"minimum_mode_as_object",
         with_raw(R"("minimum":{"mode":{"week":null},"minutes":1,"workDays":0})"),
         [](auto& c) { EXPECT_EQ(c.minimum, (domain::WorkMinimum{Mode::Week, 1, 0})); }},
        {"unknown_key_ignored", with_raw(R"("future_setting":{"a":[1,2.5]})"), [](auto&) {}},
        {"notice_member_first",
         with_raw(
             R"("accepted_privacy_notice_version":"a","newest_accepted_privacy_notice_version":"n","member_privacy_notice_version":"m")"),
         [](auto& c) { EXPECT_EQ(c.notice_version, "m"); }},
        {"notice_newest_when_member_null",
         with_raw(
             R"("member_privacy_notice_version":null,"newest_accepted_privacy_notice_version":"n","accepted_privacy_notice_version":"a")"),
         [](auto& c) { EXPECT_EQ(c.notice_version, "n"); }},
        {"notice_accepted_alone", with_raw(R"("accepted_privacy_notice_version":"2026-12-14")"),
         [](auto& c) { EXPECT_EQ(c.notice_version, "2026-12-14"); }},
        {"surrounding_whitespace", " \n" + minimal().dump() + "\t ", [](auto&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = api::decode_agent_config(c.body);
        ASSERT_TRUE(config) << c.body;
        c.check(*config);
    }
}

TEST(AgentConfigDecoding, RefusedBodiesAreUnexpectedResponses) {
    const auto without = [](const char* key) {
        auto b = minimal();
        b.erase(key);
        return b.dump();
    };
    const auto replaced = [](const char* key, json value) {
        auto b = minimal();
        b[key] = value;
        return b.dump();
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"array_in_place_of_object", '[' + minimal().dump() + ']'},
        {"trailing_text", minimal().dump() + "x"},
        {"missing_organization_name", without("organization_name")},
        {"missing_member_name", without("member_name")},
        {"missing_capture_template", without("capture_template")},
        {"missing_idle_minutes", without("idle_minutes")},
        {"missing_public_key", without("public_key")},
        {"duplicate_required_key", with_raw(R"("idle_minutes":6)")},
        {"duplicate_notice_key",
         with_raw(
             R"("accepted_privacy_notice_version":"a","accepted_privacy_notice_version":"b")")},
        {"idle_with_fraction",
         [] {
             auto t = minimal().dump();
             t.replace(t.find("\"idle_minutes\":5"), 16, "\"idle_minutes\":5.0");
             return t;
         }()},
        {"idle_with_exponent", replaced("idle_minutes", 1e3)},
        {"idle_negative", replaced("idle_minutes", -1)},
        {"idle_too_large", replaced("idle_minutes", 4294967296ull)},
        {"idle_as_string", replaced("idle_minutes", "5")},
        {"name_as_number", replaced("member_name", 3)},
        {"template_null", replaced("capture_template", nullptr)},
        {"tracking_null", with_raw(R"("track_app_usage":null)")},
        {"tracking_as_number", with_raw(R"("track_app_usage":1)")},
        {"notice_as_number", with_raw(R"("member_privacy_notice_version":5)")},
        {"minimum_both_work_day_keys",
         with_raw(R"("minimum":{"mode":"day","minutes":1,"workDays":1,"work_days":1})")},
        {"minimum_missing_minutes", with_raw(R"("minimum":{"mode":"day","workDays":1})")},
        {"minimum_array_too_short", with_raw(R"("minimum":["day",60])")},
        {"minimum_array_too_long", with_raw(R"("minimum":["day",60,1,2])")},
        {"minimum_unknown_mode",
         with_raw(R"("minimum":{"mode":"month","minutes":1,"workDays":1})")},
        {"minimum_mode_object_with_value",
         with_raw(R"("minimum":{"mode":{"day":1},"minutes":1,"workDays":1})")},
        {"minimum_work_days_over_255",
         with_raw(R"("minimum":{"mode":"day","minutes":1,"workDays":256})")},
        {"key_without_padding", replaced("public_key", kKey.substr(0, kKey.size() - 1))},
        {"key_31_bytes",
         replaced("public_key", base::encode_base64(std::vector<std::uint8_t>(31, 1)))},
        {"key_33_bytes",
         replaced("public_key", base::encode_base64(std::vector<std::uint8_t>(33, 1)))},
        {"key_url_safe_alphabet",
         replaced("public_key",
                  base::encode_base64(std::vector<std::uint8_t>(32, 0xfb)).replace(0, 1, 1, '-'))},
        {"key_not_base64", replaced("public_key", "not base64 at all!")},
        // U+06B0 in UTF-8, bytes libsodium 1.0.18 would read as "//".
        {"key_with_bytes_from_0x80",
         replaced(
             "public_key",
             base::encode_base64(std::vector<std::uint8_t>(32, 0xff)).replace(0, 2, "\xda\xb0"))},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        auto config = api::decode_agent_config(body);
        ASSERT_FALSE(config) << body;
        EXPECT_EQ(config.error().kind(), Kind::UnexpectedResponse);
    }
}

TEST(AgentConfigFetch, FetchesWithCredentialsAndPassesErrorsOn) {
    support::FakeServer server;
    auto client =
        api::api_client_with_token(server.origin(), "0b7e7c8e-5d1c-4c55-9a0e-2d6a1f3c9b11",
                                   base::SecretBuffer(std::string_view("t0k")),
                                   api::HttpSettings{server.ca_pem(), std::nullopt});
    ASSERT_TRUE(client);

    server.answer_once("GET", "/v1/agent/config", {.status = 200, .body = minimal().dump()});
    auto config = api::fetch_agent_config(*client);
    ASSERT_TRUE(config) << config.error().debug_text();
    EXPECT_EQ(config->capture_template, "every_5_min");
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer t0k");

    server.answer_once("GET", "/v1/agent/config", {.status = 401});
    EXPECT_EQ(api::fetch_agent_config(*client).error().kind(), Kind::Revoked);
    server.answer_once("GET", "/v1/agent/config", {.status = 503});
    EXPECT_EQ(api::fetch_agent_config(*client).error(), ApiError::server_problem(503));
    server.answer_once("GET", "/v1/agent/config", {.status = 200, .body = "{"});
    EXPECT_EQ(api::fetch_agent_config(*client).error().kind(), Kind::UnexpectedResponse);
    server.answer_once("GET", "/v1/agent/config",
                       {.status = 200, .body = minimal().dump(), .cut_body = true});
    EXPECT_EQ(api::fetch_agent_config(*client).error().kind(), Kind::UnexpectedResponse);
}

}  // namespace
