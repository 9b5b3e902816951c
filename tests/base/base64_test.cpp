#include "base/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, ReadsOnlyTheCanonicalStandardForm) {
    const std::vector<std::uint8_t> bytes = {0xFB, 0xFF, 0x00, 0x41};
    EXPECT_EQ(base::encode_base64(bytes), "+/8AQQ==");
    EXPECT_EQ(base::decode_base64_strict("+/8AQQ=="), bytes);
    for (const std::string& bad : {std::string(""), std::string("+/8AQQ"), std::string("-_8AQQ=="),
                                   std::string("+/8AQR=="), std::string("+/8A QQ=="),
                                   std::string("+\xDA\xB0"
                                               "AQQ=="),
                                   std::string("+/8AQQ==\n")}) {
        EXPECT_EQ(base::decode_base64_strict(bad), std::nullopt) << bad;
    }
}

}  // namespace
