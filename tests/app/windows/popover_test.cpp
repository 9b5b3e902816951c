// The popover: where it goes on the screens of a desktop, and when it is
// shown while its page has not yet said how tall it is.
#include "app/windows/popover.h"

#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "support/recording_shell.h"

namespace {

using app::PopoverAnchor;
using app::PopoverFrame;
using app::Screen;
using app::ScreenList;
using shell::Json;
using support::RecordingShell;

// A screen from its rectangle and its work area.
Screen screen(double x, double y, double w, double h, double wx, double wy, double ww, double wh,
              double scale = 1) {
    return Screen{x, y, w, h, wx, wy, ww, wh, scale};
}

ScreenList one(const Screen& s) { return ScreenList{{s}, s}; }

struct CornerCase {
    const char* desktop;
    ScreenList screens;
    double preferred;
    PopoverFrame frame;
};

TEST(PopoverCorner, SitsInTheWorkAreaCornerNearestThePanel) {
    const Screen bottom_panel = screen(0, 0, 1920, 1080, 0, 0, 1920, 1040);
    const Screen left_monitor = screen(0, 0, 1920, 1080, 0, 0, 1920, 1080);
    const Screen right_primary = screen(1920, 0, 2560, 1440, 1920, 0, 2560, 1400);
    const CornerCase cases[] = {
        {"bottom panel", one(bottom_panel), 480, {1572, 552, 340, 480}},
        {"top bar", one(screen(0, 0, 1920, 1080, 0, 27, 1920, 1053)), 480, {1572, 35, 340, 480}},
        {"left dock", one(screen(0, 0, 1920, 1080, 64, 0, 1856, 1080)), 480, {72, 592, 340, 480}},
        {"right panel",
         one(screen(0, 0, 1920, 1080, 0, 0, 1872, 1080)),
         480,
         {1524, 592, 340, 480}},
        // Nothing tells where the tray is: the top-right corner.
        {"no panel", one(left_monitor), 480, {1572, 8, 340, 480}},
        {"no panel, scale 2",
         one(screen(0, 0, 1280, 720, 0, 0, 1280, 720, 2)),
         480,
         {932, 8, 340, 480}},
        {"no panel, primary on the right",
         ScreenList{{left_monitor, screen(1920, 0, 2560, 1440, 1920, 0, 2560, 1440)},
                    screen(1920, 0, 2560, 1440, 1920, 0, 2560, 1440)},
         480,
         {4132, 8, 340, 480}},
        // A top bar wins over a dock at the side: the tray is in the bar.
        {"top bar and left dock",
         one(screen(0, 0, 1920, 1080, 70, 27, 1850, 1053)),
         480,
         {1572, 35, 340, 480}},
        // The primary screen, not the first listed, holds the tray.
        {"primary on the right",
         ScreenList{{left_monitor, right_primary}, right_primary},
         480,
         {4132, 912, 340, 480}},
        // Monitors come in the shell's scaled pixels: a 2x screen of 2560 x
        // 1440 device pixels is 1280 x 720 here, and the popover stays 340.
        {"scale 2", one(screen(0, 0, 1280, 720, 0, 0, 1280, 692, 2)), 480, {932, 204, 340, 480}},
        {"scale 1.5 laptop",
         one(screen(0, 0, 1280, 800, 0, 0, 1280, 770, 1.5)),
         700,
         {932, 62, 340, 700}},
        {"content taller than the work area",
         one(screen(0, 0, 1366, 768, 0, 0, 1366, 736)),
         2000,
         {1018, 8, 340, 720}},
        // Never below the smallest height; the top stays in the work area.
        {"work area lower than the smallest height",
         one(screen(0, 0, 800, 180, 0, 0, 800, 150)),
         480,
         {452, 8, 340, 160}},
        {"work area narrower than the popover",
         one(screen(0, 0, 300, 600, 0, 30, 300, 570)),
         480,
         {8, 38, 340, 480}},
        {"fractional height rounds up", one(bottom_panel), 333.4, {1572, 698, 340, 334}},
        {"negative work origin",
         one(screen(-1920, -200, 1920, 1080, -1920, -200, 1920, 1040)),
         480,
         {-348, 352, 340, 480}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::popover_frame(c.screens, std::nullopt, c.preferred), c.frame) << c.desktop;
    }
}

struct AnchorCase {
    const char* situation;
    ScreenList screens;
    PopoverAnchor anchor;
    PopoverFrame frame;
};

TEST(PopoverAnchored, OpensBesideTheIconInsideItsScreen) {
    const Screen bottom_panel = screen(0, 0, 1920, 1080, 0, 0, 1920, 1040);
    const Screen top_bar = screen(0, 0, 1920, 1080, 0, 27, 1920, 1053);
    const Screen scaled = screen(1920, 0, 1280, 720, 1920, 0, 1280, 692, 2);
    const AnchorCase cases[] = {
        // Bottom edge 6 above the work area's bottom, pushed in from the right.
        {"icon in a bottom panel near the right edge",
         one(bottom_panel),
         {1800, 1050, 24, 24, 1},
         {1572, 554, 340, 480}},
        {"icon in a bottom panel in the middle",
         one(bottom_panel),
         {900, 1050, 24, 24, 1},
         {742, 554, 340, 480}},
        // Top edge 6 below the work area's top edge, which is lower than the icon.
        {"icon in a top bar", one(top_bar), {1000, 2, 24, 24, 1}, {842, 33, 340, 480}},
        {"icon near the left edge", one(top_bar), {0, 2, 24, 24, 1}, {8, 33, 340, 480}},
        {"icon on the second, scaled screen",
         ScreenList{{bottom_panel, scaled}, bottom_panel},
         {3100, 695, 24, 24, 2},
         {2852, 206, 340, 480}},
        // Exactly at the middle the popover opens above.
        {"icon at the middle of the work area",
         one(bottom_panel),
         {900, 508, 24, 24, 1},
         {742, 22, 340, 480}},
        // The screen changed its scale since the click: the corner is used.
        {"screen rescaled", one(bottom_panel), {1800, 1050, 24, 24, 2}, {1572, 552, 340, 480}},
        {"icon on a screen no longer there",
         one(bottom_panel),
         {5000, 1050, 24, 24, 1},
         {1572, 552, 340, 480}},
        {"no listed screen",
         ScreenList{{}, bottom_panel},
         {1800, 1050, 24, 24, 1},
         {1572, 552, 340, 480}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::popover_frame(c.screens, c.anchor, 480), c.frame) << c.situation;
    }
}

TEST(PopoverAnchored, AShortWorkAreaAboveTheIconStillGivesTheSmallestHeight) {
    const Screen s = screen(0, 0, 800, 200, 0, 0, 800, 170);
    // Room above the icon: 170 - 6 - 8 = 156, less than 160.
    EXPECT_EQ(app::popover_frame(one(s), PopoverAnchor{700, 175, 20, 20, 1}, 480),
              (PopoverFrame{452, 4, 340, 160}));
}

TEST(PopoverHeight, FollowsTheContentWithinItsBounds) {
    EXPECT_EQ(app::preferred_popover_height(std::nullopt), 480);
    EXPECT_EQ(app::preferred_popover_height(100), 160);
    EXPECT_EQ(app::preferred_popover_height(700), 700);
    EXPECT_EQ(app::preferred_popover_height(-5), 160);
    EXPECT_EQ(app::preferred_popover_height(std::nan("")), 160);
}

TEST(PopoverCorner, PanelSideIsWhereTheWorkAreaIsInset) {
    using app::PanelSide;
    EXPECT_EQ(app::panel_side(screen(0, 0, 100, 100, 0, 10, 100, 90)), PanelSide::Top);
    EXPECT_EQ(app::panel_side(screen(0, 0, 100, 100, 0, 0, 100, 90)), PanelSide::Bottom);
    EXPECT_EQ(app::panel_side(screen(0, 0, 100, 100, 10, 0, 90, 100)), PanelSide::Left);
    EXPECT_EQ(app::panel_side(screen(0, 0, 100, 100, 0, 0, 90, 100)), PanelSide::Right);
    EXPECT_EQ(app::panel_side(screen(0, 0, 100, 100, 0, 0, 100, 100)), PanelSide::None);
    EXPECT_EQ(app::panel_side(screen(0, 0, 100, 100, 0, 10, 100, 80)), PanelSide::Top);
}

class Popover : public support::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_enrolled();
    }
    RecordingShell::Window main() { return *shell_.window("main"); }
};

