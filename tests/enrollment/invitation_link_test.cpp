#include "enrollment/invitation_link.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using enrollment::LinkProblem;

const std::string kToken = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Z";  // 43 characters

struct LinkCase {
    std::string name;
    std::string text;
    std::string server;  // empty: fails with `problem`
    std::string token = kToken;
    LinkProblem problem = LinkProblem::Missing;
};

class InvitationLink : public testing::TestWithParam<LinkCase> {};

TEST_P(InvitationLink, ParsesAsTheRulesSay) {
    const auto& c = GetParam();
    ASSERT_EQ(kToken.size(), 43U);
    const auto link = enrollment::parse_invitation_link(c.text);
    if (c.server.empty()) {
        ASSERT_FALSE(link.has_value()) << c.text;
        EXPECT_EQ(link.error(), c.problem) << c.text;
        return;
    }
    ASSERT_TRUE(link.has_value()) << c.text << ": " << link.error().user_text();
    EXPECT_EQ(link->server.href(), c.server);
    EXPECT_EQ(link->token, c.token);
}

const std::string kJoin = "https://team.example/join/" + kToken;
const std::string kDeep = "quenmarlo://enroll?server=https://team.example&token=" + kToken;

INSTANTIATE_TEST_SUITE_P(
    Cases, InvitationLink,
    testing::Values(
        LinkCase{"https_link", kJoin, "https://team.example/"},
        LinkCase{"blanks_and_line_breaks", " \r\n\t" + kJoin + " \n\xC2\xA0",
                 "https://team.example/"},
        LinkCase{"one_trailing_slash", kJoin + "/", "https://team.example/"},
        LinkCase{"two_trailing_slashes", kJoin + "//", "https://team.example/"},
        LinkCase{"further_segment", kJoin + "/more", ""},
        LinkCase{"join_without_token", "https://team.example/join", ""},
        LinkCase{"join_with_empty_token", "https://team.example/join/", "", kToken,
                 LinkProblem::Incomplete},
        LinkCase{"query_and_fragment_ignored", kJoin + "?ref=mail#top", "https://team.example/"},
        LinkCase{"other_port_kept", "https://team.example:8443/join/" + kToken,
                 "https://team.example:8443/"},
        LinkCase{"port_443_elided", "https://team.example:443/join/" + kToken,
                 "https://team.example/"},
        LinkCase{"user_name", "https://me@team.example/join/" + kToken, ""},
        LinkCase{"http_link", "http://team.example/join/" + kToken, "", kToken,
                 LinkProblem::NotHttps},
        LinkCase{"wrong_path_before_bad_token", "https://team.example/joins/short", ""},
        LinkCase{"upper_case_join", "https://team.example/JOIN/" + kToken, ""},
        LinkCase{"international_host",
                 "https://B\xC3\x9C"
                 "CHER.example/join/" +
                     kToken,
                 "https://xn--bcher-kva.example/"},
        LinkCase{"ipv6_host", "https://[::1]:9443/join/" + kToken, "https://[::1]:9443/"},
        LinkCase{"percent_escape_not_decoded_in_path",
                 "https://team.example/join/%41" + kToken.substr(1), "", kToken,
                 LinkProblem::Incomplete},
        LinkCase{"deep_link", kDeep, "https://team.example/"},
        LinkCase{"deep_link_with_slash_path",
                 "quenmarlo://enroll/?server=https://team.example&token=" + kToken,
                 "https://team.example/"},
        LinkCase{"deep_link_upper_case_host",
                 "quenmarlo://ENROLL?server=https://team.example&token=" + kToken, ""},
        LinkCase{"deep_link_upper_case_scheme",
                 "QUENMARLO://enroll?server=https://team.example&token=" + kToken,
                 "https://team.example/"},
        LinkCase{"deep_link_pairs_in_any_order",
                 "quenmarlo://enroll?x=1&token=" + kToken + "&server=https%3A%2F%2Fteam.example",
                 "https://team.example/"},
        LinkCase{"deep_link_server_reduced_to_origin",
                 "quenmarlo://enroll?server=https://team.example:8443/path%3Fq&token=" + kToken,
                 "https://team.example:8443/"},
        LinkCase{"deep_link_http_server",
                 "quenmarlo://enroll?server=http://team.example&token=" + kToken, "", kToken,
                 LinkProblem::NotHttps},
        LinkCase{"deep_link_http_server_without_token",
                 "quenmarlo://enroll?server=http://team.example", "", kToken,
                 LinkProblem::NotHttps},
        LinkCase{"deep_link_without_token", "quenmarlo://enroll?server=https://team.example", ""},
        LinkCase{"deep_link_without_server", "quenmarlo://enroll?token=" + kToken, ""},
        LinkCase{"deep_link_unusable_server",
                 "quenmarlo://enroll?server=team.example&token=" + kToken, ""},
        LinkCase{"deep_link_escaped_letter",
                 "quenmarlo://enroll?server=https://team.example&token=%61" + kToken.substr(1),
                 "https://team.example/"},
        LinkCase{"deep_link_plus_becomes_blank",
                 "quenmarlo://enroll?server=https://team.example&token=+" + kToken.substr(1), "",
                 kToken, LinkProblem::Incomplete},
        LinkCase{"deep_link_first_token_counts",
                 "quenmarlo://enroll?server=https://team.example&token=" + kToken + "&token=x",
                 "https://team.example/"},
        LinkCase{"not_a_url", "team.example/join/" + kToken, ""}, LinkCase{"empty", "", ""},
        LinkCase{"nul_byte", std::string("https://team.example/join/\0", 27) + kToken, "", kToken,
                 LinkProblem::Incomplete},
        LinkCase{"not_utf8", "https://team.example/join/\xFF", ""},
        // The URL rules would drop these controls as they drop blanks.
        LinkCase{"nul_before_the_link", std::string(1, '\0') + kJoin, ""},
        LinkCase{"nul_after_the_link", kJoin + std::string(1, '\0'), ""},
        LinkCase{"control_between_blanks", " \x01\n" + kJoin + " ", ""},
        LinkCase{"deep_link_server_after_an_escaped_nul",
                 "quenmarlo://enroll?server=%00https://team.example&token=" + kToken, ""},
        LinkCase{"deep_link_server_before_an_escaped_control",
                 "quenmarlo://enroll?server=https://team.example%1F&token=" + kToken, ""}),
    [](const testing::TestParamInfo<LinkCase>& case_info) { return case_info.param.name; });

