// The GTK shell's notifications, on a real X server (Xvfb) and a private
// session bus on which no server starts on demand: only a server of the
// test's own answers, which records what it receives.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtk_harness.h"
#include "notification_server.h"
#include "shell/product_icon.h"

namespace {

using shell_test::NotificationServer;
using shell_test::ShellRun;

// A body with what markup would read as a tag and an entity: the member
// must see it as written.
constexpr char kIdleBody[] = "You were idle for <10> minutes & more";
constexpr char kIdleBodyEscaped[] = "You were idle for &lt;10&gt; minutes &amp; more";

// The limits are only a safety net: each step is done at once or not at
// all while the loop is free.
constexpr auto kLimit = std::chrono::seconds(10);

bool ready(const std::shared_future<void>& future) {
    return future.wait_for(kLimit) == std::future_status::ready;
}

// Whether the main loop ran a posted piece of work, and with it what was
// due before it.
bool loop_turns(shell::Shell& shell) {
    std::promise<void> turned;
    const std::shared_future<void> done = turned.get_future().share();
    if (!shell.post([&turned] { turned.set_value(); })) return false;
    return ready(done);
}

TEST(GtkShellNotifications, FailWhenNoNotificationServerAnswers) {
    ShellRun run;
    const auto shown = shell_test::run_notification(run, "Timer stopped", kIdleBody);
    ASSERT_TRUE(shown);
    ASSERT_FALSE(*shown);
    EXPECT_TRUE(shown->error().message.starts_with("The notification could not be shown"))
        << shown->error().message;
}

TEST(GtkShellNotifications, AServerTellsTheCallerItTookTheNotification) {
    NotificationServer server(NotificationServer::Answers::AtOnce);
    ASSERT_TRUE(server.owned()) << "the test's notification server did not get its name";
    ShellRun run;
    std::optional<shell::Result<void>> shown;
    std::optional<std::thread::id> shown_on;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        shell.notify("Break over", "Deep work continues until 1:15 PM.",
                     [&](shell::Result<void> outcome) {
                         shown = std::move(outcome);
                         shown_on = std::this_thread::get_id();
                         shell.request_exit(0);
                     });
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(*shown) << shown->error().message;
    EXPECT_EQ(shown_on, std::this_thread::get_id());
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].summary, "Break over");
    EXPECT_EQ(received[0].body, "Deep work continues until 1:15 PM.");
}

// Every notification names the app as its desktop entry does, so that a
// desktop ties it to the app; the body is escaped only for a server that
// says it reads markup, since any other shows the entities themselves.
TEST(GtkShellNotifications, NameTheAppAndEscapeTheBodyOnlyForAServerThatReadsMarkup) {
    struct Case {
        const char* name;
        NotificationServer::Capabilities answer;
        std::vector<std::string> listed;
        const char* body;
    };
    const Case cases[] = {
        {"lists body-markup",
         NotificationServer::Capabilities::AtOnce,
         {"actions", "body", "body-markup"},
         kIdleBodyEscaped},
        {"lists no body-markup",
         NotificationServer::Capabilities::AtOnce,
         {"actions", "body", "body-hyperlinks"},
         kIdleBody},
        {"cannot tell", NotificationServer::Capabilities::Fail, {}, kIdleBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationServer server({.capabilities = c.answer, .listed = c.listed});
        ASSERT_TRUE(server.owned()) << "the test's notification server did not get its name";
        ShellRun run;
        const auto shown = shell_test::run_notification(run, "Timer stopped", kIdleBody);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(*shown) << shown->error().message;
        const auto received = server.received();
        ASSERT_EQ(received.size(), 1U);
        EXPECT_EQ(received[0].app_name, run.config.product_name);
        EXPECT_EQ(received[0].app_icon, shell::kProductIconName);
        EXPECT_EQ(received[0].desktop_entry, run.config.app_id);
        EXPECT_EQ(received[0].summary, "Timer stopped");
        EXPECT_EQ(received[0].body, c.body);
    }
}

// A server that starts after the agent (a desktop that brings its
// notification daemon up later) is asked for its capabilities when it is
// there: that no server answered the first time tells nothing about it.
TEST(GtkShellNotifications, AServerThatComesAfterNoneAnsweredIsAskedItself) {
    ShellRun run;
    std::optional<shell::Result<void>> without_server;
    std::optional<shell::Result<void>> with_server;
    std::optional<NotificationServer> server;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        shell.notify("Timer stopped", kIdleBody, [&](shell::Result<void> outcome) {
            without_server = std::move(outcome);
            server.emplace(NotificationServer::Behaviour{.listed = {"body", "body-markup"}});
            shell.notify("Timer stopped", kIdleBody, [&](shell::Result<void> later) {
                with_server = std::move(later);
                shell.request_exit(0);
            });
        });
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_TRUE(without_server);
    EXPECT_FALSE(*without_server);
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->owned()) << "the test's notification server did not get its name";
    ASSERT_TRUE(with_server);
    EXPECT_TRUE(*with_server) << with_server->error().message;
    const auto received = server->received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].body, kIdleBodyEscaped);
}