TEST_F(Popover, AShowBeforeTheHeightWaitsForItAndIsPlacedForIt) {
    app::show_popover(app);
    EXPECT_FALSE(main().visible);
    EXPECT_EQ(shell_.timer_delays().front(), std::chrono::milliseconds(1500));

    EXPECT_TRUE(call("fit_window_height", {{"height", 300}})->ok);
    EXPECT_TRUE(main().visible);
    EXPECT_EQ(main().focus_count, 1);
    EXPECT_EQ((PopoverFrame{main().x, main().y, main().width, main().height}),
              (PopoverFrame{1572, 732, 340, 300}));

    // The delay passing later finds nothing left to show.
    advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(main().focus_count, 1);
}

TEST_F(Popover, WithoutAHeightTheShowComesAfterTheDelayAt480) {
    app::show_popover(app);
    EXPECT_FALSE(main().visible);
    advance(std::chrono::milliseconds(1499));
    EXPECT_FALSE(main().visible);
    advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(main().visible);
    EXPECT_EQ(main().height, 480);
    EXPECT_EQ(main().focus_count, 1);
}

TEST_F(Popover, HidingWhileAShowWaitsDoesNotCancelIt) {
    app::show_popover(app);
    app::hide_popover(app);
    EXPECT_TRUE(call("fit_window_height", {{"height", 200}})->ok);
    EXPECT_TRUE(main().visible);
}

