// The application in one process: the real setup hook, dispatcher, engine
// and store, with the recording shell standing in for GTK.
#include <gtest/gtest.h>

#include <fstream>

#include "app/second_instance.h"
#include "store/open.h"
#include "support/app_fixture.h"
#include "support/recording_shell.h"
#include "support/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using shell::Json;
using support::RecordingShell;

class Agent : public support::AppFixture {
  protected:
    // Setup, then the page's first report of its height, which lets a
    // waiting popover show.
    void start() {
        AppFixture::start();
        if (HasFatalFailure()) return;
        (void)shell_.call_command("fit_window_height", {{"height", 300}});
    }

    std::vector<std::string> emitted_events() const {
        std::vector<std::string> names;
        for (const auto& e : shell_.emitted()) names.push_back(e.event);
        return names;
    }
};

TEST_F(Agent, SetupOnANewComputerLocksOpensAndShowsThePopover) {
    start();
    EXPECT_TRUE(fs::exists(data_dir() / "instance.lock"));
    EXPECT_TRUE(fs::exists(data_dir() / "agent.sqlite3"));
    ASSERT_TRUE(shell_.tray_items());
    const std::vector<std::string> texts{(*shell_.tray_items())[0].text,
                                         (*shell_.tray_items())[1].text,
                                         (*shell_.tray_items())[2].text};
    EXPECT_EQ(texts, (std::vector<std::string>{"Start Timer", "Open Vostrel Halyx", "Quit"}));
    // Not enrolled yet: the member is shown where to start.
    EXPECT_TRUE(shell_.window("main")->visible);
    EXPECT_EQ(log_text(), "");
}

TEST_F(Agent, AnEnrolledHealthyAgentStartsQuietlyAndRecordsAppOpened) {
    enroll();
    start();
    EXPECT_FALSE(shell_.window("main")->visible);
    auto db = store::open_store(data_dir());
    EXPECT_EQ(support::query_text(*db, "SELECT code FROM activity_events"), "app_opened");
}

TEST_F(Agent, ADamagedDatabaseStartsOnMemoryLogsItsProblemAndShowsThePopover) {
    fs::create_directories(data_dir());
    std::ofstream(data_dir() / "agent.sqlite3") << std::string(4096, 'x');
    start();
    EXPECT_NE(log_text().find(" database_unreadable\n"), std::string::npos) << log_text();
    EXPECT_TRUE(shell_.window("main")->visible);
}

TEST_F(Agent, StartAndPauseThroughTheDispatcherMoveTheTrayAndTellTheWindows) {
    enroll();
    start();
    const Json day_start{{"dayStartMs", 0}};
    EXPECT_EQ(ok_value("agent_status", day_start)["running"], false);

    EXPECT_EQ(ok_value("start_timer"), nullptr);
    runtime.wait_idle();  // the start's follow-up task
    EXPECT_EQ(shell_.tray_text_changes().back().text, "Pause Timer");
    const Json running = ok_value("agent_status", day_start);
    EXPECT_EQ(running["running"], true);
    EXPECT_TRUE(running["startedAtMs"].is_number_integer());

    EXPECT_EQ(ok_value("pause_timer"), nullptr);
    EXPECT_EQ(shell_.tray_text_changes().back().text, "Start Timer");
    EXPECT_EQ(ok_value("agent_status", day_start)["running"], false);
    const auto events = emitted_events();
    EXPECT_GE(std::count(events.begin(), events.end(), "status-changed"), 3);
}

TEST_F(Agent, CommandsAnswerTheirTexts) {
    start();
    EXPECT_EQ(error_value("start_timer"), "Enroll this computer before starting the timer.");
    EXPECT_EQ(error_value("show_old_copy"), "This is only available on macOS.");
    EXPECT_EQ(error_value("rename_with_password"), "This is only available on macOS.");
    EXPECT_EQ(error_value("move_old_copy_to_trash"), "This is only available on macOS.");
    EXPECT_EQ(error_value("open_screen_recording_settings"),
              "Privacy Settings can only be opened on macOS.");
    EXPECT_EQ(ok_value("has_window_material"), false);
    EXPECT_EQ(error_value("set_note_draft", Json::object()),
              "invalid args `note` for command `set_note_draft`: command set_note_draft missing "
              "required key note");
    EXPECT_EQ(error_value("set_note_draft", {{"note", 5}}),
              "invalid args `note` for command `set_note_draft`: invalid type: integer `5`, "
              "expected a string");
    EXPECT_EQ(ok_value("set_note_draft", {{"note", " draft "}}), nullptr);
}

TEST_F(Agent, TheCommandsOfAnotherSystemChangeNothingAndSendNoEvent) {
    start();
    const auto before = shell_.emitted().size();
    (void)error_value("show_old_copy");
    EXPECT_EQ(shell_.emitted().size(), before);
}

