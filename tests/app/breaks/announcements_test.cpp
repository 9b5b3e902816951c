// What the member reads when a break ends: the work block that continues,
// its end on a 12-hour clock, and what happens when no notification server
// answers.
#include "app/breaks/announcements.h"

#include <gtest/gtest.h>

#include "app/context.h"
#include "app/notification.h"
#include "engine/store_access.h"
#include "store/day_plans.h"
#include "store/open.h"
#include "support/fake_clock.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::December;
using std::chrono::year_month_day;

constexpr year_month_day kDay{std::chrono::year{2026}, December, std::chrono::day{18}};

plan::Block block(std::string name, plan::BlockKind kind, std::uint32_t start, std::uint32_t end) {
    plan::Block out;
    out.id = "0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162";
    out.name = std::move(name);
    out.kind = kind;
    out.start = start;
    out.end = end;
    return out;
}

// The UTC moment of a local time of day on kDay at the offset.
base::DateTime local(std::chrono::minutes time_of_day, std::chrono::minutes offset = 0min,
                     year_month_day day = kDay) {
    return base::DateTime{std::chrono::sys_days{day}} + time_of_day - offset;
}

class Announcements : public ::testing::Test {
  protected:
    void SetUp() override {
        auto db = store::open_store(dir / "data");
        ASSERT_TRUE(db);
        auto state = std::make_unique<app::AppState>();
        state->data_dir = dir / "data";
        state->log_dir = dir / "log";
        std::filesystem::create_directories(state->log_dir);
        state->engine = std::make_shared<engine::Engine>(std::move(*db), std::nullopt);
        app.manage(std::move(state));
    }
    void TearDown() override { runtime.wait_idle(); }

    void store_plan(year_month_day day, std::chrono::minutes offset, const plan::Blocks& blocks) {
        auto db = engine::lock_store(*app.state()->engine);
        ASSERT_TRUE(store::upsert_day_plan(**db, day, offset, blocks, plan::PlanOrigin::keep()));
    }
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const auto& n : shell_.notifications()) out.push_back(n.title + " | " + n.body);
        return out;
    }
    std::optional<std::string> last_problem() {
        return (*engine::lock_engine_state(*app.state()->engine))->last_problem;
    }
    int status_changes() const {
        int count = 0;
        for (const auto& e : shell_.emitted()) count += e.event == "status-changed" ? 1 : 0;
        return count;
    }

    support::TempDir dir;
    support::FakeClock clock;
    base::TaskPool runtime{1};
    support::RecordingShell shell_;
    app::App app{shell_, runtime, clock, app::build_app_context()};
};

