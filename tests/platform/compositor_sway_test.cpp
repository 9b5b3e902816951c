// The platform's sources in a real sway 1.7 session with Xwayland
// (support/sway_run.sh): never a screenshot through Xwayland, the idle time
// from sway's org_kde_kwin_idle, the application in front from its toplevel
// list. wtype types on sway's virtual keyboard, swaymsg moves the focus.
// What sway does on its own time (the idle timeout, a window mapping) is
// waited for with a deadline; the rest runs on the fake clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/idle.h"
#include "platform/wayland_desktop.h"
#include "support/compositor.h"
#include "support/fake_clock.h"
#include "xwayland_check.h"

namespace {

using namespace std::chrono_literals;
using platform::IdleMonitor;
using platform::IdleSource;
using platform::WaylandDesktop;
using support::poll_until;

std::unique_ptr<WaylandDesktop> connect(const base::Clock& clock) {
    auto desktop = WaylandDesktop::connect(clock);
    EXPECT_TRUE(desktop) << desktop.error().user_text() << " (run under support/sway_run.sh)";
    return desktop ? std::move(*desktop) : nullptr;
}

std::uint64_t idle_ms(const IdleMonitor& monitor) {
    auto ms = monitor.idle_milliseconds();
    EXPECT_TRUE(ms) << ms.error().user_text();
    return ms.value_or(0);
}

TEST(SwaySession, XwaylandAnswersButNothingIsEverCapturedThroughIt) {
    platform_test::expect_xwayland_answers_but_is_never_captured();
}

TEST(SwaySession, TheIdleTimeComesFromKdeIdleAndTheToplevelListIsOffered) {
    support::FakeClock clock;
    std::shared_ptr<const WaylandDesktop> desktop = connect(clock);
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->idle_protocol(), platform::WaylandIdleProtocol::KdeIdle);
    EXPECT_TRUE(desktop->lists_toplevels());
    auto monitor = IdleMonitor::open_for_session(desktop);
    ASSERT_TRUE(monitor) << monitor.error().user_text();
    EXPECT_EQ(monitor->source(), IdleSource::KdeIdle);
    // Without the compositor's connection, nothing on this bus counts idle
    // time: no source, rather than one that says 0 for ever.
    auto without = IdleMonitor::open_for_session(nullptr);
    ASSERT_FALSE(without);
    EXPECT_EQ(without.error().kind, platform::IdleError::Kind::NoSessionSource);
}

TEST(SwayIdle, TheIdleTimeGrowsWhileUntouchedAndIsZeroAgainAfterTyping) {
    support::FakeClock clock;
    std::shared_ptr<const WaylandDesktop> desktop = connect(clock);
    ASSERT_TRUE(desktop);
    auto opened = IdleMonitor::open_for_session(desktop);
    ASSERT_TRUE(opened);
    const IdleMonitor& monitor = *opened;

    // sway says "idle" once its one-second timeout has passed untouched:
    // from then on, that second and the clock's time since.
    ASSERT_TRUE(poll_until([&] { return idle_ms(monitor) > 0; }));
    EXPECT_EQ(idle_ms(monitor), 1000u);
    clock.advance(299s);
    EXPECT_EQ(idle_ms(monitor), 300'000u);
    EXPECT_EQ(monitor.idle_seconds().value_or(0), 300u);
    clock.advance(1500ms);
    EXPECT_EQ(monitor.idle_seconds().value_or(0), 301u);

    // A key on the virtual keyboard is input: sway says "resumed".
    ASSERT_TRUE(support::run_command("wtype x"));
    EXPECT_TRUE(poll_until([&] { return idle_ms(monitor) == 0; }));
    // And after another untouched second, idle again.
    EXPECT_TRUE(poll_until([&] { return idle_ms(monitor) == 1000; }));
}

class SwayToplevels : public ::testing::Test {
  protected:
    std::optional<std::string> front(std::string_view own = "app.quenmarlo.agent") {
        return platform::front_app_name(*desktop, own);
    }
    void open_window(const std::string& app_id, const char* backend = "wayland") {
        windows.push_back(std::make_unique<support::Child>(
            std::vector<std::string>{HALYX_WAYLAND_WINDOW, app_id},
            std::vector<std::string>{std::string("GDK_BACKEND=") + backend}));
        ASSERT_TRUE(windows.back()->started());
    }

    support::FakeClock clock;
    std::unique_ptr<WaylandDesktop> desktop = connect(clock);
    std::vector<std::unique_ptr<support::Child>> windows;
};

TEST_F(SwayToplevels, TheFocusedWindowsAppIdIsTheApplicationInFrontAndFollowsTheFocus) {
    ASSERT_TRUE(desktop);
    // A desktop entry names its program, as it does for an X window.
    const std::filesystem::path entries =
        std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "applications";
    std::filesystem::create_directories(entries);
    std::ofstream(entries / "org.example.Notes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Example Notes\nExec=true\n";

    EXPECT_EQ(front(), std::nullopt);  // nothing open, nothing in front
    open_window("org.example.Notes");
    EXPECT_TRUE(poll_until([&] { return front() == "Example Notes"; })) << front().value_or("");
    open_window("halyx.test.second");
    EXPECT_TRUE(poll_until([&] { return front() == "halyx.test.second"; })) << front().value_or("");

    ASSERT_TRUE(support::run_command("swaymsg '[app_id=org.example.Notes] focus'"));
    EXPECT_TRUE(poll_until([&] { return front() == "Example Notes"; })) << front().value_or("");

    // The compositor lists X windows too, by their class; the agent's own
    // (its class capitalises its id) belong to no application.
    open_window("app.quenmarlo.agent", "x11");
    EXPECT_TRUE(poll_until([&] { return desktop->activated_app_id() == "App.quenmarlo.agent"; }))
        << desktop->activated_app_id().value_or("");
    EXPECT_EQ(front(), std::nullopt);

    // A closed window leaves the list; the focus goes back to another.
    windows.pop_back();
    EXPECT_TRUE(poll_until([&] { return front().has_value(); }));
}

}  // namespace