TEST_F(Agent, UnknownNamesAreNotHandled) {
    start();
    for (const char* name : {"start_timez", "Start_timer", "agent_statuses", "x"}) {
        EXPECT_FALSE(shell_.call_command(name, Json::object())->handled) << name;
    }
}

TEST_F(Agent, CommandsBeforeTheMainThreadsHalfWaitAndAreAnsweredInOrderAfterIt) {
    enroll();
    const Json day_start{{"dayStartMs", 0}};
    const auto status_before_setup = shell_.call_command("agent_status", day_start);
    begin_start();
    ASSERT_FALSE(HasFatalFailure());
    // The worker's half has opened the store and put AppState under
    // management; the tray waits for the main thread.
    ASSERT_NE(app.state(), nullptr);
    EXPECT_FALSE(shell_.tray_items());
    const auto start_between = shell_.call_command("start_timer", Json::object());
    const auto unknown = shell_.call_command("start_timez", Json::object());
    EXPECT_FALSE(unknown->handled);
    for (const auto& held : {status_before_setup, start_between}) {
        EXPECT_TRUE(held->handled);
        EXPECT_FALSE(held->answered);
    }

    finish_start();
    runtime.wait_idle();
    ASSERT_TRUE(shell_.tray_items());
    ASSERT_TRUE(status_before_setup->answered && start_between->answered);
    EXPECT_TRUE(status_before_setup->ok) << status_before_setup->value;
    // In the order they came: the status was read before the start.
    EXPECT_EQ(status_before_setup->value["running"], false);
    EXPECT_TRUE(start_between->ok) << start_between->value;
    EXPECT_EQ(ok_value("agent_status", day_start)["running"], true);
}

TEST_F(Agent, TheDispatcherAnswersThatTheStateIsNotManagedBeforeSetup) {
    dispatch_without_setup();
    EXPECT_EQ(error_value("start_timer"),
              "state not managed for field `state` on command `start_timer`. You must call "
              "`.manage()` before using this command");
}

TEST_F(Agent, AnInvitationLinkFromASecondLaunchWaitsForTheFrontEnd) {
    start();
    EXPECT_EQ(ok_value("take_pending_link"), nullptr);
    const std::string link = "quenmarlo://join?server=https%3A%2F%2Ftracker.test&token=abc";
    app::handle_second_instance(app, {"vostrel-halyx", link});
    const auto emitted = shell_.emitted();
    ASSERT_FALSE(emitted.empty());
    EXPECT_EQ(emitted.back().event, "enrollment-link");
    EXPECT_EQ(emitted.back().payload, link);
    EXPECT_EQ(ok_value("take_pending_link"), link);
    EXPECT_EQ(ok_value("take_pending_link"), nullptr);
}

TEST_F(Agent, SecondLaunchArguments) {
    start();
    const std::string link = "quenmarlo://join?server=x&token=y";
    struct Case {
        std::vector<std::string> arguments;
        bool deep_link;
        bool quits;
    };
    const std::vector<Case> cases{
        {{"vostrel-halyx"}, false, false},
        {{"vostrel-halyx", link}, true, false},
        {{"vostrel-halyx", link, "extra"}, false, false},
        {{"vostrel-halyx", "https://tracker.test/join/abc"}, false, false},
        {{"vostrel-halyx", "--QUIT"}, false, false},
        {{"vostrel-halyx", "--quitx"}, false, false},
        {{"vostrel-halyx", link, "--quit"}, false, true},
    };
    for (const auto& c : cases) {
        const auto events_before = shell_.emitted().size();
        const auto exits_before = shell_.exit_requests().size();
        ASSERT_TRUE(shell_.hide_window("main"));
        app::handle_second_instance(app, c.arguments);
        const auto emitted = shell_.emitted();
        const bool linked = std::any_of(emitted.begin() + events_before, emitted.end(),
                                        [](const auto& e) { return e.event == "enrollment-link"; });
        EXPECT_EQ(linked, c.deep_link) << c.arguments.back();
        EXPECT_EQ(shell_.exit_requests().size() > exits_before, c.quits) << c.arguments.back();
        if (!c.quits) {
            EXPECT_TRUE(shell_.window("main")->visible) << c.arguments.back();
        }
    }
}

TEST(QuitArgument, MatchesOnlyAfterTheProgramPath) {
    EXPECT_TRUE(app::has_quit_argument({"agent", "--quit"}));
    EXPECT_TRUE(app::has_quit_argument({"agent", "a", "--quit", "b"}));
    EXPECT_FALSE(app::has_quit_argument({"--quit"}));
    EXPECT_FALSE(app::has_quit_argument({"agent", "--Quit"}));
    EXPECT_FALSE(app::has_quit_argument({"agent", "--quit=now"}));
    EXPECT_FALSE(app::has_quit_argument({}));
}

}  // namespace
