#include "url/url.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "url/server_address.h"

namespace {

struct HrefCase {
    std::string input;
    std::string href;  // empty: the parse must fail
};

class Href : public testing::TestWithParam<HrefCase> {};

TEST_P(Href, ParsesToTheWrittenFormBrowsersGive) {
    const auto& c = GetParam();
    const auto parsed = url::parse(c.input);
    if (c.href.empty()) {
        EXPECT_FALSE(parsed.has_value()) << c.input << " gave " << parsed->href();
        return;
    }
    ASSERT_TRUE(parsed.has_value()) << c.input;
    EXPECT_EQ(parsed->href(), c.href) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Href,
    testing::Values(
        // Scheme and host case, default ports, empty paths.
        HrefCase{"HTTPS://Example.COM", "https://example.com/"},
        HrefCase{"https://example.com:443/", "https://example.com/"},
        HrefCase{"https://example.com:0443/", "https://example.com/"},
        HrefCase{"https://example.com:8443", "https://example.com:8443/"},
        HrefCase{"https://example.com:/x", "https://example.com/x"},
        HrefCase{"http://example.com:80/", "http://example.com/"},
        HrefCase{"https://example.com:65536/", ""}, HrefCase{"https://example.com:8a/", ""},
        HrefCase{"https://:443/", ""},
        // Slashes and backslashes before and inside special URLs.
        HrefCase{"https:example.com", "https://example.com/"},
        HrefCase{"https:\\\\example.com\\a\\b", "https://example.com/a/b"},
        HrefCase{"https:///example.com/", "https://example.com/"},
        // Dot segments, percent-encoded ones too.
        HrefCase{"https://h/a/./b/../c", "https://h/a/c"},
        HrefCase{"https://h/a/%2E%2e/b", "https://h/b"}, HrefCase{"https://h/a/..", "https://h/"},
        HrefCase{"https://h/..", "https://h/"},
        // Percent-encoding of path, query and fragment.
        HrefCase{"https://h/a b?c d#e f", "https://h/a%20b?c%20d#e%20f"},
        HrefCase{"https://h/\xC3\xBC?q='", "https://h/%C3%BC?q=%27"},
        HrefCase{"quenmarlo://enroll?q='", "quenmarlo://enroll?q='"},
        HrefCase{"https://h/%zz", "https://h/%zz"},
        // Credentials: split at the first ":", host after the last "@".
        HrefCase{"https://u:p@h/", "https://u:p@h/"},
        HrefCase{"https://a@b@h/", "https://a%40b@h/"}, HrefCase{"https://u@/", ""},
        // Hosts: percent-decoded, IDNA, forbidden code points refused.
        HrefCase{"https://B\xC3\x9C"
                 "CHER.example/join/x",
                 "https://xn--bcher-kva.example/join/x"},
        HrefCase{"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example/"},
        HrefCase{"https://%65xample.com/", "https://example.com/"},
        HrefCase{"https://a%25b.example/", ""}, HrefCase{"https://a%2Fb/", ""},
        HrefCase{"https://a b/", ""}, HrefCase{"https://a<b/", ""}, HrefCase{"https://a%00b/", ""},
        HrefCase{"https://%C3%28/", ""}, HrefCase{"https://xn--a/", ""},
        // A NUL never cuts a domain short: it is refused, written or escaped.
        HrefCase{"https://b\xC3\xBC"
                 "cher.example%00.evil/",
                 ""},
        HrefCase{std::string("https://\xC3\xBC\0.evil.example/", 23), ""},
        HrefCase{"https://xn--bcher-kva.%00evil/", ""},
        // IPv4 in its many forms, and numbers that are no address.
        HrefCase{"https://127.0.0.1/", "https://127.0.0.1/"},
        HrefCase{"https://0x7f.1/", "https://127.0.0.1/"},
        HrefCase{"https://017700000001/", "https://127.0.0.1/"},
        HrefCase{"https://2130706433/", "https://127.0.0.1/"},
        HrefCase{"https://1.2.3.4./", "https://1.2.3.4/"}, HrefCase{"https://256.0.0.1/", ""},
        HrefCase{"https://1.2.3.4.5/", ""}, HrefCase{"https://4294967296/", ""},
        HrefCase{"https://example.1a/", "https://example.1a/"},
        // IPv6 literals, written compressed and in lower case.
        HrefCase{"https://[::1]:8443/", "https://[::1]:8443/"},
        HrefCase{"https://[0:0:0:0:0:0:0:1]/", "https://[::1]/"},
        HrefCase{"https://[2001:DB8:0:0:1:0:0:1]/", "https://[2001:db8::1:0:0:1]/"},
        HrefCase{"https://[::ffff:192.168.0.1]/", "https://[::ffff:c0a8:1]/"},
        HrefCase{"https://[1:2:3:4:5:6:7:8:9]/", ""}, HrefCase{"https://[::1/", ""},
        HrefCase{"https://[1::2::3]/", ""}, HrefCase{"https://[::1.2.3]/", ""},
        // White space: trimmed around, tabs and line breaks removed inside.
        HrefCase{"  https://h/a \n", "https://h/a"}, HrefCase{"https://h/\ta\r\nb", "https://h/ab"},
        // Opaque schemes keep host case and take no default port.
        HrefCase{"QUENMARLO://Enroll?x=1", "quenmarlo://Enroll?x=1"},
        HrefCase{"quenmarlo://enroll/", "quenmarlo://enroll/"},
        HrefCase{"quenmarlo:enroll?x", "quenmarlo:enroll?x"},
        HrefCase{"quenmarlo:/x", "quenmarlo:/x"}, HrefCase{"quenmarlo:/.//x", "quenmarlo:/.//x"},
        HrefCase{"quenmarlo://en roll", ""},
        // File URLs: no credentials, "localhost" is no host.
        HrefCase{"file:///etc/hosts", "file:///etc/hosts"},
        HrefCase{"file://localhost/x", "file:///x"}, HrefCase{"file://ann@localhost/x", ""},
        // Not URLs at all.
        HrefCase{"example.com", ""}, HrefCase{"", ""}, HrefCase{"1https://h/", ""},
        HrefCase{"://h", ""}));

TEST(Url, RefusesTextThatIsNotUtf8) {
    EXPECT_EQ(url::parse("https://h/\xFF").error(), url::UrlError::NotUtf8);
    EXPECT_EQ(url::parse("https://h/\xC0\xAF").error(), url::UrlError::NotUtf8);
}

TEST(Url, KeepsEachPartApart) {
    const auto parsed = url::parse("https://u:p@Host:8443/a/b?x=1#frag");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->scheme, "https");
    EXPECT_EQ(parsed->username, "u");
    EXPECT_EQ(parsed->password, "p");
    EXPECT_EQ(parsed->host, "host");
    EXPECT_EQ(parsed->port, 8443);
    EXPECT_EQ(parsed->path, "/a/b");
    EXPECT_EQ(parsed->query, "x=1");
    EXPECT_EQ(parsed->fragment, "frag");
    EXPECT_EQ(parsed->origin(), "https://host:8443");
    EXPECT_EQ(url::parse("quenmarlo://enroll")->origin(), std::nullopt);
}

