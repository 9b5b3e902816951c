// A server that accepts connections and never answers holds only the network
// pool: commands answer, the popover shows and the tick runs while the
// capture-status reports wait, and the reports of many focus changes become
// one in flight and one after it with the latest status.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/timer/tick.h"
#include "app/windows/popover.h"
#include "base/random.h"
#include "engine/engine.h"
#include "support/server_app_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using support::ScriptedAnswer;

constexpr std::string_view kCaptureStatus = "/v1/agent/capture-status";
// Only a safety net for a broken agent: a working one has the request there
// in milliseconds, and nothing here depends on how long it takes.
constexpr std::chrono::milliseconds kArrivalLimit = 60s;

class StalledServer : public support::ServerAppFixture {
  protected:
    StalledServer() : ServerAppFixture("dev-token-stalled") {}

    void SetUp() override {
        without_keyring();
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", ":99", 1);
        manage_state({.enrollment = Enrollment::AtServer, .trust_server = true});
        if (HasFatalFailure()) return;
        install_client();
        route_commands();
        // The test is of the report, not of this machine's display.
        state().capture.screen_access = [] { return platform::ScreenAccess::Available; };
        shell::WindowDescription popover;
        popover.label = app::kPopoverLabel;
        popover.visible = false;
        ASSERT_TRUE(shell_.create_window(popover));
        // The first report is held for good; any later one is answered.
        server.answer_once("PUT", std::string(kCaptureStatus),
                           ScriptedAnswer{.status = 204, .delay = std::chrono::hours(1)});
        server.answer("PUT", std::string(kCaptureStatus), ScriptedAnswer{.status = 204});
    }
    void TearDown() override {
        // Whatever a failed check left waiting must not wait out the hour.
        server.end_delays();
        ServerAppFixture::TearDown();
    }

    std::string reported(std::size_t index) {
        return json::parse(server.requests_to(kCaptureStatus).at(index).body)
            .at("capture_status")
            .get<std::string>();
    }
};

TEST_F(StalledServer, CommandsThePopoverAndTheTickGoOnWhileTenReportsWait) {
    for (int focus = 0; focus < 10; ++focus) {
        shell_.deliver_window_event(app::kPopoverLabel, {shell::WindowEventKind::Focused, {}});
    }
    ASSERT_TRUE(server.wait_for_requests(kCaptureStatus, 1, kArrivalLimit));
    // Every focus change's refresh ended: none waits for the server.
    runtime.wait_idle();
    EXPECT_EQ(status_changes(), 10);

    // Commands answer on every way they run: inline, through their handler,
    // and with a follow-up task on the runtime (start_timer's report joins
    // the waiting ones).
    const auto status = shell_.call_command("agent_status", {{"dayStartMs", 0}});
    EXPECT_TRUE(status->answered && status->ok) << status->value.dump();
    const auto started = shell_.call_command("start_timer", json::object());
    EXPECT_TRUE(started->answered && started->ok);
    runtime.wait_idle();

    // The popover shows as soon as its page reports the height.
    app::show_popover(app);
    const auto fitted = shell_.call_command("fit_window_height", {{"height", 300}});
    EXPECT_TRUE(fitted->answered && fitted->ok);
    EXPECT_TRUE(shell_.window(app::kPopoverLabel)->visible);

    // One tick runs to its end.
    base::SodiumRandom random;
    app::TickLoopState loop = app::start_tick_loop(clock);
    app::run_tick(app, loop, [] { return std::optional<std::uint64_t>(0); }, random);

    // Eleven reports were asked for and one is on the wire.
    EXPECT_EQ(server.requests_to(kCaptureStatus).size(), 1u);

    // The status changes while the first report waits: what goes out after
    // it is the status of that moment, once.
    state().capture.screen_access = [] { return platform::ScreenAccess::WaylandWithoutX; };
    shell_.deliver_window_event(app::kPopoverLabel, {shell::WindowEventKind::Focused, {}});
    runtime.wait_idle();
    server.end_delays();
    app.network.wait_idle();
    ASSERT_EQ(server.requests_to(kCaptureStatus).size(), 2u);
    EXPECT_EQ(reported(0), "active");
    EXPECT_EQ(reported(1), "wayland_unsupported");
}

}  // namespace
