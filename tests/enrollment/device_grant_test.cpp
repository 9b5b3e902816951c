// The server's half of enrolling, against the fake HTTPS server.
#include "enrollment/device_grant.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/computer_name.h"
#include "base/key_fingerprint.h"
#include "support/fake_server.h"

namespace {

using nlohmann::json;

const std::string kToken = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Z";
const std::string kDeviceId = "0f8fad5b-d9cb-469f-a165-70867728950e";

std::array<std::uint8_t, 32> key_of(std::uint8_t seed) {
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed + i);
    return key;
}

const auto kKey = key_of(3);

json config_body(std::span<const std::uint8_t, 32> key) {
    return json{{"organization_name", "Acme"},
                {"member_name", "Ana"},
                {"capture_template", "every_5_min"},
                {"idle_minutes", 5},
                {"public_key", base::encode_base64(key)}};
}

struct KeptTokens {
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<std::string> removed;
    bool fail_save = false;

    enrollment::TokenKeeper keeper() {
        return {
            .save = [this](std::string_view id, const base::SecretBuffer& token)
                -> std::expected<void, api::CredentialProblem> {
                if (fail_save) return std::unexpected(api::CredentialProblem::Unavailable);
                saved.emplace_back(std::string(id), std::string(token.text()));
                return {};
            },
            .remove = [this](std::string_view id) -> std::expected<void, api::CredentialProblem> {
                removed.emplace_back(id);
                return {};
            },
        };
    }
};

class DeviceGrant : public testing::Test {
  protected:
    void SetUp() override {
        auto parsed = enrollment::parse_invitation_link(server_.origin() + "/join/" + kToken);
        ASSERT_TRUE(parsed.has_value());
        link_ = std::move(*parsed);
        answer_enrollment(json{{"device_id", kDeviceId},
                               {"device_token", "tok-1"},
                               {"public_key", base::encode_base64(kKey)}}
                              .dump());
        server_.answer("GET", "/v1/agent/config", {.body = config_body(kKey).dump()});
    }
    void answer_enrollment(std::string body, int status = 200) {
        server_.answer("POST", "/v1/enrollment", {.status = status, .body = std::move(body)});
    }
    std::expected<enrollment::DeviceGrant, enrollment::EnrollmentError> grant(
        std::string fingerprint = base::key_fingerprint_hex(kKey),
        std::optional<std::string_view> replaced = std::nullopt) {
        fingerprint_ = std::move(fingerprint);
        return enrollment::obtain_device_grant({.link = link_,
                                                .fingerprint_hex = fingerprint_,
                                                .device_name = device_name_,
                                                .replaced_device_id = replaced},
                                               {.ca_pem = server_.ca_pem(), .timeout = {}},
                                               tokens_.keeper());
    }

    support::FakeServer server_;
    enrollment::InvitationLink link_;
    std::string fingerprint_;
    std::string device_name_ = "desk-7";
    KeptTokens tokens_;
};

constexpr std::string_view kKeyChanged =
    "The organization key changed since you reviewed it. Do not continue and tell the "
    "organization owner.";

TEST_F(DeviceGrant, EnrolsKeepsTheTokenAndFetchesTheConfigurationWithIt) {
    const auto result = grant();
    ASSERT_TRUE(result.has_value()) << result.error().user_text();
    EXPECT_EQ(result->server, server_.origin());
    EXPECT_EQ(result->device_id, kDeviceId);
    EXPECT_EQ(result->public_key, kKey);
    EXPECT_EQ(result->config.organization_name, "Acme");
    EXPECT_EQ(tokens_.saved,
              (std::vector<std::pair<std::string, std::string>>{{kDeviceId, "tok-1"}}));
    EXPECT_TRUE(tokens_.removed.empty());

    const auto enroll = server_.requests_to("/v1/enrollment");
    ASSERT_EQ(enroll.size(), 1U);
    EXPECT_EQ(enroll[0].body, R"({"token":")" + kToken +
                                  R"(","device_name":"desk-7","platform":"linux",)"
                                  R"("privacy_notice_version":"2026-12-14"})");
    EXPECT_EQ(enroll[0].header("Authorization"), std::nullopt);
    const auto config = server_.requests_to("/v1/agent/config");
    ASSERT_EQ(config.size(), 1U);
    EXPECT_EQ(config[0].header("Authorization"), "Bearer tok-1");
}

// The device name is the caller's text; one that is not valid UTF-8 still
// makes a request, with the bad bytes replaced, instead of stopping the
// enrollment.
TEST_F(DeviceGrant, ADeviceNameOfInvalidUtf8IsSentWithTheReplacementCharacter) {
    device_name_ = "d\xFFsk-7";
    const auto result = grant();
    ASSERT_TRUE(result.has_value()) << result.error().user_text();
    const auto enroll = server_.requests_to("/v1/enrollment");
    ASSERT_EQ(enroll.size(), 1U);
    EXPECT_EQ(enroll[0].body, R"({"token":")" + kToken +
                                  R"(","device_name":"d)"
                                  "\xEF\xBF\xBD"
                                  R"(sk-7","platform":"linux",)"
                                  R"("privacy_notice_version":"2026-12-14"})");
}