// Whatever parses writes out a text that parses again to exactly the same
// URL: stored addresses never drift from one reading to the next.
TEST(Url, WhatParsesParsesAgainToItself) {
    std::mt19937 random(20261219);
    const std::string alphabet = "ab:/?#@[]%.-_+=&\\ 0123456789xXAF\t\xC3\xBC";
    const std::vector<std::string> prefixes = {
        "https://", "http://", "quenmarlo://", "quenmarlo:", "https:", "file://", "https://[::"};
    int parsed_count = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = prefixes[random() % prefixes.size()];
        const std::size_t length = random() % 24;
        for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        const auto first = url::parse(text);
        if (!first) continue;
        ++parsed_count;
        const auto second = url::parse(first->href());
        ASSERT_TRUE(second.has_value()) << text << " -> " << first->href();
        EXPECT_EQ(*second, *first) << text << " -> " << first->href();
    }
    EXPECT_GT(parsed_count, 1000);
}

TEST(QueryValue, DecodesTheFirstPairOfThatName) {
    const auto link =
        url::parse("quenmarlo://enroll?&a&token=%41b+c&token=second&na%6De=%C3%BC&bad=%FF&server");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(url::query_value(*link, "token"), "Ab c");
    EXPECT_EQ(url::query_value(*link, "name"), "\xC3\xBC");
    EXPECT_EQ(url::query_value(*link, "bad"), "\xEF\xBF\xBD");
    EXPECT_EQ(url::query_value(*link, "a"), "");
    EXPECT_EQ(url::query_value(*link, "server"), "");
    EXPECT_EQ(url::query_value(*link, "missing"), std::nullopt);
    EXPECT_EQ(url::query_value(*url::parse("quenmarlo://enroll"), "a"), std::nullopt);
}

struct AddressCase {
    std::string input;
    std::string href;  // empty: fails with `problem`
    url::AddressProblem problem = url::AddressProblem::Unusable;
};

class ServerAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddress, ReducesToTheHttpsOrigin) {
    const auto& c = GetParam();
    const auto parsed = url::parse_server_address(c.input);
    if (c.href.empty()) {
        ASSERT_FALSE(parsed.has_value()) << c.input << " gave " << parsed->href();
        EXPECT_EQ(parsed.error(), c.problem) << c.input;
        return;
    }
    ASSERT_TRUE(parsed.has_value()) << c.input;
    EXPECT_EQ(parsed->href(), c.href);
    // The origin parses again to exactly itself.
    const auto again = url::parse_server_address(parsed->href());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *parsed);
    EXPECT_EQ(url::origin_text(*again) + "/", c.href);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerAddress,
    testing::Values(AddressCase{" \n https://Team.EXAMPLE:8443/some/path?q=1#f \t",
                                "https://team.example:8443/"},
                    AddressCase{"https://team.example:443", "https://team.example/"},
                    AddressCase{"https://B\xC3\x9C"
                                "CHER.example",
                                "https://xn--bcher-kva.example/"},
                    AddressCase{"https://[::1]:9443/x", "https://[::1]:9443/"},
                    AddressCase{"https://user@team.example", ""},
                    AddressCase{"https://:secret@team.example", ""},
                    AddressCase{"http://team.example", "", url::AddressProblem::NotHttps},
                    AddressCase{"ftp://team.example", "", url::AddressProblem::NotHttps},
                    AddressCase{"quenmarlo://team.example", "", url::AddressProblem::NotHttps},
                    AddressCase{"quenmarlo:team", ""}, AddressCase{"team.example", ""},
                    AddressCase{"https://a%25b.example", ""},
                    AddressCase{"https://%25%25%25%25.example", ""},
                    AddressCase{"https://\xFF.example", ""}));

}  // namespace
