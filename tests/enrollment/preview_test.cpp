// The enrollment preview against the fake HTTPS server, and the rules it
// judges the answer by.
#include "enrollment/preview.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "base/key_fingerprint.h"
#include "enrollment/invitation_link.h"
#include "support/fake_server.h"

namespace {

using enrollment::NoticeComparison;
using enrollment::NoticeVersions;
using nlohmann::json;

const std::string kToken = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Z";
const std::array<std::uint8_t, 32> kKey = [] {
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return key;
}();

std::string base64(std::span<const std::uint8_t> bytes,
                   int variant = sodium_base64_VARIANT_ORIGINAL) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
    text.resize(text.size() - 1);
    return text;
}

json good_body() {
    return json{{"organization_name", "Acme Ltd"},
                {"member_name", "Ana Souza"},
                {"public_key", base64(kKey)},
                {"key_fingerprint", base::key_fingerprint_hex(kKey)},
                {"privacy_notice_version", "2026-12-14"}};
}

class Preview : public testing::Test {
  protected:
    std::string link() const { return server_.origin() + "/join/" + kToken; }
    api::HttpSettings settings() const { return {.ca_pem = server_.ca_pem(), .timeout = {}}; }
    void answer(int status, std::string body) {
        server_.answer("POST", "/v1/enrollment/preview",
                       {.status = status, .body = std::move(body)});
    }
    std::string error_text(std::string body, int status = 200) {
        answer(status, std::move(body));
        auto preview = enrollment::fetch_enrollment_preview(link(), settings());
        if (preview) return "(no error)";
        return preview.error().user_text();
    }

    support::FakeServer server_;
};

constexpr std::string_view kUnexpected = "The server sent an unexpected response.";

TEST_F(Preview, AnswersTheOrganizationMemberHostAndFingerprint) {
    answer(200, good_body().dump());
    const auto preview = enrollment::fetch_enrollment_preview("  " + link() + "\n", settings());
    ASSERT_TRUE(preview.has_value()) << preview.error().user_text();
    EXPECT_EQ(preview->to_json().dump(),
              R"({"serverHost":"127.0.0.1:)" + std::to_string(server_.port()) +
                  R"(","organizationName":"Acme Ltd",)"
                  R"("memberName":"Ana Souza","fingerprint":")" +
                  base::group_fingerprint(base::key_fingerprint_hex(kKey)) +
                  R"(","fingerprintHex":")" + base::key_fingerprint_hex(kKey) + R"("})");
    EXPECT_EQ(preview->fingerprint.size(), 39U);

    const auto requests = server_.requests_to("/v1/enrollment/preview");
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].body, R"({"token":")" + kToken + R"("})");
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
}

// Another port of the same host can be another organization: the member is
// shown the port wherever it is not 443.
TEST(PreviewServer, IsTheHostWithThePortUnlessThePortIs443) {
    const std::string join = "/join/" + kToken;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://team.example" + join, "team.example"},
        {"https://Team.Example:443" + join, "team.example"},
        {"https://team.example:8443" + join, "team.example:8443"},
        {"https://127.0.0.1:57027" + join, "127.0.0.1:57027"},
        {"https://[::1]:57027" + join, "[::1]:57027"},
        {"https://[::1]" + join, "[::1]"},
        {"quenmarlo://enroll?token=" + kToken + "&server=https://hosting.example:444/x",
         "hosting.example:444"},
    };
    for (const auto& [text, shown] : cases) {
        const auto link = enrollment::parse_invitation_link(text);
        ASSERT_TRUE(link.has_value()) << text;
        EXPECT_EQ(enrollment::shown_server(link->server), shown) << text;
    }
}

TEST_F(Preview, TheSameLinkTwiceAsksTwice) {
    answer(200, good_body().dump());
    ASSERT_TRUE(enrollment::fetch_enrollment_preview(link(), settings()).has_value());
    ASSERT_TRUE(enrollment::fetch_enrollment_preview(link(), settings()).has_value());
    EXPECT_EQ(server_.requests_to("/v1/enrollment/preview").size(), 2U);
}

TEST_F(Preview, RefusesAnswersItCannotTrust) {
    auto with = [](const char* key, json value) {
        json body = good_body();
        body[key] = std::move(value);
        return body.dump();
    };
    auto without = [](const char* key) {
        json body = good_body();
        body.erase(key);
        return body.dump();
    };
    std::string upper = base::key_fingerprint_hex(kKey);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string unpadded = base64(kKey, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    std::string duplicate = good_body().dump();
    duplicate.insert(1, R"("member_name":"Eve",)");

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"array form", json::array({"Acme", "Ana"}).dump()},
        {"not json", "<html>"},
        {"trailing text", good_body().dump() + " x"},
        {"duplicate key", duplicate},
        {"no privacy_notice_version", without("privacy_notice_version")},
        {"no privacy_notice_version but a list",
         [&] {
             json body = good_body();
             body.erase("privacy_notice_version");
             body["accepted_privacy_notice_versions"] = {"2026-12-14"};
             return body.dump();
         }()},
        {"null member_name", with("member_name", nullptr)},
        {"number organization_name", with("organization_name", 7)},
        {"list of numbers", with("accepted_privacy_notice_versions", json::array({1}))},
        {"upper-case fingerprint", with("key_fingerprint", upper)},
        {"grouped fingerprint", with("key_fingerprint", base::group_fingerprint(upper))},
        {"key without padding", with("public_key", unpadded)},
        {"key of 31 bytes", with("public_key", base64(std::span(kKey).first(31)))},
    };
    for (const auto& [name, body] : cases) {
        EXPECT_EQ(error_text(body), kUnexpected) << name;
    }
}

