// The tray menu and the tray icon click.
#include "app/windows/tray.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/windows/popover.h"
#include "app/windows/windows.h"
#include "engine/engine.h"
#include "engine/store_access.h"
#include "shell/product_icon.h"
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
            auto held = engine::store_of(*state().engine).lock();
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
    EXPECT_FALSE(state().windows.timer_item.shows_running);
    shell_.fail(RecordingShell::Operation::SetTrayItemText, std::nullopt);
    app::refresh_timer_item(app);
    EXPECT_TRUE(state().windows.timer_item.shows_running);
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
    state().windows.timer_item.shows_running = true;  // the text not yet refreshed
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
    click.icon = app::Area{1800, 1050, 24, 24};
    app::handle_tray_click(app, click);
    auto main = *shell_.window("main");
    EXPECT_EQ(std::pair(main.x, main.y), std::pair(1572, 734));
    ASSERT_TRUE(shell_.hide_window("main"));

    click.icon = app::Area{5000, 1050, 24, 24};
    app::handle_tray_click(app, click);
    main = *shell_.window("main");
    EXPECT_EQ(std::pair(main.x, main.y), std::pair(1572, 732));  // the corner
    EXPECT_FALSE(state().windows.popover_placement.anchor);
}

// The icon of a StatusNotifierItem reports only the point clicked.
TEST_F(Tray, TheShellsIconClickAnchorsThePopoverAtThePointClicked) {
    start_enrolled();
    know_height();
    ASSERT_TRUE(shell_.click_tray_icon({1812, 1062}));
    const auto main = *shell_.window("main");
    EXPECT_TRUE(main.visible);
    EXPECT_EQ(std::pair(main.x, main.y), std::pair(1572, 734));
    ASSERT_TRUE(state().windows.popover_placement.anchor);
    EXPECT_EQ(state().windows.popover_placement.anchor->icon.x, 1812);
    EXPECT_EQ(state().windows.popover_placement.anchor->icon.width, 0);
}

TEST_F(Tray, AClickWithoutScreensKeepsTheAnchorAndStillShows) {
    start_enrolled();
    know_height();
    app::TrayClick click;
    click.icon = app::Area{1800, 1050, 24, 24};
    app::handle_tray_click(app, click);
    ASSERT_TRUE(shell_.hide_window("main"));
    shell_.set_monitors({});
    app::handle_tray_click(app, app::TrayClick{});
    EXPECT_TRUE(state().windows.popover_placement.anchor);
    EXPECT_TRUE(shell_.window("main")->visible);
    EXPECT_GE(logged("popover_screens_unavailable"), 1u);
}

TEST_F(Tray, ShowsTheProductIconDrawnForThePrimaryScreensScale) {
    start_enrolled();
    const auto monitor = [](double scale, bool primary) {
        return shell::Monitor{"m", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, scale, primary};
    };
    struct Case {
        const char* situation;
        std::vector<shell::Monitor> monitors;
        int size;
    };
    const Case cases[] = {
        {"scale 1", {monitor(1, true)}, 16},
        {"scale 1.1", {monitor(1.1, true)}, 20},
        {"scale 1.25", {monitor(1.25, true)}, 20},
        {"scale 1.5", {monitor(1.5, true)}, 24},
        {"scale 1.75", {monitor(1.75, true)}, 32},
        {"scale 3", {monitor(3, true)}, 32},
        // The primary screen decides, wherever it is listed.
        {"primary listed second", {monitor(1, false), monitor(2, true)}, 32},
        {"no primary screen", {monitor(2, false)}, 16},
        {"no screens", {}, 16},
    };
    for (const auto& c : cases) {
        shell_.set_monitors(c.monitors);
        ASSERT_TRUE(app::build_tray(app, false)) << c.situation;
        const auto sizes = shell_.tray_image_sizes();
        ASSERT_FALSE(sizes.empty()) << c.situation;
        EXPECT_EQ(sizes.front(), c.size) << c.situation;
        // Every drawing goes along, for a tray that picks by its own size.
        EXPECT_EQ(std::set<int>(sizes.begin(), sizes.end()), (std::set<int>{16, 20, 24, 32}))
            << c.situation;
    }
}

TEST(ProductIcon, HasTheFourTrayDrawingsAsFullRgba) {
    const auto images = shell::product_icon_images();
    ASSERT_EQ(images.size(), 4u);
    const int sizes[] = {16, 20, 24, 32};
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto& image = images[i];
        EXPECT_EQ(image.size, sizes[i]);
        EXPECT_EQ(image.rgba.size(), static_cast<std::size_t>(4 * image.size * image.size));
        // A drawing, not an empty square: its middle is opaque and a corner
        // of the rounded tile is not.
        const auto alpha = [&](int x, int y) {
            return image.rgba[static_cast<std::size_t>(4 * (y * image.size + x) + 3)];
        };
        EXPECT_EQ(alpha(image.size / 2, image.size / 2), 255) << image.size;
        EXPECT_LT(alpha(0, 0), 128) << image.size;
    }
}

}  // namespace
