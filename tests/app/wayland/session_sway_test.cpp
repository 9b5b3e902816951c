// The agent in a real sway 1.7 session with Xwayland and swaybar
// (support/sway_run.sh): no screenshot through Xwayland, the idle pause from
// sway's idle notifications on the fake clock, app usage from sway's
// toplevel list, and the real agent's tray item and windows.
#include <stdio.h>

#include <memory>
#include <string>

#include "app/capture/activity_sampler.h"
#include "platform/wayland_desktop.h"
#include "session_fixture.h"
#include "support/compositor.h"

namespace {

using namespace std::chrono_literals;

using support::poll_until;
using wayland_app_test::WaylandSession;

std::string command_output(const std::string& command) {
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return text;
    char buffer[4096];
    while (const std::size_t read = fread(buffer, 1, sizeof buffer, pipe.get())) {
        text.append(buffer, read);
    }
    return text;
}

std::unique_ptr<support::Child> open_window(const std::string& app_id) {
    auto window =
        std::make_unique<support::Child>(std::vector<std::string>{HALYX_WAYLAND_WINDOW, app_id},
                                         std::vector<std::string>{"GDK_BACKEND=wayland"});
    EXPECT_TRUE(window->started());
    return window;
}

TEST_F(WaylandSession, ADueScreenshotIsNotTakenAndTheServerHearsWaylandUnsupported) {
    expect_a_due_capture_takes_nothing();
}

TEST_F(WaylandSession, TheIdlePauseComesFromSwaysIdleTimeToTheSecond) {
    enroll_running({.idle_minutes = 1});
    clock.advance(5s);
    // sway times its notification from here.
    app::open_desktop_sources(app);
    ASSERT_TRUE(state().capture.compositor);
    EXPECT_EQ(logged(app::kIdleUnavailable), 0u);

    // sway's one-second timeout passes on sway's own clock; the rest of the
    // minute on the fake one.
    ASSERT_TRUE(poll_until([&] { return state().capture.idle_seconds() == 1u; }));
    clock.advance(58s);
    tick();
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 1);
    clock.advance(1s);
    ASSERT_EQ(state().capture.idle_seconds(), 60u);
    tick();
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0);
    EXPECT_EQ(
        query_int("SELECT COUNT(*) FROM auto_stop WHERE reason = 'idle' AND idle_minutes = 1"), 1);
    // Stopped at the last input, a minute before the tick.
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"),
              base::to_millis(clock.now()) - 60'000);
}

TEST_F(WaylandSession, AppUsageCreditsTheFocusedWindowAndFollowsTheFocus) {
    app::open_desktop_sources(app);
    enroll_running({.track_app_usage = true});
    EXPECT_EQ(status()["appUsage"], "on");
    const auto first = open_window("halyx.test.editor");
    ASSERT_TRUE(poll_until([&] { return state().capture.front_app() == "halyx.test.editor"; }));
    const auto second = open_window("halyx.test.browser");
    ASSERT_TRUE(poll_until([&] { return state().capture.front_app() == "halyx.test.browser"; }));

    const auto sample = [&] { app::sample_app_usage(app, [] { return std::uint64_t{0}; }); };
    sample();
    clock.advance(5s);
    sample();
    ASSERT_TRUE(support::run_command("swaymsg '[app_id=halyx.test.editor] focus'"));
    ASSERT_TRUE(poll_until([&] { return state().capture.front_app() == "halyx.test.editor"; }));
    clock.advance(5s);
    sample();
    clock.advance(5s);
    sample();
    auto locked = engine::lock_engine_state(engine());
    EXPECT_EQ((*locked)->usage_tracker.totals,
              (std::map<std::string, activity::UsageDuration>{{"halyx.test.browser", 5s},
                                                              {"halyx.test.editor", 10s}}));
}

// The real agent: its tray item registers with swaybar, its windows are X
// windows on Xwayland, and it found sway's idle time.
TEST(RealAgentInSway, ItsTrayItemIsRegisteredWithSwaybarAndItsWindowsGoThroughXwayland) {
    support::Child agent({HALYX_AGENT_BINARY});
    ASSERT_TRUE(agent.started());
    const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(agent.pid()) + "-";
    const std::string ask_watcher =
        "gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path "
        "/StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get "
        "org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems";
    EXPECT_TRUE(
        poll_until([&] { return command_output(ask_watcher).find(item) != std::string::npos; },
                   std::chrono::seconds(20)))
        << command_output(ask_watcher);

    // The popover, shown since this computer is not enrolled.
    const auto popover = [] {
        const auto tree =
            nlohmann::json::parse(command_output("swaymsg -t get_tree"), nullptr, false);
        std::optional<nlohmann::json> found;
        const std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
            if (node.value("name", nlohmann::json()) == "Vostrel Halyx") found = node;
            for (const char* children : {"nodes", "floating_nodes"}) {
                for (const auto& child : node.value(children, nlohmann::json::array())) walk(child);
            }
        };
        if (!tree.is_discarded()) walk(tree);
        return found;
    };
    ASSERT_TRUE(poll_until([&] { return popover().has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(popover()->value("shell", ""), "xwayland");

    const char* state_home = std::getenv("XDG_STATE_HOME");
    ASSERT_NE(state_home, nullptr);
    EXPECT_EQ(command_output(std::string("cat ") + state_home +
                             "/app.quenmarlo.agent/agent.log 2>/dev/null")
                  .find("idle_unavailable"),
              std::string::npos);
}

}  // namespace