TEST_F(Preview, AcceptsExtraKeysAndNulls) {
    json body = good_body();
    body["extra"] = {{"anything", json::array({1, 2})}};
    body["current_privacy_notice_version"] = nullptr;
    body["accepted_privacy_notice_versions"] = nullptr;
    EXPECT_EQ(error_text(body.dump()), "(no error)");
}

TEST_F(Preview, ShowsTheServersOwnRefusalsAndFailures) {
    EXPECT_EQ(error_text("", 401),
              "This device is no longer enrolled. Ask for a new invitation link.");
    EXPECT_EQ(error_text(
                  R"({"error":{"code":"invite_used","message":"This invitation was used."}})", 410),
              "This invitation was used.");
    EXPECT_EQ(error_text("", 503), api::ApiError::server_problem(503).user_text());
}

TEST_F(Preview, JudgesTheLinkBeforeAskingAnything) {
    EXPECT_EQ(enrollment::fetch_enrollment_preview("hello", settings()).error().user_text(),
              "Paste the full invitation link you received.");
    EXPECT_EQ(enrollment::fetch_enrollment_preview("http://127.0.0.1/join/" + kToken, settings())
                  .error()
                  .user_text(),
              "The invitation must use a secure https server address.");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(Preview, NoticeVersionsDecideBetweenTheTwoNoticeTexts) {
    const std::string too_old =
        "This version of Vostrel Halyx shows an older privacy notice. Install the latest version "
        "from the invitation page.";
    const std::string missing =
        "Your organization's server does not have the privacy notice of this version yet. Ask the "
        "owner to update the server, then try again.";
    json later = good_body();
    later["privacy_notice_version"] = "2027-01-01";
    EXPECT_EQ(error_text(later.dump()), too_old);
    json earlier = good_body();
    earlier["privacy_notice_version"] = "2025-01-01";
    EXPECT_EQ(error_text(earlier.dump()), missing);
    json empty_list = good_body();
    empty_list["accepted_privacy_notice_versions"] = json::array();
    EXPECT_EQ(error_text(empty_list.dump()), missing);
}

TEST(NoticeVersions, AnExactMatchWinsAndOtherwiseTheGreatestDecides) {
    struct Case {
        NoticeVersions versions;
        NoticeComparison expected;
    };
    const std::vector<Case> cases = {
        {{"2026-12-14", {}, {}, {}}, NoticeComparison::Held},
        {{"2020-01-01", "2026-12-14", {}, {}}, NoticeComparison::Held},
        {{"2020-01-01", {}, "2026-12-14", {}}, NoticeComparison::Held},
        {{"2026-12-14", {}, {}, std::vector<std::string>{}}, NoticeComparison::NotHeld},
        {{"2020-01-01", {}, {}, std::vector<std::string>{"2030-01-01", "2026-12-14"}},
         NoticeComparison::Held},
        {{"2026-12-14", {}, {}, std::vector<std::string>{"2027-05-05"}}, NoticeComparison::Newer},
        {{"2027-01-01", {}, {}, {}}, NoticeComparison::Newer},
        {{"2026-12-14b", {}, {}, {}}, NoticeComparison::Newer},
        {{"2026-12-1", {}, {}, {}}, NoticeComparison::NotHeld},
        {{" 2026-12-14", {}, {}, {}}, NoticeComparison::NotHeld},
        {{"2025-01-01", "2024-01-01", {}, {}}, NoticeComparison::NotHeld},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(enrollment::compare_privacy_notice_versions(c.versions), c.expected)
            << c.versions.privacy_notice_version;
    }
}

TEST(KeyFingerprint, IsASixteenByteBlake2bDigestInGroups) {
    // BLAKE2b-128 of 32 zero bytes, computed independently with Python's
    // hashlib.blake2b(bytes(32), digest_size=16).
    const std::array<std::uint8_t, 32> zeros{};
    const std::string hex = base::key_fingerprint_hex(zeros);
    EXPECT_EQ(hex, "ff0f22492f44bac4c4b30ae58d0e8daa");
    EXPECT_EQ(base::group_fingerprint(hex), "ff0f 2249 2f44 bac4 c4b3 0ae5 8d0e 8daa");
    EXPECT_EQ(base::group_fingerprint("0123456789"), "0123 4567 89");
    // A piece that cuts a character in two shows U+FFFD for each half.
    EXPECT_EQ(base::group_fingerprint("abc\xC3\xBC"), "abc\xEF\xBF\xBD \xEF\xBF\xBD");
}

}  // namespace
