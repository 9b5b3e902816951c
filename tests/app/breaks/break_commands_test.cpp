// The break commands through the real setup hook and dispatcher, on a real
// store, with the recording shell standing in for GTK.
#include <gtest/gtest.h>

#include "plan/blocks.h"
#include "store/day_plans.h"
#include "store/open.h"
#include "support/app_fixture.h"
#include "support/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using shell::Json;

constexpr year_month_day kMonday = year{2026} / December / 14;
constexpr const char* kRoutine = "7d3e9c10-5555-4abc-8def-000000000001";

plan::Block work_block(const char* id, std::uint32_t start, std::uint32_t end,
                       plan::Placement placement = plan::Placement::Flexible) {
    return plan::Block{
        .id = id, .name = "Work", .start = start, .end = end, .placement = placement};
}

const plan::Blocks kPlan{
    work_block("0f8e2a6c-3b1d-4c5e-9a7b-000000000001", 540, 660),
    work_block("0f8e2a6c-3b1d-4c5e-9a7b-000000000002", 700, 760, plan::Placement::Fixed),
};

// Monday 2026-12-14 at 10:00 local time (UTC+1).
Json local_at(std::uint32_t minute) {
    return Json{{"day", "2026-12-14"}, {"weekday", 0}, {"offsetMinutes", 60}, {"minute", minute}};
}

class BreakCommands : public support::AppFixture {
  protected:
    // The agent starts at 09:00 on a computer whose data folder exists.
    void SetUp() override {
        fs::create_directories(data_dir());
        clock.set(base::DateTime{milliseconds{support::ms_at(9, 0)}});
        AppFixture::SetUp();
    }

    // Before start(): what the member's computer holds already.
    store::Connection open_db() { return std::move(*store::open_store(data_dir())); }
    void store_plan(const plan::Blocks& blocks) {
        auto db = open_db();
        ASSERT_TRUE(store::upsert_day_plan(db, kMonday, minutes{60}, blocks,
                                           plan::PlanOrigin::from_routine(kRoutine)));
    }
    void add_routine(const plan::Blocks& blocks) {
        auto db = open_db();
        ASSERT_TRUE(
            db.execute("INSERT INTO routines (id, name, days, blocks) VALUES (?1, 'Week', 1, ?2)",
                       kRoutine, plan::blocks_to_json(blocks)));
    }

    // Opening the store the agent's way would close the running entry as one
    // left behind by a crash, so the checks read the file as it is.
    store::Connection read_db() { return support::raw_connection(data_dir() / "agent.sqlite3"); }
    std::int64_t query_int(const std::string& sql) {
        auto db = read_db();
        return support::query_int(db, sql);
    }
    std::optional<std::string> query_text(const std::string& sql) {
        auto db = read_db();
        return support::query_text(db, sql);
    }
    // Everything a break command could change, to compare before and after.
    std::string tables() {
        auto db = read_db();
        std::string out;
        for (const char* sql :
             {"SELECT COALESCE(group_concat(day || offset_minutes || blocks || revision || "
              "COALESCE(routine_id, '-') || edited, ';'), '') FROM day_plans",
              "SELECT COALESCE(group_concat(id || kind || started_at || ends_at || "
              "COALESCE(ended_at, '-') || revision, ';'), '') FROM breaks",
              "SELECT COALESCE(group_concat(id || started_at || ended_at || is_running, ';'), '') "
              "FROM time_entries"}) {
            out += support::query_text(db, sql).value_or("") + "\n";
        }
        return out;
    }
    std::int64_t status_changes() const {
        std::int64_t n = 0;
        for (const auto& e : shell_.emitted()) n += e.event == "status-changed";
        return n;
    }
};