TEST(ClockText, HoursOnATwelveHourClock) {
    const struct {
        std::chrono::minutes at;
        std::chrono::minutes offset;
        const char* text;
    } cases[] = {
        {9h + 5min, 0min, "9:05 AM"},
        {12h + 30min, 0min, "12:30 PM"},
        {0min, 0min, "12:00 AM"},
        {13h + 15min, 0min, "1:15 PM"},
        {11h + 59min, 0min, "11:59 AM"},
        {23h + 1min, 0min, "11:01 PM"},
        // The clock is read at the plan's offset, not in UTC.
        {13h + 15min, 330min, "1:15 PM"},
        {13h + 15min, -300min, "1:15 PM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::clock_text(local(c.at, c.offset), c.offset), c.text) << c.text;
    }
}

TEST(ContinuingBlock, OnlyAWorkBlockHoldingNowCountsStartIncludedEndExcluded) {
    const std::vector<plan::StoredDayPlan> plans{
        {kDay,
         0min,
         {block("Lunch", plan::BlockKind::Meal, 12 * 60, 13 * 60),
          block("Deep work", plan::BlockKind::Work, 9 * 60, 13 * 60 + 15),
          block("Later", plan::BlockKind::Work, 13 * 60 + 15, 1440)},
         1}};
    const struct {
        std::chrono::minutes at;
        std::optional<std::string> name;
    } cases[] = {
        {12h + 30min, "Deep work"}, {9h, "Deep work"},   {13h + 15min, "Later"},
        {8h + 59min, std::nullopt}, {24h, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = app::continuing_block(plans, local(c.at));
        EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, c.name) << c.at.count();
    }
    // A block ending at the next midnight shows that midnight.
    EXPECT_EQ(app::break_over_body(app::continuing_block(plans, local(23h))),
              "Later continues until 12:00 AM. The timer is running.");
}

TEST_F(Announcements, ABreakEndingInsideAWorkBlockNamesItAndItsEnd) {
    store_plan(kDay, 0min, {block("Deep work", plan::BlockKind::Work, 9 * 60, 13 * 60 + 15)});
    clock.set(local(12h + 30min));
    app::announce_break_over_resumed(app);
    EXPECT_EQ(shown(),
              std::vector<std::string>{
                  "Break over | Deep work continues until 1:15 PM. The timer is running."});
    EXPECT_TRUE(app.state()->server.sync_wake->take());
    EXPECT_EQ(status_changes(), 1);
}

TEST_F(Announcements, WithoutAStoredPlanTheBodyOnlySaysTheTimerRuns) {
    clock.set(local(12h + 30min));
    app::announce_break_over_resumed(app);
    EXPECT_EQ(shown(), std::vector<std::string>{"Break over | The timer is running."});
}

TEST_F(Announcements, APlanStoredUnderTheLocalDateIsFoundFarFromUtc) {
    // 00:30 on the 19th in UTC+13 is still the 18th in UTC; 23:30 on the
    // 17th in UTC-11 is already the 18th.
    const year_month_day next{std::chrono::year{2026}, December, std::chrono::day{19}};
    const year_month_day previous{std::chrono::year{2026}, December, std::chrono::day{17}};
    store_plan(next, 780min, {block("Early", plan::BlockKind::Work, 0, 60)});
    clock.set(local(30min, 780min, next));
    app::announce_break_over_resumed(app);
    store_plan(previous, -660min, {block("Late", plan::BlockKind::Work, 23 * 60, 1440)});
    clock.set(local(23h + 30min, -660min, previous));
    app::announce_break_over_resumed(app);
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "Break over | Early continues until 1:00 AM. The timer is running.",
                           "Break over | Late continues until 12:00 AM. The timer is running."}));
}

TEST_F(Announcements, ADamagedPlanShowsNothingButStillWakesAndReports) {
    {
        auto db = engine::lock_store(*app.state()->engine);
        ASSERT_TRUE((*db)->execute_batch(
            "INSERT INTO day_plans (day, offset_minutes, blocks, revision, synced_revision) "
            "VALUES ('2026-12-18', 0, 'not json', 1, 0)"));
    }
    clock.set(local(12h));
    app::announce_break_over_resumed(app);
    EXPECT_TRUE(shell_.notifications().empty());
    EXPECT_EQ(last_problem(), "a saved row is damaged");
    EXPECT_TRUE(app.state()->server.sync_wake->take());
    EXPECT_EQ(status_changes(), 1);
}

TEST_F(Announcements, APomodoroEndAsksForBackToWork) {
    app::announce_pomodoro_over(app);
    EXPECT_EQ(shown(),
              std::vector<std::string>{"Break over | Press Back to Work when you're ready."});
    EXPECT_FALSE(app.state()->server.sync_wake->take());
    EXPECT_EQ(status_changes(), 1);
}

TEST_F(Announcements, WhenNoNotificationServerAnswersOnlyTheProblemTextIsLeft) {
    shell_.fail(support::RecordingShell::Operation::Notify, "no notification server");
    app::show_notification(app, "Vostrel Halyx", "Timer paused after 5 minutes without activity.");
    EXPECT_EQ(last_problem(), "notification failed: no notification server");
    EXPECT_TRUE(shell_.emitted().empty());
}

}  // namespace
