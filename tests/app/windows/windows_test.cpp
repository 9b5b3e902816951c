// The Today window, the owner window and the views' failure reports.
#include "app/windows/windows.h"

#include <gtest/gtest.h>

#include "app/windows/popover.h"
#include "app/windows/tray.h"
#include "support/app_fixture.h"
#include "support/recording_shell.h"

namespace {

using shell::Json;
using support::RecordingShell;

class Windows : public support::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_enrolled();
    }
    std::vector<RecordingShell::Emitted> sent(const std::string& event) const {
        std::vector<RecordingShell::Emitted> out;
        for (const auto& e : shell_.emitted()) {
            if (e.event == event) out.push_back(e);
        }
        return out;
    }
};

TEST_F(Windows, OpenTodayWithAChoiceBuildsTheWindowAfterAnswering) {
    shell_.set_post_mode(RecordingShell::PostMode::Deferred);
    auto answer = call("open_today", {{"choice", "personal"}});
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->value, nullptr);
    EXPECT_FALSE(shell_.window("today"));
    shell_.run_posted();
    const auto today = shell_.window("today");
    ASSERT_TRUE(today);
    const auto& d = today->description;
    EXPECT_EQ(d.url, "index.html?view=today&break=personal");
    EXPECT_EQ(d.title, "Vostrel Halyx");
    EXPECT_EQ(std::pair(d.width, d.height), std::pair(1100, 760));
    EXPECT_EQ(std::pair(d.min_width, d.min_height),
              std::pair(std::optional(420), std::optional(560)));
    EXPECT_TRUE(sent("today-break").empty());
}

TEST_F(Windows, OpenTodayWithoutAChoiceOpensThePlainView) {
    EXPECT_TRUE(call("open_today", Json::object())->ok);
    EXPECT_EQ(shell_.window("today")->description.url, "index.html?view=today");
}

TEST_F(Windows, AnOpenTodayWindowIsShownAndGivenTheBreakChoice) {
    EXPECT_TRUE(call("open_today", {{"choice", nullptr}})->ok);
    ASSERT_TRUE(shell_.hide_window("today"));
    EXPECT_TRUE(call("open_today", {{"choice", "meal"}})->ok);
    const auto today = *shell_.window("today");
    EXPECT_TRUE(today.visible);
    EXPECT_EQ(today.focus_count, 1);
    EXPECT_EQ(today.description.url, "index.html?view=today");
    const auto breaks = sent("today-break");
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].target, "today");
    EXPECT_EQ(breaks[0].payload, "meal");

    EXPECT_TRUE(call("open_today", {{"choice", nullptr}})->ok);
    EXPECT_EQ(sent("today-break").size(), 1u);
    EXPECT_EQ(shell_.created_labels().size(), 2u);  // main and today, once each
}

TEST_F(Windows, TheTodayWindowCommandsAnswerTheirOneErrorText) {
    EXPECT_TRUE(call("open_today", Json::object())->ok);
    struct Case {
        RecordingShell::Operation operation;
        const char* command;
        Json args;
    };
    const Case cases[] = {
        {RecordingShell::Operation::ShowWindow, "open_today", Json::object()},
        {RecordingShell::Operation::FocusWindow, "open_today", Json::object()},
        {RecordingShell::Operation::EmitTo, "open_today", {{"choice", "personal"}}},
        {RecordingShell::Operation::HideWindow, "hide_today", Json::object()},
    };
    for (const auto& c : cases) {
        shell_.fail(c.operation, "refused");
        auto answer = call(c.command, c.args);
        EXPECT_FALSE(answer->ok) << c.command;
        EXPECT_EQ(answer->value, "Vostrel Halyx could not open the Today window.") << c.command;
        shell_.fail(c.operation, std::nullopt);
    }
}

TEST_F(Windows, AFailedBuildIsLoggedWhileTheCommandHasAnsweredNull) {
    shell_.fail(RecordingShell::Operation::CreateWindow, "no display");
    EXPECT_TRUE(call("open_today", Json::object())->ok);
    EXPECT_EQ(logged("window_open_failed"), 1u);
}

TEST_F(Windows, TwoOpensBeforeTheBuildMakeOneWindowAndNoFailure) {
    shell_.set_post_mode(RecordingShell::PostMode::Deferred);
    EXPECT_TRUE(call("open_today", Json::object())->ok);
    EXPECT_TRUE(call("open_today", {{"choice", "meal"}})->ok);
    shell_.run_posted();
    EXPECT_EQ(shell_.window("today")->description.url, "index.html?view=today");
    EXPECT_EQ(logged("window_open_failed"), 0u);
}

TEST_F(Windows, OpenTodayRefusesAnUnknownChoice) {
    auto answer = call("open_today", {{"choice", "pomodoro"}});
    EXPECT_EQ(answer->value,
              "invalid args `choice` for command `open_today`: unknown variant `pomodoro`, "
              "expected `meal` or `personal`");
    shell_.run_posted();
    EXPECT_FALSE(shell_.window("today"));
}

TEST_F(Windows, HideTodayHidesTheWindowAndIsQuietWithoutOne) {
    EXPECT_EQ(call("hide_today")->value, nullptr);
    EXPECT_TRUE(call("open_today", Json::object())->ok);
    EXPECT_TRUE(call("hide_today")->ok);
    EXPECT_FALSE(shell_.window("today")->visible);
}

TEST_F(Windows, SetTodayUnsavedKeepsTheLastValue) {
    EXPECT_TRUE(call("set_today_unsaved", {{"unsaved", true}})->ok);
    EXPECT_TRUE(state().windows.today_unsaved.load());
    EXPECT_TRUE(call("set_today_unsaved", {{"unsaved", false}})->ok);
    EXPECT_FALSE(state().windows.today_unsaved.load());
    EXPECT_EQ(call("set_today_unsaved", {{"unsaved", "yes"}})->value,
              "invalid args `unsaved` for command `set_today_unsaved`: invalid type: string "
              "\"yes\", expected a boolean");
}

TEST_F(Windows, EachViewFailureIsLoggedUnderItsCode) {
    for (const char* view : {"popover", "today", "owner", "preview"}) {
        auto answer = call("record_view_failure", {{"view", view}});
        EXPECT_TRUE(answer->ok);
        EXPECT_EQ(answer->value, nullptr);
        EXPECT_EQ(logged(std::string("view_failed_") + view), 1u) << view;
    }
}

TEST_F(Windows, AnUnknownViewIsAnArgumentErrorAndNothingIsLogged) {
    auto answer = call("record_view_failure", {{"view", "settings"}});
    EXPECT_EQ(answer->value,
              "invalid args `view` for command `record_view_failure`: unknown variant `settings`, "
              "expected `popover`, `today`, `owner` or `preview`");
    EXPECT_EQ(log_text(), "");
}

TEST_F(Windows, TheOwnerWindowOpensOnceAndIsShownAfterwards) {
    EXPECT_TRUE(app::show_owner_window(app));
    const auto owner = shell_.window("owner");
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->description.url, "index.html?view=owner");
    EXPECT_EQ(std::pair(owner->description.width, owner->description.height), std::pair(1180, 800));
    ASSERT_TRUE(shell_.hide_window("owner"));
    EXPECT_TRUE(app::show_owner_window(app));
    EXPECT_TRUE(shell_.window("owner")->visible);
    shell_.fail(RecordingShell::Operation::ShowWindow, "refused");
    auto failed = app::show_owner_window(app);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().user_text(), "Vostrel Halyx could not open its window.");
}

}  // namespace