TEST_F(BreakCommands, TheBreakLengthRuleInAllFourCommands) {
    enroll();
    store_plan(kPlan);
    start();
    const std::string text = "a break lasts from 1 minute to 24 hours";
    for (const int minutes : {0, 1441}) {
        EXPECT_EQ(error_value("preview_break",
                              {{"local", local_at(600)}, {"kind", "meal"}, {"minutes", minutes}}),
                  text);
        EXPECT_EQ(error_value("start_break",
                              {{"local", local_at(600)}, {"kind", "meal"}, {"minutes", minutes}}),
                  text);
        EXPECT_EQ(error_value("start_pomodoro_break", {{"minutes", minutes}}), text);
        EXPECT_EQ(error_value("add_break_time", {{"minutes", minutes}}), text);
    }
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM breaks"), 0);
    EXPECT_EQ(ok_value("start_pomodoro_break", {{"minutes", 1}}), nullptr);
    EXPECT_EQ(ok_value("add_break_time", {{"minutes", 1440}}), nullptr);
    EXPECT_EQ(query_int("SELECT ends_at - started_at FROM breaks"), (1 + 1440) * 60'000);
}

TEST_F(BreakCommands, ArgumentsAreReadInOrderWithTheDispatchersWording) {
    start();
    EXPECT_EQ(error_value("preview_break", {{"kind", "meal"}, {"minutes", 30}}),
              "invalid args `local` for command `preview_break`: command preview_break missing "
              "required key local");
    EXPECT_EQ(error_value("start_break",
                          {{"local", local_at(600)}, {"kind", "pomodoro"}, {"minutes", 30}}),
              "invalid args `kind` for command `start_break`: unknown variant `pomodoro`, expected "
              "one of `work`, `meal`, `personal`");
    EXPECT_EQ(error_value("preview_break", {{"local", Json::array({"2026-12-14", 0, 60})},
                                            {"kind", "meal"},
                                            {"minutes", 30}}),
              "invalid args `local` for command `preview_break`: invalid length 3, expected struct "
              "LocalDay with 4 elements");
    EXPECT_EQ(error_value("add_break_time", {{"minutes", 1.5}}),
              "invalid args `minutes` for command `add_break_time`: invalid type: floating point "
              "`1.5`, expected u32");
    EXPECT_EQ(error_value("start_pomodoro_break", {{"minutes", -5}}),
              "invalid args `minutes` for command `start_pomodoro_break`: invalid value: integer "
              "`-5`, expected u32");
}

TEST_F(BreakCommands, PreviewShowsThePlacementAndStoresNothing) {
    enroll();
    store_plan(kPlan);
    start();
    const std::string before = tables();
    const Json preview =
        ok_value("preview_break", {{"local", local_at(600)}, {"kind", "meal"}, {"minutes", 30}});
    ASSERT_TRUE(preview.is_object()) << preview;
    EXPECT_EQ(preview["breakBlock"]["name"], "Meal");
    EXPECT_EQ(preview["breakBlock"]["start"], 600);
    EXPECT_EQ(preview["resumes"]["start"], 630);
    EXPECT_EQ(preview["resumes"]["end"], 690);
    EXPECT_EQ(preview["trimmedByFixed"], false);
    EXPECT_TRUE(preview["endsAtFixed"].is_null());
    EXPECT_EQ(preview["blocks"].size(), 4u);

    for (const Json& args : {Json{{"local", local_at(600)}, {"kind", "work"}, {"minutes", 30}},
                             Json{{"local", local_at(680)}, {"kind", "meal"}, {"minutes", 30}},
                             Json{{"local", local_at(1420)}, {"kind", "meal"}, {"minutes", 30}}}) {
        EXPECT_EQ(ok_value("preview_break", args), nullptr) << args;
    }
    EXPECT_EQ(tables(), before);
    EXPECT_EQ(status_changes(), 0);
}

TEST_F(BreakCommands, StartingABreakSplitsThePlanAndBeginsTheBreak) {
    enroll();
    store_plan(kPlan);
    start();
    EXPECT_EQ(ok_value("start_timer"), nullptr);
    runtime.wait_idle();
    clock.set(base::DateTime{milliseconds{support::ms_at(9, 0)}});
    const auto changes = status_changes();

    EXPECT_EQ(
        ok_value("start_break", {{"local", local_at(600)}, {"kind", "personal"}, {"minutes", 30}}),
        nullptr);
    EXPECT_EQ(query_text("SELECT kind FROM breaks"), "personal");
    EXPECT_EQ(query_int("SELECT ends_at - started_at FROM breaks"), 30 * 60'000);
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0);
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"),
              query_int("SELECT started_at FROM breaks"));
    EXPECT_EQ(query_int("SELECT revision FROM day_plans"), 2);
    // The plan keeps its routine: a break is no edit of the member's.
    EXPECT_EQ(query_text("SELECT routine_id FROM day_plans"), kRoutine);
    EXPECT_EQ(query_int("SELECT edited FROM day_plans"), 0);
    auto db = read_db();
    auto stored = store::query_day_plan(db, kMonday);
    ASSERT_TRUE(stored && *stored);
    ASSERT_EQ((*stored)->blocks.size(), 4u);
    EXPECT_EQ((*stored)->blocks[1].name, "Personal");
    EXPECT_EQ((*stored)->blocks[1].end, 630u);
    EXPECT_EQ(status_changes(), changes + 1);
}

