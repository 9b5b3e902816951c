#include "platform/open_uri.h"

#include <gtest/gtest.h>

namespace {

// Success would start a browser, so only refusals are checked here.
TEST(OpenUri, AddressesNothingCanOpenFailWithAReason) {
    for (const std::string_view uri :
         {std::string_view("halyx-test-no-such-scheme:anything"), std::string_view(""),
          std::string_view("https://example.test/\0tail", 26)}) {
        const auto got = platform::open_uri(uri);
        ASSERT_FALSE(got) << uri;
        EXPECT_FALSE(got.error().user_text().empty());
    }
}

}  // namespace
