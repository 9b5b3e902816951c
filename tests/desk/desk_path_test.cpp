#include "desk/desk_path.h"

#include <gtest/gtest.h>

namespace {

const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(DeskPath, AllowsExactlyTheOwnerWindowsPages) {
    struct Case {
        std::string path;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"/v1/team", true},
        {"/v1/team?x=1", true},
        {"/v1/audit", true},
        {"/v1/audit?page=2&page_size=50&actions=a,b", true},
        {"/v1/audit/verify", true},
        {"/v1/screenshots?member_id=" + kId + "&start=1&end=2", true},
        {"/v1/organization", true},
        {"/v1/organization/key", true},
        {"/v1/sessions/current", true},
        {"/v1/screenshots/" + kId + "/thumbnail", true},
        {"/v1/screenshots/" + kId + "/image", true},
        {"/v1/screenshots/0F8FAD5BD9CB469FA16570867728950E/image", true},
        {"/v1/screenshots/{" + kId + "}/image", true},
        {"/v1/screenshots/urn:uuid:" + kId + "/image", true},
        {"/v1/members/" + kId + "/day?on=2026-12-19", true},
        {"/v1/team?a?b", true},
        // Refused forms.
        {"/v1/team/", false},
        {"/v1/Team", false},
        {"/v1//team", false},
        {"//v1/team", false},
        {"/v1/team/more", false},
        {"/v1/team#x", false},
        {"/v1/t%65am", false},
        {"/v1/../v1/team", false},
        {"/v1/audit/../team", false},
        {"/v1/screenshots/" + kId.substr(1) + "/image", false},
        {"/v1/screenshots/" + kId.substr(0, 35) + "g/image", false},
        {"/v1/screenshots/x/image", false},
        {"/v1/members/" + kId, false},
        {"/v1/", false},
        {"/v1", false},
        {"?/v1/team", false},
        {"", false},
        {"/v2/team", false},
        {"/v1/team\\", false},
        // Queries that could end the URL or the request line early.
        {"/v1/team?x=1#frag", false},
        {"/v1/team?x= 1", false},
        {"/v1/team?x=\r\nHost: evil", false},
        {"/v1/team?x=\t", false},
        {std::string("/v1/team?x=\0", 12), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desk::check_desk_path(c.path), c.allowed) << c.path;
    }
}

TEST(DeskUrl, KeepsTheServerTheCheckedPathAndTheQuery) {
    const auto server = url::parse("https://team.example:8443/");
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(desk::desk_url(*server, "/v1/members/" + kId + "/day?on=2026-12-19"),
              "https://team.example:8443/v1/members/" + kId + "/day?on=2026-12-19");
    EXPECT_EQ(desk::desk_url(*server, "/v1/team"), "https://team.example:8443/v1/team");
    // Nothing in a query moves the request to another host or page.
    for (const std::string path : {"/v1/team?@evil.example", "/v1/team?\\..\\..\\admin",
                                   "/v1/team?x=1/../../admin", "/v1/team?'", "/v1/team/"}) {
        const auto address = desk::desk_url(*server, path);
        if (address) {
            const auto parsed = url::parse(*address);
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->host, "team.example") << path;
            EXPECT_EQ(parsed->path, "/v1/team") << path;
        }
    }
    EXPECT_EQ(desk::desk_url(*server, "/v1/team?'"), std::nullopt);
}

}  // namespace