TEST(InvitationToken, IsExactly43CharactersOfTheAllowedSet) {
    EXPECT_TRUE(enrollment::is_invitation_token(kToken));
    EXPECT_FALSE(enrollment::is_invitation_token(kToken.substr(1)));  // 42
    EXPECT_FALSE(enrollment::is_invitation_token(kToken + "a"));      // 44
    for (const std::string bad : {"=", ".", "~", "\xC3\xBC", " "}) {
        EXPECT_FALSE(enrollment::is_invitation_token(bad + kToken.substr(bad.size()))) << bad;
    }
}

TEST(InvitationLink, ALinkOfAMebibyteIsRefusedNotCrashed) {
    const std::string huge = "https://team.example/join/" + std::string(1 << 20, 'a');
    EXPECT_EQ(enrollment::parse_invitation_link(huge).error(), LinkProblem::Incomplete);
    const std::string huge_host = "https://" + std::string(1 << 20, 'a') + "/join/" + kToken;
    EXPECT_TRUE(enrollment::parse_invitation_link(huge_host).has_value());
}

TEST(InvitationLink, ProblemsHaveTheirUserTexts) {
    EXPECT_EQ(LinkProblem::Missing.user_text(), "Paste the full invitation link you received.");
    EXPECT_EQ(LinkProblem::NotHttps.user_text(),
              "The invitation must use a secure https server address.");
    EXPECT_EQ(LinkProblem::Incomplete.user_text(),
              "The invitation code is incomplete. Copy the whole link again.");
}

}  // namespace
