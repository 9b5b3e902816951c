// A Wayland session in which nothing tells the idle time: no compositor
// answers on WAYLAND_DISPLAY and no Mutter on the session bus. The agent
// does not pretend: the start logs idle_unavailable once, the idle reader
// answers nothing, app usage is unavailable, and the timer runs on however
// long nobody touches the computer.
#include <cstdlib>

#include "session_fixture.h"

namespace {

using namespace std::chrono_literals;

class SessionWithoutSources : public wayland_app_test::WaylandSession {
  protected:
    void SetUp() override {
        setenv("WAYLAND_DISPLAY", "halyx-test-no-compositor", 1);
        // A bus that cannot be reached has no Mutter on it, whatever runs on
        // this machine.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/halyx-test-bus", 1);
        WaylandSession::SetUp();
    }
    void TearDown() override {
        WaylandSession::TearDown();
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
};

TEST_F(SessionWithoutSources, TheStartLogsIdleUnavailableOnceAndTheTimerNeverPausesForIdle) {
    enroll_running({.idle_minutes = 1, .track_app_usage = true});
    app::open_desktop_sources(app);
    EXPECT_FALSE(state().capture.compositor);
    EXPECT_EQ(logged(app::kIdleUnavailable), 1u);
    EXPECT_EQ(state().capture.idle_seconds(), std::nullopt);
    EXPECT_EQ(status()["appUsage"], "unavailable");

    // Five minutes of ticks, each within the gap a tick still counts as
    // awake, against an idle limit of one.
    for (int i = 0; i < 6; ++i) {
        clock.advance(50s);
        tick();
    }
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 1);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM auto_stop"), 0);
    EXPECT_EQ(logged(app::kIdleUnavailable), 1u) << "logged once per start, not per reading";
}

}  // namespace
