#include "base/secret_buffer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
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

// The kernel's flags of the mapping that holds `address` ("lo" locked,
// "dd" left out of core dumps), from /proc/self/smaps.
std::string mapping_flags(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        const auto dash = line.find('-');
        const auto space = line.find(' ');
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            const auto start = std::stoull(line.substr(0, dash), nullptr, 16);
            const auto end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            inside = at >= start && at < end;
        } else if (inside && line.starts_with("VmFlags:")) {
            return line;
        }
    }
    return {};
}

bool may_lock_a_page() {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer makes mlock() a no-op, so that its shadow memory is
    // never pinned: nothing is locked under it, whatever the limit.
    return false;
#else
    rlimit limit{};
    return geteuid() == 0 || (getrlimit(RLIMIT_MEMLOCK, &limit) == 0 &&
                              limit.rlim_cur >= static_cast<rlim_t>(sysconf(_SC_PAGESIZE)));
#endif
}

// A locked block given back stays mapped for the next secret of its size;
// nothing of the last one may be left in it.
TEST(SecretBuffer, ALockedBlockIsZeroedBeforeItServesTheNextSecret) {
    base::ZeroingAllocator<std::uint8_t> allocator;
    constexpr std::size_t kSize = 300;
    std::uint8_t* first = allocator.allocate(kSize);
    std::fill(first, first + kSize, std::uint8_t{0xa5});
    allocator.deallocate(first, kSize);

    std::uint8_t* next = allocator.allocate(kSize - 20);
    ASSERT_EQ(next, first) << "the block was not kept for the next secret";
    // The whole block, the bytes past the second request's size included.
    EXPECT_TRUE(std::all_of(next, next + kSize, [](std::uint8_t b) { return b == 0; }));
    allocator.deallocate(next, kSize - 20);
}

TEST(SecretBuffer, KeepsATokenInLockedMemoryLeftOutOfCoreDumps) {
    const base::SecretBuffer token(std::string_view("vhdesk01_a-token-that-must-not-reach-swap"));
    const std::string flags = mapping_flags(token.data());
    ASSERT_FALSE(flags.empty());
    EXPECT_NE(flags.find(" dd"), std::string::npos) << flags;
    if (may_lock_a_page()) {
        EXPECT_NE(flags.find(" lo"), std::string::npos) << flags;
    }
    // Growing keeps it there.
    base::SecretBuffer grown;
    for (int i = 0; i < 200; ++i) grown.append(std::string_view("token"));
    EXPECT_NE(mapping_flags(grown.data()).find(" dd"), std::string::npos);
}

}  // namespace
