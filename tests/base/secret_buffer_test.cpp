#include "base/secret_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

TEST(SecretBuffer, KeepsItsContentAcrossGrowth) {
    base::SecretBuffer buffer;
    std::string expected;
    std::size_t reallocations = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::size_t before = buffer.capacity();
        const std::string piece = "token-" + std::to_string(i) + ";";
        buffer.append(piece);
        expected += piece;
        if (buffer.capacity() != before) ++reallocations;
    }
    EXPECT_GT(reallocations, 3u);
    EXPECT_EQ(buffer.size(), expected.size());
    EXPECT_EQ(buffer.text(), expected);
}

TEST(SecretBuffer, MixesTextAndBytesAndResizesWithTheFill) {
    const std::array<std::uint8_t, 3> bytes = {0x00, 0xff, 0x41};
    base::SecretBuffer buffer(std::string_view{"ab"});
    buffer.append(bytes);
    buffer.resize(7, 0x2a);
    ASSERT_EQ(buffer.size(), 7u);
    EXPECT_EQ(buffer.text(), std::string_view("ab\0\xff"
                                              "A***",
                                              7));

    buffer.resize(1);
    EXPECT_EQ(buffer.text(), "a");
    EXPECT_FALSE(buffer.empty());
    buffer.resize(0);
    EXPECT_TRUE(buffer.empty());
}

TEST(SecretBuffer, ReservingKeepsItEmpty) {
    const base::SecretBuffer buffer(std::size_t{4096});
    EXPECT_TRUE(buffer.empty());
    EXPECT_GE(buffer.capacity(), 4096u);
}

}  // namespace
