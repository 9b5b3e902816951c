// The recording shell stands in for the real one in the tests of the app, so
// the behaviour those tests rely on is pinned down here.
#include "support/recording_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_clock.h"

namespace {

using shell::Json;
using shell::WindowEventKind;
using support::RecordingShell;

shell::WindowDescription window_named(const std::string& label) {
    shell::WindowDescription description;
    description.label = label;
    description.url = "index.html";
    return description;
}

TEST(RecordingShell, ACloseRequestTheProgramRefusesKeepsTheWindow) {
    RecordingShell shell;
    std::vector<std::pair<std::string, WindowEventKind>> events;
    bool keep = true;
    shell.set_hooks(shell::Hooks{
        .setup = {},
        .window_event =
            [&](shell::Shell&, const std::string& label, const shell::WindowEvent& event) {
                events.emplace_back(label, event.kind);
                return keep;
            },
        .command = {},
    });
    ASSERT_TRUE(shell.create_window(window_named("main")));
    EXPECT_FALSE(shell.create_window(window_named("main"))) << "labels are unique";

    ASSERT_TRUE(shell.close_window("main"));
    EXPECT_TRUE(shell.has_window("main"));

    keep = false;
    shell.user_closes("main");
    EXPECT_FALSE(shell.has_window("main"));
    EXPECT_EQ(events, (std::vector<std::pair<std::string, WindowEventKind>>{
                          {"main", WindowEventKind::CloseRequested},
                          {"main", WindowEventKind::CloseRequested},
                          {"main", WindowEventKind::Destroyed}}));
    EXPECT_EQ(shell.destroyed_labels(), std::vector<std::string>{"main"});
    EXPECT_EQ(shell.window_calls(), (std::vector<std::string>{"create main", "close main"}));
}

TEST(RecordingShell, CommandsAreAnsweredOnceAndNeverLeftHanging) {
    RecordingShell shell;
    std::optional<shell::Responder> kept;
    shell.set_hooks(shell::Hooks{
        .setup = {},
        .window_event = {},
        .command =
            [&](shell::Shell&, shell::CommandCall call) {
                if (call.name == "echo") {
                    call.responder.ok(call.args);
                    call.responder.fail("second answer");
                    return true;
                }
                if (call.name == "later") {
                    kept = call.responder;
                    return true;
                }
                return call.name == "drop";
            },
    });

    const auto echo = shell.call_command("echo", Json{{"a", 1}});
    EXPECT_TRUE(echo->answered);
    EXPECT_TRUE(echo->ok);
    EXPECT_EQ(echo->value, Json({{"a", 1}}));

    const auto unknown = shell.call_command("nope", Json::object());
    EXPECT_FALSE(unknown->handled);
    EXPECT_EQ(unknown->value, "Command nope not found");

    const auto dropped = shell.call_command("drop", Json::object());
    EXPECT_TRUE(dropped->handled);
    EXPECT_TRUE(dropped->answered);
    EXPECT_FALSE(dropped->ok);

    const auto later = shell.call_command("later", Json::object());
    EXPECT_FALSE(later->answered);
    std::thread([responder = *kept]() mutable { responder.ok(5); }).join();
    EXPECT_TRUE(later->answered);
    EXPECT_EQ(later->value, 5);
}

TEST(RecordingShell, DeferredWorkRunsOnlyWhenAskedAndNotAfterTheLoop) {
    RecordingShell shell;
    shell.set_post_mode(RecordingShell::PostMode::Deferred);
    std::vector<int> ran;
    ASSERT_TRUE(shell.post([&] {
        ran.push_back(1);
        shell.post([&] { ran.push_back(2); });
    }));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(shell.run_posted(), 2U);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    shell.post([&] { ran.push_back(3); });
    shell.end_loop();
    EXPECT_EQ(shell.run_posted(), 0U);
    EXPECT_FALSE(shell.post([] {}));
    EXPECT_FALSE(shell.request_exit(0));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(RecordingShell, DelayedWorkRunsWhenTheFakeClockReachesItEarliestFirst) {
    using std::chrono::milliseconds;
    support::FakeClock clock;
    RecordingShell shell;
    shell.use_clock(clock);
    std::vector<std::string> ran;
    EXPECT_TRUE(shell.post_after(milliseconds(300), [&] { ran.push_back("late"); }));
    EXPECT_TRUE(shell.post_after(milliseconds(100), [&] {
        ran.push_back("early");
        // Started by due work and due itself: it runs in the same call.
        EXPECT_TRUE(shell.post_after(milliseconds(0), [&] { ran.push_back("follow-up"); }));
    }));
    EXPECT_EQ(shell.run_due_timers(), 0u);
    clock.advance(milliseconds(299));
    EXPECT_EQ(shell.run_due_timers(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"early", "follow-up"}));
    EXPECT_EQ(shell.timer_delays(),
              (std::vector{milliseconds(300), milliseconds(100), milliseconds(0)}));

    // After the loop nothing waiting runs and nothing new is taken.
    shell.end_loop();
    clock.advance(milliseconds(1));
    EXPECT_EQ(shell.run_due_timers(), 0u);
    EXPECT_FALSE(shell.post_after(milliseconds(0), [] {}));
    EXPECT_EQ(ran.size(), 2u);
}

TEST(RecordingShell, FailsAnOperationUntilTheFailureIsCleared) {
    RecordingShell shell;
    std::vector<shell::Result<void>> shown;
    const auto record = [&](shell::Result<void> outcome) { shown.push_back(std::move(outcome)); };
    shell.fail(RecordingShell::Operation::Notify, "no server");
    shell.notify("Title", "Body", record);
    ASSERT_EQ(shown.size(), 1U);
    ASSERT_FALSE(shown[0]);
    EXPECT_EQ(shown[0].error().message, "no server");
    EXPECT_TRUE(shell.notifications().empty());

    shell.fail(RecordingShell::Operation::Notify, std::nullopt);
    shell.notify("Title", "Body", record);
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_TRUE(shown[1]);
    ASSERT_EQ(shell.notifications().size(), 1U);
}

TEST(RecordingShell, TrayTextChangesAndClicksGoByItemId) {
    RecordingShell shell;
    std::vector<std::string> clicked;
    std::vector<shell::Point> icon_clicks;
    EXPECT_FALSE(shell.click_tray_icon({1, 2})) << "no tray yet";
    const std::vector<shell::IconImage> images(shell::product_icon_images().begin(),
                                               shell::product_icon_images().end());
    ASSERT_TRUE(shell.create_tray(
        {{"open", "Open"}, {"quit", "Quit"}}, images,
        [&](const std::string& id) { clicked.push_back(id); },
        [&](shell::Point point) { icon_clicks.push_back(point); }));
    EXPECT_TRUE(shell.click_tray_icon({1200, 4}));
    EXPECT_EQ(icon_clicks, (std::vector<shell::Point>{{1200, 4}}));
    ASSERT_TRUE(shell.set_tray_item_text("open", "Open Vostrel Halyx"));
    EXPECT_FALSE(shell.set_tray_item_text("missing", "x"));
    EXPECT_TRUE(shell.click_tray_item("quit"));
    EXPECT_FALSE(shell.click_tray_item("missing"));

    EXPECT_EQ(clicked, std::vector<std::string>{"quit"});
    ASSERT_TRUE(shell.tray_items());
    EXPECT_EQ((*shell.tray_items())[0].text, "Open Vostrel Halyx");
    ASSERT_EQ(shell.tray_text_changes().size(), 1U);
}

}  // namespace
