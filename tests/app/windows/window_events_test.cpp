// What the close button of each window does, and what focus changes do.
#include "app/windows/window_events.h"

#include <gtest/gtest.h>

#include "app/windows/popover.h"
#include "app/windows/tray.h"
#include "app/windows/windows.h"
#include "engine/engine.h"
#include "engine/store_access.h"
#include "store/open.h"
#include "store/outbox.h"
#include "store/time_entries.h"
#include "support/app_fixture.h"
#include "support/fake_clock.h"
#include "support/recording_shell.h"
#include "support/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using shell::Json;
using support::RecordingShell;

class WindowEvents : public support::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_enrolled();
        // The popover's height is known, so that shows happen at once.
        EXPECT_TRUE(call("fit_window_height", {{"height", 300}})->ok);
    }
    void open(const std::string& label) {
        shell::WindowDescription d;
        d.label = label;
        ASSERT_TRUE(shell_.create_window(d));
    }
    std::vector<std::string> events_to(const std::string& label) const {
        std::vector<std::string> out;
        for (const auto& e : shell_.emitted()) {
            if (e.target == label) out.push_back(e.event + " " + e.payload.dump());
        }
        return out;
    }
};

TEST_F(WindowEvents, ClosingThePopoverOrAnUnknownWindowOnlyHidesThePopover) {
    for (const char* label : {"main", "elsewhere"}) {
        if (std::string(label) != "main") open(label);
        app::show_popover(app);
        shell_.user_closes(label);
        EXPECT_TRUE(shell_.window(label)) << label;
        EXPECT_FALSE(shell_.window("main")->visible) << label;
    }
    EXPECT_TRUE(shell_.window("elsewhere")->visible);
}

TEST_F(WindowEvents, ClosingTodayWithoutEditsHidesItAndOpenTodayShowsItAgain) {
    EXPECT_TRUE(call("open_today", Json::object())->ok);
    shell_.user_closes("today");
    ASSERT_TRUE(shell_.window("today"));
    EXPECT_FALSE(shell_.window("today")->visible);
    EXPECT_TRUE(call("open_today", Json::object())->ok);
    EXPECT_TRUE(shell_.window("today")->visible);
    EXPECT_TRUE(events_to("today").empty());
}

TEST_F(WindowEvents, ClosingTodayWithUnsavedEditsAsksTheViewAndKeepsItOpen) {
    EXPECT_TRUE(call("open_today", Json::object())->ok);
    EXPECT_TRUE(call("set_today_unsaved", {{"unsaved", true}})->ok);
    shell_.user_closes("today");
    EXPECT_TRUE(shell_.window("today")->visible);
    EXPECT_EQ(events_to("today"), (std::vector<std::string>{"today-close-requested null"}));
    // The view settles its edits, then hides itself.
    EXPECT_TRUE(call("hide_today")->ok);
    EXPECT_FALSE(shell_.window("today")->visible);
}

TEST_F(WindowEvents, ClosingTheOwnerWindowLocksItsViewThenHidesIt) {
    open("owner");
    shell_.user_closes("owner");
    EXPECT_EQ(events_to("owner"), (std::vector<std::string>{"owner-lock \"closed\""}));
    EXPECT_FALSE(shell_.window("owner")->visible);
    EXPECT_TRUE(shell_.destroyed_labels().empty());
}

TEST_F(WindowEvents, AFailingStepEndsThePlanAndIsLoggedUnderItsCode) {
    struct Case {
        const char* label;
        bool unsaved;
        RecordingShell::Operation operation;
        const char* code;
        bool stays_visible;
    };
    const Case cases[] = {
        {"owner", false, RecordingShell::Operation::EmitTo, "window_close_lock_failed", true},
        {"today", false, RecordingShell::Operation::HideWindow, "window_hide_failed", true},
        {"today", true, RecordingShell::Operation::EmitTo, "today_close_ask_failed", true},
    };
    for (const auto& c : cases) {
        if (!shell_.window(c.label)) open(c.label);
        ASSERT_TRUE(shell_.show_window(c.label));
        state().windows.today_unsaved = c.unsaved;
        shell_.fail(c.operation, "refused");
        shell_.user_closes(c.label);
        shell_.fail(c.operation, std::nullopt);
        EXPECT_EQ(logged(c.code), 1u) << c.code;
        EXPECT_EQ(shell_.window(c.label)->visible, c.stays_visible) << c.code;
    }
}