TEST_F(DeviceGrant, TakesTheArrayFormAndEveryUuidForm) {
    for (const std::string id :
         {"0F8FAD5B-D9CB-469F-A165-70867728950E", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
          "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5bd9cb469fa16570867728950e"}) {
        answer_enrollment(json::array({id, "tok-1", base::encode_base64(kKey)}).dump());
        const auto result = grant();
        ASSERT_TRUE(result.has_value()) << id;
        EXPECT_EQ(result->device_id, kDeviceId) << id;
    }
}

TEST_F(DeviceGrant, AFingerprintOtherThanTheReviewedOneStoresNoToken) {
    std::string upper = base::key_fingerprint_hex(kKey);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& fingerprint : {upper, base::key_fingerprint_hex(key_of(9))}) {
        const auto result = grant(fingerprint);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().user_text(), kKeyChanged);
    }
    EXPECT_TRUE(tokens_.saved.empty());
    EXPECT_TRUE(server_.requests_to("/v1/agent/config").empty());
}

TEST_F(DeviceGrant, UndecodableAnswersStoreNoToken) {
    for (const std::string& body :
         {std::string("[]"),
          std::string(R"({"device_id":"x","device_token":"t","public_key":")") +
              base::encode_base64(kKey) + "\"}",
          json{{"device_id", kDeviceId}, {"public_key", base::encode_base64(kKey)}}.dump(),
          json{{"device_id", kDeviceId},
               {"device_token", 5},
               {"public_key", base::encode_base64(kKey)}}
              .dump(),
          std::string(R"({"device_id":")") + kDeviceId + R"(","device_id":")" + kDeviceId +
              R"(","device_token":"t","public_key":")" + base::encode_base64(kKey) + "\"}",
          json{{"device_id", kDeviceId}, {"device_token", "t"}, {"public_key", "AAAA"}}.dump()}) {
        answer_enrollment(body);
        const auto result = grant();
        ASSERT_FALSE(result.has_value()) << body;
        EXPECT_EQ(result.error().user_text(), "The server sent an unexpected response.") << body;
    }
    EXPECT_TRUE(tokens_.saved.empty());
}

TEST_F(DeviceGrant, AFailureAfterTheTokenWasStoredRemovesItAgain) {
    server_.answer("GET", "/v1/agent/config", {.status = 401});
    const auto revoked = grant();
    ASSERT_FALSE(revoked.has_value());
    EXPECT_EQ(revoked.error().user_text(),
              "This device is no longer enrolled. Ask for a new invitation link.");
    EXPECT_EQ(tokens_.removed, std::vector<std::string>{kDeviceId});

    // A configuration whose key is another point than the enrollment's.
    server_.answer("GET", "/v1/agent/config", {.body = config_body(key_of(9)).dump()});
    const auto other_key = grant();
    ASSERT_FALSE(other_key.has_value());
    EXPECT_EQ(other_key.error().user_text(), kKeyChanged);
    EXPECT_EQ(tokens_.removed.size(), 2U);

    // The same device id as the enrollment being replaced: its entry now
    // holds the new token and is left alone.
    const auto same_device = grant(base::key_fingerprint_hex(kKey), kDeviceId);
    ASSERT_FALSE(same_device.has_value());
    EXPECT_EQ(tokens_.removed.size(), 2U);
}

TEST_F(DeviceGrant, AKeyringThatCannotKeepTheTokenStopsBeforeTheConfiguration) {
    tokens_.fail_save = true;
    const auto result = grant();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().user_text(),
              api::credential_problem_text(api::CredentialProblem::Unavailable));
    EXPECT_TRUE(server_.requests_to("/v1/agent/config").empty());
}

TEST(X25519Key, EqualPointsCompareEqualWhateverTheirEncoding) {
    std::array<std::uint8_t, 32> one{};
    one[0] = 1;
    auto top_bit_set = one;
    top_bit_set[31] |= 0x80;
    // p + 1 = 2^255 - 18 encodes the same field element as 1.
    std::array<std::uint8_t, 32> p_plus_one{};
    p_plus_one.fill(0xFF);
    p_plus_one[0] = 0xEE;
    p_plus_one[31] = 0x7F;
    std::array<std::uint8_t, 32> two{};
    two[0] = 2;
    EXPECT_TRUE(base::same_x25519_key(one, top_bit_set));
    EXPECT_TRUE(base::same_x25519_key(one, p_plus_one));
    EXPECT_FALSE(base::same_x25519_key(one, two));
    EXPECT_TRUE(base::same_x25519_key(kKey, kKey));
    EXPECT_FALSE(base::same_x25519_key(kKey, key_of(4)));
}

TEST(ComputerName, DropsEveryLocalSuffixAndKeeps120Characters) {
    EXPECT_EQ(base::computer_name_from_host("desk"), "desk");
    EXPECT_EQ(base::computer_name_from_host("desk.local"), "desk");
    EXPECT_EQ(base::computer_name_from_host("desk.local.local"), "desk");
    EXPECT_EQ(base::computer_name_from_host("desk.LOCAL"), "desk.LOCAL");
    EXPECT_EQ(base::computer_name_from_host(std::string(130, 'a')), std::string(120, 'a'));
    std::string wide;
    for (int i = 0; i < 130; ++i) wide += "\xC3\xBC";
    EXPECT_EQ(base::computer_name_from_host(wide), wide.substr(0, 240));
    EXPECT_EQ(base::computer_name_from_host("a\xFF"), "a\xEF\xBF\xBD");
    EXPECT_FALSE(base::local_computer_name().empty());
}

}  // namespace
