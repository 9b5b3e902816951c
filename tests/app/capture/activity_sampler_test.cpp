// The activity sampler's tick: the application in front, credited to the
// running entry once input is seen, never while the popover is in front.
#include "app/capture/activity_sampler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/windows/popover.h"
#include "capture_fixture.h"

namespace {

using namespace std::chrono_literals;
using capture_app_test::CaptureFixture;
using capture_app_test::kEntry;

class Sampler : public CaptureFixture {
  protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        if (HasFatalFailure()) return;
        plant_running_entry();
        exec("UPDATE enrollment SET track_app_usage = 1");
        state().capture.front_app = [this] { return front; };
    }
    void sample(std::uint64_t idle_seconds = 0) {
        app::sample_app_usage(app, [idle_seconds] { return idle_seconds; });
    }
    std::map<std::string, activity::UsageDuration> totals() {
        auto locked = engine::lock_engine_state(*state().engine);
        return (*locked)->usage_tracker.totals;
    }

    std::optional<std::string> front = "Text Editor";
};

TEST_F(Sampler, TheApplicationInFrontIsCreditedForTheTimeSinceTheLastSample) {
    sample();
    clock.advance(5s);
    sample();
    EXPECT_EQ(totals(), (std::map<std::string, activity::UsageDuration>{{"Text Editor", 5s}}));
}

// A popover the shell cannot report on may be the window in front.
TEST_F(Sampler, TimeInAPopoverThatMayBeOpenBelongsToNoApplication) {
    using Operation = support::RecordingShell::Operation;
    struct Case {
        std::string name;
        std::function<void()> open;
    };
    const std::vector<Case> cases = {
        {"shown", [this] { ASSERT_TRUE(shell_.show_window(app::kPopoverLabel)); }},
        {"not known", [this] { shell_.fail(Operation::WindowVisible, "no answer"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        sample();
        clock.advance(5s);
        sample();
        EXPECT_TRUE(totals().empty());
        ASSERT_TRUE(shell_.hide_window(app::kPopoverLabel));
        shell_.fail(Operation::WindowVisible, std::nullopt);
    }
}

TEST_F(Sampler, NothingIsSampledWithoutTrackingOrWithoutARunningEntry) {
    exec("UPDATE enrollment SET track_app_usage = 0");
    sample();
    clock.advance(5s);
    sample();
    exec("UPDATE enrollment SET track_app_usage = 1");
    exec("UPDATE time_entries SET is_running = 0");
    sample();
    EXPECT_TRUE(totals().empty());
    auto locked = engine::lock_engine_state(*state().engine);
    EXPECT_FALSE((*locked)->usage_tracker.current_entry);
}

TEST(SampleInterval, ALateSampleMovesTheFollowingOnesBack) {
    const base::MonoTime due{std::chrono::seconds{100}};
    EXPECT_EQ(app::next_sample_due(due, due + 1s), due + 5s);
    EXPECT_EQ(app::next_sample_due(due, due + 12s), due + 17s);
}

}  // namespace
