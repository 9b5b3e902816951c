// The slots a send takes before libsoup gives it a connection.
#include "net/connection_slots.h"

#include <gtest/gtest.h>

namespace {

// libsoup tells servers apart by host name, without regard to case, and
// port; a count finer than that would let libsoup reach its own limit, and
// wait where no deadline wakes it. Every deadline here has passed already:
// a slot is taken at once or not at all.
TEST(ConnectionSlots, CountsEachServerAsLibsoupTellsThemApart) {
    const auto now = std::chrono::steady_clock::now();
    net::ConnectionSlots slots(/*per_host=*/2, /*total=*/3);
    auto first = slots.take("api.example.org", 443, now);
    const auto second = slots.take("api.example.org", 443, now);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    struct Case {
        const char* what;
        const char* host;
        int port;
        bool free;
    };
    const Case cases[] = {
        {"the same server", "api.example.org", 443, false},
        {"its name in other letter case", "API.Example.ORG", 443, false},
        {"another port", "api.example.org", 8443, true},
        {"another host", "desk.example.org", 443, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(slots.take(test.host, test.port, now).has_value(), test.free);
    }
    // The third slot in use is the last one, whatever the server.
    const auto third = slots.take("desk.example.org", 443, now);
    ASSERT_TRUE(third.has_value());
    EXPECT_FALSE(slots.take("cdn.example.org", 443, now).has_value());
    first.reset();
    EXPECT_TRUE(slots.take("cdn.example.org", 443, now).has_value());
    EXPECT_TRUE(slots.take("API.example.org", 443, now).has_value());
}

}  // namespace
