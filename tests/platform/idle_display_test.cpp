// The idle time as a real X server reports it. Runs under its own virtual
// display (xvfb-run), with xdotool standing in for the member's hands.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/idle.h"

namespace {

using namespace std::chrono_literals;
using platform::IdleError;
using platform::IdleMonitor;

// The X server changes its counter on its own time and tells nobody, so the
// only way to see a change is to read again until it shows or time runs out.
bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

std::uint64_t read_ms(const IdleMonitor& monitor) {
    auto ms = monitor.idle_milliseconds();
    EXPECT_TRUE(ms) << ms.error().user_text();
    return ms.value_or(0);
}

bool run_xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

class Idle : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = IdleMonitor::open();
        ASSERT_TRUE(opened) << opened.error().user_text() << " (run under xvfb-run)";
        monitor.emplace(std::move(*opened));
    }

    std::optional<IdleMonitor> monitor;
};

TEST_F(Idle, TheIdleTimeGrowsWhileNobodyTouchesTheComputer) {
    const std::uint64_t first = read_ms(*monitor);
    EXPECT_TRUE(poll_until([&] { return read_ms(*monitor) >= first + 1200; }, 10s));
    // Whole seconds, the remainder dropped: never more than the milliseconds say.
    const auto seconds = monitor->idle_seconds();
    const auto ms_after = read_ms(*monitor);
    ASSERT_TRUE(seconds);
    EXPECT_GE(*seconds, 1u);
    EXPECT_LE(*seconds * 1000, ms_after);
}

// A table of inputs: each must bring the counter back near zero.
TEST_F(Idle, KeyboardAndMouseInputResetTheIdleTime) {
    const struct {
        const char* what;
        const char* xdotool;
    } inputs[] = {
        {"mouse move", "mousemove 40 40"},
        {"another mouse move", "mousemove 200 120"},
        {"key press", "key shift"},
        {"mouse click", "click 1"},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.what);
        ASSERT_TRUE(poll_until([&] { return read_ms(*monitor) >= 1500; }, 10s));
        const std::uint64_t before = read_ms(*monitor);
        ASSERT_TRUE(run_xdotool(input.xdotool));
        EXPECT_TRUE(
            poll_until([&] { return read_ms(*monitor) < before && read_ms(*monitor) < 1000; }, 5s));
        // Below one second of idleness the whole-second reading is zero.
        EXPECT_TRUE(poll_until(
            [&] {
                auto seconds = monitor->idle_seconds();
                return seconds && *seconds == 0;
            },
            1s));
    }
}

TEST_F(Idle, TheOneShotReadingAgreesWithTheKeptConnection) {
    ASSERT_TRUE(run_xdotool("mousemove 10 10"));
    ASSERT_TRUE(poll_until([&] { return read_ms(*monitor) < 1000; }, 5s));
    const auto one_shot = platform::idle_seconds();
    ASSERT_TRUE(one_shot) << one_shot.error().user_text();
    EXPECT_LE(*one_shot, *monitor->idle_seconds() + 1);
}

TEST(IdleWithoutServer, ADisplayThatDoesNotAnswerIsReportedAsNoDisplay) {
    auto opened = IdleMonitor::open(":4711");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, IdleError::Kind::NoDisplay);
    EXPECT_FALSE(opened.error().user_text().empty());
}

}  // namespace