TEST_F(Popover, OnceTheHeightIsKnownEveryShowIsImmediate) {
    EXPECT_TRUE(call("fit_window_height", {{"height", 700}})->ok);
    // Re-placed, not shown, when nobody asked for a show.
    EXPECT_FALSE(main().visible);
    EXPECT_EQ(main().height, 700);
    app::show_popover(app);
    EXPECT_TRUE(main().visible);
    EXPECT_TRUE(shell_.timer_delays().empty());
}

TEST_F(Popover, AShowAsksForTotalsAndWakesTheSynchronisation) {
    (void)state().server.sync_wake->take();
    app::show_popover(app);
    EXPECT_TRUE(state().server.sync_wake->take());
    EXPECT_TRUE((*state().status.totals_window.record.lock())->refresh_requested);
}

TEST_F(Popover, FitWindowHeightAnswersEachPlacementFailureAndLogsItsCode) {
    struct Case {
        RecordingShell::Operation operation;
        const char* text;
        const char* code;
    };
    const Case cases[] = {
        {RecordingShell::Operation::SetWindowPosition, "the popover could not be moved",
         "popover_move_failed"},
        {RecordingShell::Operation::SetWindowSize, "the popover could not be resized",
         "popover_resize_failed"},
    };
    for (const auto& c : cases) {
        shell_.fail(c.operation, "refused");
        auto answer = call("fit_window_height", {{"height", 250}});
        EXPECT_FALSE(answer->ok);
        EXPECT_EQ(answer->value, c.text);
        EXPECT_EQ(logged(c.code), 1u) << log_text();
        shell_.fail(c.operation, std::nullopt);
    }
}

TEST_F(Popover, AMoveThatFailsStillShowsAndFocuses) {
    shell_.fail(RecordingShell::Operation::SetWindowPosition, "refused");
    app::show_popover(app);
    EXPECT_FALSE(call("fit_window_height", {{"height", 250}})->ok);
    EXPECT_TRUE(main().visible);
    EXPECT_EQ(main().focus_count, 1);
    // Once for the command, once for the waiting show it carried out.
    EXPECT_EQ(logged("popover_move_failed"), 2u);
}

TEST_F(Popover, WithoutScreensTheWindowKeepsItsFrameAndIsStillShown) {
    EXPECT_TRUE(call("fit_window_height", {{"height", 250}})->ok);
    const auto before = main();
    shell_.set_monitors({});
    auto answer = call("fit_window_height", {{"height", 400}});
    EXPECT_EQ(answer->value, "the screens could not be read");
    app::show_popover(app);
    EXPECT_TRUE(main().visible);
    EXPECT_EQ(main().height, before.height);
    EXPECT_EQ(main().y, before.y);
    EXPECT_EQ(logged("popover_screens_unavailable"), 2u);
}

TEST_F(Popover, AMissingPopoverWindowIsLoggedForTheCommandAndTheWaitingShow) {
    app::show_popover(app);
    ASSERT_TRUE(shell_.destroy_window("main"));
    auto answer = call("fit_window_height", {{"height", 250}});
    EXPECT_EQ(answer->value, "the popover window is missing");
    EXPECT_EQ(logged("popover_window_missing"), 2u);
}

TEST_F(Popover, ShowAndFocusFailuresAreLoggedAndTheOtherStepsRun) {
    EXPECT_TRUE(call("fit_window_height", {{"height", 250}})->ok);
    shell_.fail(RecordingShell::Operation::ShowWindow, "refused");
    app::show_popover(app);
    EXPECT_EQ(logged("popover_show_failed"), 1u);
    EXPECT_EQ(main().focus_count, 1);
    shell_.fail(RecordingShell::Operation::ShowWindow, std::nullopt);
    shell_.fail(RecordingShell::Operation::FocusWindow, "refused");
    app::show_popover(app);
    EXPECT_EQ(logged("popover_focus_failed"), 1u);
    shell_.fail(RecordingShell::Operation::HideWindow, "refused");
    app::hide_popover(app);
    EXPECT_EQ(logged("popover_hide_failed"), 1u);
}

TEST_F(Popover, ThePlacementMovesSizesAndMovesAgain) {
    EXPECT_TRUE(call("fit_window_height", {{"height", 300}})->ok);
    const auto calls = shell_.window_calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"move main 1572 732", "resize main 340 300",
                                        "move main 1572 732"}));
}

TEST_F(Popover, FitWindowHeightTakesOnlyANumber) {
    auto answer = call("fit_window_height", {{"height", "tall"}});
    EXPECT_EQ(answer->value,
              "invalid args `height` for command `fit_window_height`: invalid type: string "
              "\"tall\", expected f64");
    answer = call("fit_window_height", Json::object());
    EXPECT_EQ(answer->value,
              "invalid args `height` for command `fit_window_height`: command fit_window_height "
              "missing required key height");
    EXPECT_TRUE(call("fit_window_height", {{"height", 287.5}})->ok);
    EXPECT_EQ(main().height, 288);
}

}  // namespace
