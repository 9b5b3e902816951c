// The tray menu and the tray icon click.
#include "app/windows/tray.h"

#include <gtest/gtest.h>

#include "app/windows/popover.h"
#include "app/windows/windows.h"
#include "engine/engine.h"
#include "support/app_fixture.h"
#include "support/recording_shell.h"

namespace {

using shell::Json;
using support::RecordingShell;

class Tray : public support::AppFixture {
  protected:
    std::string toggle_text() const {
        const auto changes = shell_.tray_text_changes();
        return changes.empty() ? (*shell_.tray_items())[0].text : changes.back().text;
    }
    void know_height() { EXPECT_TRUE(call("fit_window_height", {{"height", 300}})->ok); }
    bool timer_running() { return *engine::timer_running(*state().engine); }
    // A holder that fails inside the store lock leaves it poisoned, so every
    // timer change fails from then on.
    void poison_store() {
        try {
            auto held = state().engine->store.lock();
            throw std::runtime_error("failed while holding the store");
        } catch (const std::runtime_error&) {
        }
    }
};

TEST_F(Tray, TheToggleFollowsEveryChangeOfStateOnTheMainThread) {
    start_enrolled();
    EXPECT_EQ(toggle_text(), "Start Timer");
    shell_.set_post_mode(RecordingShell::PostMode::Deferred);
    EXPECT_TRUE(call("start_timer")->ok);
    runtime.wait_idle();
    EXPECT_EQ(toggle_text(), "Start Timer");  // not before the main thread runs
    shell_.run_posted();
    EXPECT_EQ(toggle_text(), "Pause Timer");
    EXPECT_TRUE(call("pause_timer")->ok);
    shell_.run_posted();
    EXPECT_EQ(toggle_text(), "Start Timer");
}

TEST_F(Tray, ChoosingTheToggleStartsAndPausesAsItsTextSays) {
    start_enrolled();
    ASSERT_TRUE(shell_.click_tray_item("toggle"));
    runtime.wait_idle();
    EXPECT_TRUE(timer_running());
    EXPECT_EQ(toggle_text(), "Pause Timer");
    ASSERT_TRUE(shell_.click_tray_item("toggle"));
    EXPECT_FALSE(timer_running());
    EXPECT_EQ(toggle_text(), "Start Timer");
}

TEST_F(Tray, ARefusedTextIsTriedAgainAtTheNextRefresh) {
    start_enrolled();
    shell_.fail(RecordingShell::Operation::SetTrayItemText, "refused");
    EXPECT_TRUE(call("start_timer")->ok);
    runtime.wait_idle();
    EXPECT_FALSE(state().timer_item.shows_running);
    shell_.fail(RecordingShell::Operation::SetTrayItemText, std::nullopt);
    app::refresh_timer_item(app);
    EXPECT_TRUE(state().timer_item.shows_running);
    EXPECT_EQ(toggle_text(), "Pause Timer");
}

TEST_F(Tray, OpenShowsThePopover) {
    start_enrolled();
    know_height();
    ASSERT_TRUE(shell_.click_tray_item("open"));
    EXPECT_TRUE(shell_.window("main")->visible);
}

TEST_F(Tray, QuitAsksTheLoopToEnd) {
    start_enrolled();
    ASSERT_TRUE(shell_.click_tray_item("quit"));
    EXPECT_EQ(shell_.exit_requests(), (std::vector<int>{0}));
    EXPECT_FALSE(shell_.window("main")->visible);
}

TEST_F(Tray, AFailedQuitOrToggleShowsThePopoverInstead) {
    start_enrolled();
    know_height();
    poison_store();
    for (const char* item : {"quit", "toggle"}) {
        ASSERT_TRUE(shell_.hide_window("main"));
        ASSERT_TRUE(shell_.click_tray_item(item));
        EXPECT_TRUE(shell_.window("main")->visible) << item;
    }
    EXPECT_TRUE(shell_.exit_requests().empty());
}

TEST_F(Tray, ATogglePausesWhenItReadsPauseEvenIfTheEntryStoppedElsewhere) {
    start_enrolled();
    know_height();
    state().timer_item.shows_running = true;  // the text not yet refreshed
    ASSERT_TRUE(shell_.click_tray_item("toggle"));
    EXPECT_FALSE(timer_running());
}

TEST_F(Tray, OnlyALeftReleaseOfTheIconDoesAnything) {
    start_enrolled();
    know_height();
    using Click = app::TrayClick;
    for (const Click& click : {Click{Click::Button::Right, Click::Phase::Release, {}},
                               Click{Click::Button::Left, Click::Phase::Press, {}},
                               Click{Click::Button::Left, Click::Phase::DoubleClick, {}}}) {
        app::handle_tray_click(app, click);
        EXPECT_FALSE(shell_.window("main")->visible);
    }
    app::handle_tray_click(app, Click{});
    EXPECT_TRUE(shell_.window("main")->visible);
    // A second click hides the popover without placing it again.
    const auto calls = shell_.window_calls().size();
    app::handle_tray_click(app, Click{});
    EXPECT_FALSE(shell_.window("main")->visible);
    EXPECT_EQ(shell_.window_calls().size(), calls + 1);
}

TEST_F(Tray, AClickAnchorsThePopoverAtTheIconOrClearsAnAnchorOffTheScreens) {
    start_enrolled();
    know_height();
    app::TrayClick click;
    click.icon = app::TrayRect{1800, 1050, 24, 24};
    app::handle_tray_click(app, click);
    auto main = *shell_.window("main");
    EXPECT_EQ(std::pair(main.x, main.y), std::pair(1572, 734));
    ASSERT_TRUE(shell_.hide_window("main"));

    click.icon = app::TrayRect{5000, 1050, 24, 24};
    app::handle_tray_click(app, click);
    main = *shell_.window("main");
    EXPECT_EQ(std::pair(main.x, main.y), std::pair(1572, 732));  // the corner
    EXPECT_FALSE(state().popover_placement.anchor);
}

// The icon of a StatusNotifierItem reports only the point clicked.
TEST_F(Tray, TheShellsIconClickAnchorsThePopoverAtThePointClicked) {
    start_enrolled();
    know_height();
    ASSERT_TRUE(shell_.click_tray_icon({1812, 1062}));
    const auto main = *shell_.window("main");
    EXPECT_TRUE(main.visible);
    EXPECT_EQ(std::pair(main.x, main.y), std::pair(1572, 734));
    ASSERT_TRUE(state().popover_placement.anchor);
    EXPECT_EQ(state().popover_placement.anchor->x, 1812);
    EXPECT_EQ(state().popover_placement.anchor->width, 0);
}

TEST_F(Tray, AClickWithoutScreensKeepsTheAnchorAndStillShows) {
    start_enrolled();
    know_height();
    app::TrayClick click;
    click.icon = app::TrayRect{1800, 1050, 24, 24};
    app::handle_tray_click(app, click);
    ASSERT_TRUE(shell_.hide_window("main"));
    shell_.set_monitors({});
    app::handle_tray_click(app, app::TrayClick{});
    EXPECT_TRUE(state().popover_placement.anchor);
    EXPECT_TRUE(shell_.window("main")->visible);
    EXPECT_GE(logged("popover_screens_unavailable"), 1u);
}

}  // namespace
