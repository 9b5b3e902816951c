// What a screenshot leaves in the process once it is done. The figures are
// of the whole process, so these cases run in a program of their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "capture/screenshot.h"
#include "platform/process_memory.h"
#include "synthetic_source.h"

namespace {

using capture::Image;
using capture_test::SyntheticSource;

// The process's unique memory in KiB: what the system counts against it
// alone (private clean and dirty pages).
long unique_kib() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string key;
    long total = 0;
    while (rollup >> key) {
        long value = 0;
        if (key == "Private_Clean:" || key == "Private_Dirty:") {
            rollup >> value;
            total += value;
        }
        rollup.ignore(1 << 10, '\n');
    }
    return total;
}

// A monitor of busy content, so that every encoder works at full size.
Image busy_monitor(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    Image image(width, height, 4);
    std::minstd_rand random(seed);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image.row(y);
        for (std::uint32_t x = 0; x < width * 4; ++x) {
            row[x] = static_cast<std::uint8_t>(x % 7 == 0 ? random() : (x + y) / 3);
        }
    }
    return image;
}

// A capture every few minutes must not keep the memory of the last one in
// between: in a process set up as the agent's, after several screenshots of
// a desktop with a monitor larger than the bound (which has an image of its
// own until it is fitted), the process holds little more than before the
// first: the stacks the C library keeps for the capture's next threads and
// those threads' heaps, about 1.7 MiB (a capture uses some 40 MiB at its
// peak, and glibc's default kept 13 MiB of it).
TEST(Memory, ScreenshotsGiveBackWhatTheyUsed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine";
#endif
    platform::set_up_heap();
    std::vector<Image> images;
    images.push_back(busy_monitor(2560, 1440, 1));
    images.push_back(busy_monitor(1920, 1080, 2));
    SyntheticSource source(std::move(images));
    source.captured.reserve(64);
    const capture_test::KeyPair keys;

    const long before = unique_kib();
    for (int round = 0; round < 4; ++round) {
        const auto shot = capture::capture_screenshot({}, keys.public_key, source);
        ASSERT_TRUE(shot) << shot.error().debug_text();
    }
    const long after = unique_kib();
    EXPECT_LT(after - before, 4096) << "before " << before << " KiB, after " << after << " KiB";
}

}  // namespace