// Notifications asked for before the server has told its capabilities wait
// for them, and then go in the order they were asked for; the server is
// asked once for all of them and for every later one. Whichever way a
// session guessed before the answer, one of the two servers would receive
// a body meant for the other.
TEST(GtkShellNotifications, WaitInOrderForTheServersCapabilities) {
    struct Case {
        std::vector<std::string> listed;
        const char* body;
    };
    const Case cases[] = {
        {{"body", "body-markup"}, kIdleBodyEscaped},
        {{"body"}, kIdleBody},
    };
    const std::vector<std::string> titles = {"First", "Second", "Third", "Later"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        NotificationServer server(
            {.capabilities = NotificationServer::Capabilities::WhenTold, .listed = c.listed});
        ASSERT_TRUE(server.owned()) << "the test's notification server did not get its name";
        ShellRun run(std::chrono::seconds(60));
        std::thread worker;
        bool asked = false;
        bool loop_free = false;
        std::size_t sent_before_the_answer = 0;
        bool three_arrived = false;
        std::vector<std::string> shown;
        run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
            const auto record = [&](const std::string& title) {
                return [&shown, &shell, title](shell::Result<void> outcome) {
                    EXPECT_TRUE(outcome) << title << ": " << outcome.error().message;
                    shown.push_back(title);
                    if (title == "Later") shell.request_exit(0);
                };
            };
            for (std::size_t i = 0; i < 3; ++i) {
                shell.notify(titles[i], kIdleBody, record(titles[i]));
            }
            worker = std::thread([&, record] {
                asked = ready(server.capabilities_asked());
                // Twice round the loop: what the bus had for the session
                // by now has been handled.
                loop_free = loop_turns(shell) && loop_turns(shell);
                sent_before_the_answer = server.received().size();
                server.answer_capabilities();
                three_arrived = server.wait_for_notifications(3, kLimit);
                shell.notify(titles[3], kIdleBody, record(titles[3]));
            });
            return {};
        };
        const auto status = run.run();
        worker.join();
        ASSERT_TRUE(status) << status.error().user_text();
        EXPECT_EQ(*status, 0);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(loop_free);
        EXPECT_EQ(sent_before_the_answer, 0U);
        EXPECT_TRUE(three_arrived);
        EXPECT_EQ(shown, titles);
        std::vector<std::string> received_titles;
        for (const auto& received : server.received()) {
            received_titles.push_back(received.summary);
            EXPECT_EQ(received.body, c.body) << received.summary;
        }
        EXPECT_EQ(received_titles, titles);
        EXPECT_EQ(server.calls(),
                  (std::vector<std::string>{"GetCapabilities", "answered GetCapabilities", "Notify",
                                            "Notify", "Notify", "Notify"}));
    }
}

// A notification server that takes a call and never answers it holds
// neither the caller nor the main loop: a window command from another thread
// is answered meanwhile, whether the server holds the notification or the
// capabilities the notification waits for.
TEST(GtkShellNotifications, AServerThatNeverAnswersHoldsNoWindowCommand) {
    struct Case {
        const char* name;
        NotificationServer::Behaviour behaviour;
        std::size_t notifications;
    };
    const Case cases[] = {
        {"the notification", {.notify = NotificationServer::Answers::Never}, 1},
        {"its capabilities", {.capabilities = NotificationServer::Capabilities::WhenTold}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationServer server(c.behaviour);
        ASSERT_TRUE(server.owned()) << "the test's notification server did not get its name";
        ShellRun run(std::chrono::seconds(60));
        run.config.windows = {shell_test::page_window("main", "none")};
        std::thread worker;
        bool returned_at_once = false;
        bool server_has_it = false;
        std::optional<shell::Result<bool>> visible;
        bool shown = false;
        run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
            worker = std::thread([&] {
                auto sent = std::async(std::launch::async, [&] {
                    shell.notify("Timer stopped", kIdleBody,
                                 [&](shell::Result<void>) { shown = true; });
                });
                returned_at_once = sent.wait_for(kLimit) == std::future_status::ready;
                server_has_it = c.notifications == 0 ? ready(server.capabilities_asked())
                                                     : ready(server.first_notification());
                auto asked =
                    std::async(std::launch::async, [&] { return shell.window_visible("main"); });
                if (asked.wait_for(kLimit) == std::future_status::ready) visible = asked.get();
                shell.request_exit(0);
                sent.wait();
            });
            return {};
        };
        const auto status = run.run();
        worker.join();
        ASSERT_TRUE(status) << status.error().user_text();
        EXPECT_EQ(*status, 0);
        EXPECT_TRUE(returned_at_once);
        EXPECT_TRUE(server_has_it);
        ASSERT_TRUE(visible.has_value()) << "the window command was not answered";
        EXPECT_EQ(*visible, true);
        EXPECT_FALSE(shown) << "the server never answered";
        const auto received = server.received();
        ASSERT_EQ(received.size(), c.notifications);
        if (c.notifications == 0) continue;
        EXPECT_EQ(received[0].app_name, run.config.product_name);
        EXPECT_EQ(received[0].summary, "Timer stopped");
        EXPECT_EQ(received[0].body, kIdleBodyEscaped);
    }
}

}  // namespace