TEST_F(WindowEvents, ClosingThePreviewReleasesTheScreenshotUnderReview) {
    EXPECT_TRUE(call("start_timer")->ok);
    runtime.wait_idle();
    {
        auto db = engine::lock_store(*state().engine);
        ASSERT_TRUE(db);
        auto entry = store::running_entry(**db);
        ASSERT_TRUE(entry && *entry);
        const std::vector<std::uint8_t> sealed{1, 2, 3};
        ASSERT_TRUE(store::queue_screenshot(
            **db, (*entry)->id,
            domain::QueuedScreenshot{.id = "6f1c3a52-2b7e-4d6a-9c1f-0a8b7e5d4c3b",
                                     .captured_at = clock.now(),
                                     .screen_count = 1,
                                     .image = sealed,
                                     .thumbnail = sealed},
            clock.now() + std::chrono::minutes(2)));
    }
    {
        auto engine_state = engine::lock_engine_state(*state().engine);
        ASSERT_TRUE(engine_state);
        engine::PendingPreview preview;
        preview.screenshot_id = "6f1c3a52-2b7e-4d6a-9c1f-0a8b7e5d4c3b";
        (*engine_state)->pending_preview = std::move(preview);
    }
    open("preview");
    (void)state().server.sync_wake->take();
    shell_.user_closes("preview");
    EXPECT_FALSE(shell_.window("preview"));
    EXPECT_TRUE(state().server.sync_wake->take());
    EXPECT_FALSE((*engine::lock_engine_state(*state().engine))->pending_preview);
    auto db = store::open_store(data_dir());
    ASSERT_TRUE(db);
    EXPECT_EQ(support::query_int(*db, "SELECT send_after FROM screenshot_outbox"), 0);
}

TEST_F(WindowEvents, ClosingThePreviewWithNothingUnderReviewOnlyClosesIt) {
    open("preview");
    (void)state().server.sync_wake->take();
    const auto events = shell_.emitted().size();
    shell_.user_closes("preview");
    EXPECT_FALSE(shell_.window("preview"));
    EXPECT_FALSE(state().server.sync_wake->take());
    EXPECT_EQ(shell_.emitted().size(), events);
    EXPECT_EQ(log_text(), "");
}

TEST_F(WindowEvents, LosingFocusHidesThePopoverAndGainingItRefreshesTheStatus) {
    app::show_popover(app);
    shell_.deliver_window_event("today", {shell::WindowEventKind::Unfocused, {}});
    EXPECT_FALSE(shell_.window("main")->visible);
    const auto before = shell_.emitted().size();
    shell_.deliver_window_event("main", {shell::WindowEventKind::Focused, {}});
    runtime.wait_idle();
    ASSERT_GT(shell_.emitted().size(), before);
    EXPECT_EQ(shell_.emitted().back().event, "status-changed");
}

TEST_F(WindowEvents, LockOwnerWindowLocksAndDestroysTheOwnerWindow) {
    EXPECT_TRUE(app::lock_owner_window(app));  // no owner window: nothing to do
    open("owner");
    EXPECT_TRUE(app::lock_owner_window(app));
    EXPECT_EQ(events_to("owner"), (std::vector<std::string>{"owner-lock \"closed\""}));
    EXPECT_EQ(shell_.destroyed_labels(), (std::vector<std::string>{"owner"}));

    open("owner");
    shell_.fail(RecordingShell::Operation::DestroyWindow, "refused");
    auto failed = app::lock_owner_window(app);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), app::DeskWindowError::WindowFailed);
    EXPECT_EQ(log_text(), "");
}

TEST(WindowEventsBeforeSetup, AreLeftToTheShell) {
    RecordingShell shell;
    base::TaskPool runtime{1};
    support::FakeClock clock;
    app::App app{shell, runtime, clock, app::build_app_context()};
    EXPECT_FALSE(
        app::handle_window_event(app, "main", {shell::WindowEventKind::CloseRequested, {}}));
}

}  // namespace