TEST_F(BreakCommands, AFixedBlockShortensTheBreakItself) {
    enroll();
    store_plan(
        {work_block("0f8e2a6c-3b1d-4c5e-9a7b-000000000001", 540, 660),
         work_block("0f8e2a6c-3b1d-4c5e-9a7b-000000000002", 620, 700, plan::Placement::Fixed)});
    start();
    EXPECT_EQ(
        ok_value("start_break", {{"local", local_at(600)}, {"kind", "meal"}, {"minutes", 30}}),
        nullptr);
    EXPECT_EQ(query_text("SELECT kind FROM breaks"), "meal");
    EXPECT_EQ(query_int("SELECT ends_at - started_at FROM breaks"), 20 * 60'000);
}

TEST_F(BreakCommands, WithoutAPlacementTheBreakHasItsLengthAndThePlanStays) {
    enroll();
    store_plan(kPlan);
    start();
    const std::string plan_before = *query_text("SELECT blocks || revision FROM day_plans");
    EXPECT_EQ(
        ok_value("start_break", {{"local", local_at(680)}, {"kind", "work"}, {"minutes", 45}}),
        nullptr);
    EXPECT_EQ(query_text("SELECT kind FROM breaks"), "personal");
    EXPECT_EQ(query_int("SELECT ends_at - started_at FROM breaks"), 45 * 60'000);
    EXPECT_EQ(query_text("SELECT blocks || revision FROM day_plans"), plan_before);
}

TEST_F(BreakCommands, ARefusedOrRepeatedBreakChangesNothing) {
    // Not enrolled, with a stored plan and with a routine for another day.
    store_plan(kPlan);
    add_routine(kPlan);
    start();
    std::string before = tables();
    EXPECT_EQ(
        error_value("start_break", {{"local", local_at(600)}, {"kind", "meal"}, {"minutes", 30}}),
        "Enroll this computer before starting the timer.");
    EXPECT_EQ(error_value("start_pomodoro_break", {{"minutes", 25}}),
              "Enroll this computer before starting the timer.");
    // A day that only a routine would fill is not stored either.
    Json tuesday = Json::array({"2026-12-15", 0, 60, 600});
    EXPECT_EQ(error_value("start_break", {{"local", tuesday}, {"kind", "meal"}, {"minutes", 30}}),
              "Enroll this computer before starting the timer.");
    EXPECT_EQ(tables(), before);
    EXPECT_EQ(status_changes(), 0);
}

TEST_F(BreakCommands, ABreakAlreadyOpenIsNotStartedAgainAndThePlanStays) {
    enroll();
    store_plan(kPlan);
    start();
    EXPECT_EQ(ok_value("start_pomodoro_break", {{"minutes", 5}}), nullptr);
    const std::string before = tables();
    const auto changes = status_changes();
    // A meal the plan has room for, a personal break, and one outside any
    // work block: none starts, and the member is told so.
    for (const Json& args : {Json{{"local", local_at(600)}, {"kind", "meal"}, {"minutes", 30}},
                             Json{{"local", local_at(600)}, {"kind", "personal"}, {"minutes", 15}},
                             Json{{"local", local_at(680)}, {"kind", "work"}, {"minutes", 45}}}) {
        EXPECT_EQ(error_value("start_break", args),
                  "You are already on a break. Go back to work before starting another.")
            << args;
    }
    EXPECT_EQ(tables(), before);
    EXPECT_EQ(status_changes(), changes);
    // The open Pomodoro break is answered as it is.
    EXPECT_EQ(ok_value("start_pomodoro_break", {{"minutes", 5}}), nullptr);
    EXPECT_EQ(tables(), before);
}

TEST_F(BreakCommands, ABreakWhosePlanCannotBeSavedIsNotBegunAndARetryBeginsIt) {
    enroll();
    store_plan(kPlan);
    start();
    EXPECT_EQ(ok_value("start_timer"), nullptr);
    runtime.wait_idle();
    {
        auto db = read_db();
        ASSERT_TRUE(
            db.execute_batch("CREATE TRIGGER refuse_plans BEFORE UPDATE ON day_plans "
                             "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }
    const std::string before = tables();
    const auto changes = status_changes();
    const Json args{{"local", local_at(600)}, {"kind", "meal"}, {"minutes", 30}};
    EXPECT_EQ(error_value("start_break", args), "local database error: disk full");
    EXPECT_EQ(tables(), before);
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 1);
    EXPECT_EQ(status_changes(), changes);

    {
        auto db = read_db();
        ASSERT_TRUE(db.execute_batch("DROP TRIGGER refuse_plans"));
    }
    EXPECT_EQ(ok_value("start_break", args), nullptr);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM breaks WHERE ended_at IS NULL"), 1);
    EXPECT_EQ(query_int("SELECT revision FROM day_plans"), 2);
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0);
}

TEST_F(BreakCommands, ADayDrawnFromARoutineIsStoredAsTheRoutinesOnceTheBreakBegan) {
    enroll();
    add_routine(kPlan);
    start();
    EXPECT_EQ(
        ok_value("start_break", {{"local", local_at(600)}, {"kind", "meal"}, {"minutes", 30}}),
        nullptr);
    EXPECT_EQ(query_text("SELECT routine_id FROM day_plans"), kRoutine);
    EXPECT_EQ(query_int("SELECT edited FROM day_plans"), 0);
    auto db = read_db();
    auto stored = store::query_day_plan(db, kMonday);
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ((*stored)->blocks.size(), 4u);
}

TEST_F(BreakCommands, AddingBreakTimeMovesThePlannedEndOnly) {
    enroll();
    start();
    const auto changes = status_changes();
    EXPECT_EQ(ok_value("add_break_time", {{"minutes", 15}}), nullptr);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM breaks"), 0);
    EXPECT_EQ(status_changes(), changes + 1);

    EXPECT_EQ(
        ok_value("start_break", {{"local", local_at(680)}, {"kind", "meal"}, {"minutes", 30}}),
        nullptr);
    EXPECT_EQ(ok_value("add_break_time", {{"minutes", 15}}), nullptr);
    EXPECT_EQ(ok_value("add_break_time", {{"minutes", 15}}), nullptr);
    EXPECT_EQ(query_int("SELECT ends_at - started_at FROM breaks"), 60 * 60'000);
    EXPECT_EQ(query_int("SELECT revision FROM breaks"), 1);
}

TEST_F(BreakCommands, BackToWorkEndsTheBreakAndRecordsIt) {
    start();
    EXPECT_EQ(error_value("back_to_work"), "Enroll this computer before starting the timer.");
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM activity_events WHERE code = 'back_to_work'"), 0);
}

TEST_F(BreakCommands, BackToWorkAfterABreak) {
    enroll();
    start();
    EXPECT_EQ(ok_value("start_pomodoro_break", {{"minutes", 5}}), nullptr);
    clock.advance(minutes{7});
    EXPECT_EQ(ok_value("back_to_work"), nullptr);
    EXPECT_EQ(query_int("SELECT ended_at - started_at FROM breaks"), 7 * 60'000);
    EXPECT_EQ(query_int("SELECT revision FROM breaks"), 2);
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 1);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM activity_events WHERE code = 'back_to_work'"), 1);
}

}  // namespace
