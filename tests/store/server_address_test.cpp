// Reducing a stored server address to the https origin the agent talks to.
#include "store/server_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using store::parse_server_address;
using store::ServerAddressError;

struct OriginCase {
    const char* text;
    const char* origin;
};

TEST(ParseServerAddress, ReducesAnHttpsAddressToItsOrigin) {
    const OriginCase cases[] = {
        {"https://tracker.example.test", "https://tracker.example.test"},
        {"https://tracker.example.test/", "https://tracker.example.test"},
        {"https://Tracker.Example.TEST", "https://tracker.example.test"},
        {"HTTPS://tracker.example.test", "https://tracker.example.test"},
        {"https://tracker.example.test/agent/v1?x=1#top", "https://tracker.example.test"},
        {"https://tracker.example.test:443/", "https://tracker.example.test"},
        {"https://tracker.example.test:8443/", "https://tracker.example.test:8443"},
        {"https://tracker.example.test:08443", "https://tracker.example.test:8443"},
        {"https://[2001:db8::1]:9443/x", "https://[2001:db8::1]:9443"},
        {"https://192.0.2.7", "https://192.0.2.7"},
        // An empty user part before "@" names nobody.
        {"https://@tracker.example.test", "https://tracker.example.test"},
        // International names are stored as the URL rules write them.
        {"https://b\xc3\xbc"
         "cher.example",
         "https://xn--bcher-kva.example"},
        {"https://tracker%2Eexample.test", "https://tracker.example.test"},
    };
    for (const auto& c : cases) {
        const auto origin = parse_server_address(c.text);
        ASSERT_TRUE(origin) << c.text;
        EXPECT_EQ(*origin, c.origin) << c.text;
    }
}

struct FailureCase {
    const char* text;
    ServerAddressError error;
};

TEST(ParseServerAddress, TellsUnusableAddressesFromOtherSchemes) {
    const FailureCase cases[] = {
        {"", ServerAddressError::NotUsable},
        {"tracker.example.test", ServerAddressError::NotUsable},
        {"not a url", ServerAddressError::NotUsable},
        {" https://tracker.example.test", ServerAddressError::NotUsable},
        {"https://", ServerAddressError::NotUsable},
        {"https://tracker.example.test:65536", ServerAddressError::NotUsable},
        {"https://ada@tracker.example.test", ServerAddressError::NotUsable},
        {"https://ada:secret@tracker.example.test", ServerAddressError::NotUsable},
        {"https://:secret@tracker.example.test", ServerAddressError::NotUsable},
        {"file:///etc/passwd", ServerAddressError::NotUsable},
        {"mailto:ada@tracker.example.test", ServerAddressError::NotUsable},
        // Unusable and not https at once: the address is unusable.
        {"http://ada:secret@tracker.example.test", ServerAddressError::NotUsable},
        {"http://tracker.example.test", ServerAddressError::NotHttps},
        {"HTTP://tracker.example.test:443", ServerAddressError::NotHttps},
        {"ftp://tracker.example.test", ServerAddressError::NotHttps},
        {"wss://tracker.example.test", ServerAddressError::NotHttps},
        {"quenmarlo://tracker.example.test", ServerAddressError::NotHttps},
        // Escapes that decode into no host name, or into another address.
        {"https://a%25b.example", ServerAddressError::NotUsable},
        {"https://a%2541.example", ServerAddressError::NotUsable},
        {"HTTPS:/%25AE", ServerAddressError::NotUsable},
        {"https://[fe80::1%25eth0]", ServerAddressError::NotUsable},
        // Blanks and control characters the URL rules would drop.
        {"https://tracker.example.test ", ServerAddressError::NotUsable},
        {"https://tracker.exa\tmple.test", ServerAddressError::NotUsable},
        {"https://tracker.example.test\xc2\x85", ServerAddressError::NotUsable},
    };
    for (const auto& c : cases) {
        const auto origin = parse_server_address(c.text);
        ASSERT_FALSE(origin) << c.text << " gave " << *origin;
        EXPECT_EQ(origin.error(), c.error) << c.text;
    }
}

TEST(ParseServerAddress, TextWithAnEmbeddedNulIsNotUsable) {
    const std::string text("https://tracker.example.test\0.evil.test", 39);
    const auto origin = parse_server_address(text);
    ASSERT_FALSE(origin);
    EXPECT_EQ(origin.error(), ServerAddressError::NotUsable);
    EXPECT_EQ(store::url_host(text), std::nullopt);
    EXPECT_EQ(store::url_host(std::string("https://a%2\0"
                                          "01.example@t://",
                                          24)),
              std::nullopt);
}

}  // namespace
