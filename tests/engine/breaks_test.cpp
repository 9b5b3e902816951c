// Beginning and ending breaks on a real store, and the day's plan they use.
#include "engine/breaks.h"

#include <gtest/gtest.h>

#include "engine/break_placement.h"
#include "engine/store_access.h"
#include "engine/tick.h"
#include "engine/timer.h"
#include "store/activity_events.h"
#include "store/breaks.h"
#include "store/day_plans.h"
#include "support/engine_fixture.h"

namespace {

using namespace std::chrono;
using domain::BreakKind;
using engine::EngineError;
using support::ms_at;

base::DateTime at_ms(std::int64_t ms) { return base::DateTime{milliseconds{ms}}; }

class Breaks : public ::testing::Test, public support::EngineFixture {
  protected:
    void start_timer_at(std::int64_t ms) {
        clock.set(at_ms(ms));
        ASSERT_TRUE(engine::start_or_resume(*engine, clock.now(), random));
    }
    void plant_break(const char* kind, std::int64_t started, std::int64_t ends) {
        exec(std::string("INSERT INTO breaks (id, kind, started_at, ends_at, ended_at, revision, "
                         "synced_revision) VALUES ('5a0c1e2f-1111-4aaa-8bbb-cccc00000001', '") +
             kind + "', " + std::to_string(started) + ", " + std::to_string(ends) +
             ", NULL, 1, 0)");
    }
    std::vector<std::string> activity_codes() {
        std::vector<std::string> codes;
        auto db = engine::store_of(*engine).lock();
        auto events = store::list_activity_events(**db, base::DateTime{}, base::DateTime::max());
        // Listed newest first; oldest first reads better in the tests.
        for (auto it = events->rbegin(); it != events->rend(); ++it) {
            codes.emplace_back(domain::activity_code_text(it->code));
        }
        return codes;
    }
};

TEST_F(Breaks, NotEnrolledWritesNothing) {
    auto began = engine::begin_break(*engine, clock.now(), BreakKind::Meal, minutes{30});
    ASSERT_FALSE(began);
    EXPECT_EQ(began.error().user_text(), "Enroll this computer before starting the timer.");
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM breaks"), 0);
    EXPECT_TRUE(activity_codes().empty());
}

TEST_F(Breaks, BeginningStopsTheEntryAtTheBreaksStartToTheMillisecond) {
    enroll();
    start_timer_at(ms_at(10, 0));
    const base::DateTime now = at_ms(ms_at(10, 40)) + microseconds{123'456};
    auto began = engine::begin_break(*engine, now, BreakKind::Pomodoro, minutes{5});
    ASSERT_TRUE(began) << began.error().debug_text();
    EXPECT_TRUE(began->began);
    const std::int64_t start = ms_at(10, 40) + 123;
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0);
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), start);
    EXPECT_EQ(query_int("SELECT started_at FROM breaks"), start);
    EXPECT_EQ(query_int("SELECT ends_at FROM breaks"), start + 5 * 60'000);
    EXPECT_EQ(query_text("SELECT kind FROM breaks"), "pomodoro");
    EXPECT_EQ(began->open.id, query_text("SELECT id FROM breaks"));
    EXPECT_EQ(activity_codes().back(), "pomodoro_break_started");
}

TEST_F(Breaks, EachKindLogsItsOwnEvent) {
    enroll();
    const std::pair<BreakKind, const char*> kinds[] = {
        {BreakKind::Meal, "meal_break_started"}, {BreakKind::Personal, "personal_break_started"}};
    for (const auto& [kind, code] : kinds) {
        exec("DELETE FROM breaks");
        ASSERT_TRUE(engine::begin_break(*engine, clock.now(), kind, minutes{10}));
        EXPECT_EQ(activity_codes().back(), code);
    }
}

TEST_F(Breaks, AnOpenBreakIsAnsweredAndNothingElseHappens) {
    enroll();
    start_timer_at(ms_at(9, 10));
    // An entry runs and a break is open: the state an older agent could leave.
    plant_break("personal", ms_at(9, 20), ms_at(9, 50));

    auto began = engine::begin_break(*engine, at_ms(ms_at(9, 25)), BreakKind::Meal, minutes{30});
    ASSERT_TRUE(began);
    EXPECT_FALSE(began->began);
    EXPECT_EQ(began->open.kind, BreakKind::Personal);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM breaks"), 1);
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 1);
    EXPECT_TRUE(activity_codes().empty());
}

TEST_F(Breaks, ResumingEndsTheBreakAndStartsAnEntry) {
    enroll();
    ASSERT_TRUE(engine::begin_break(*engine, at_ms(ms_at(12, 0)), BreakKind::Meal, minutes{30}));
    ASSERT_TRUE(engine::resume_work(*engine, at_ms(ms_at(12, 20)), random));
    EXPECT_EQ(query_int("SELECT ended_at FROM breaks"), ms_at(12, 20));
    EXPECT_EQ(query_int("SELECT revision FROM breaks"), 2);
    EXPECT_EQ(query_int("SELECT started_at FROM time_entries WHERE is_running = 1"), ms_at(12, 20));
    auto state = engine->state.lock();
    EXPECT_EQ((*state)->next_capture_at, at_ms(ms_at(12, 25)));
}

TEST_F(Breaks, ResumingWhileAnEntryRunsReplacesOnlyTheCaptureTime) {
    enroll();
    start_timer_at(ms_at(8, 0));
    plant_break("pomodoro", ms_at(8, 10), ms_at(8, 15));
    ASSERT_TRUE(engine::resume_work(*engine, at_ms(ms_at(8, 12)), random));
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries"), 1);
    EXPECT_EQ(query_int("SELECT ended_at IS NULL FROM breaks"), 1);
    auto state = engine->state.lock();
    EXPECT_EQ((*state)->next_capture_at, at_ms(ms_at(8, 17)));
}

TEST_F(Breaks, ExtendingMovesThePlannedEndEachTimeWithoutARevision) {
    auto none = engine::extend_open_break_by(*engine, minutes{15});
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    plant_break("meal", ms_at(12, 0), ms_at(12, 30));
    ASSERT_TRUE(engine::extend_open_break_by(*engine, minutes{15}));
    auto twice = engine::extend_open_break_by(*engine, minutes{15});
    ASSERT_TRUE(twice && *twice);
    EXPECT_EQ((*twice)->ends_at, at_ms(ms_at(13, 0)));
    EXPECT_EQ(query_int("SELECT ends_at FROM breaks"), ms_at(13, 0));
    EXPECT_EQ(query_int("SELECT revision FROM breaks"), 1);
}

TEST_F(Breaks, ABreakLeftOpenEndsWhereTheAgentWasLastKnownToRun) {
    struct Case {
        const char* name;
        const char* kind;
        std::optional<std::int64_t> tick;  // the last tick recorded during the break
        std::optional<std::int64_t> quit;  // the last app_quit event
        std::int64_t now;
        std::optional<std::int64_t> ended;  // none: the break stays open
    };
    // Every break here runs from 12:00 to a planned end of 12:30.
    const Case cases[] = {
        {"the agent ran past the planned end", "meal", ms_at(13, 0), std::nullopt, ms_at(18, 0),
         ms_at(12, 30)},
        {"the agent stopped during the break", "personal", ms_at(12, 10), std::nullopt,
         ms_at(18, 0), ms_at(12, 10)},
        {"it quit after its last tick", "meal", ms_at(12, 10), ms_at(12, 12), ms_at(18, 0),
         ms_at(12, 12)},
        {"its last tick came after an earlier quit", "meal", ms_at(12, 20), ms_at(12, 5),
         ms_at(18, 0), ms_at(12, 20)},
        {"it quit after the planned end", "meal", std::nullopt, ms_at(12, 45), ms_at(18, 0),
         ms_at(12, 30)},
        {"nothing known after the break began", "meal", std::nullopt, std::nullopt, ms_at(18, 0),
         ms_at(12, 0)},
        {"a tick and a quit from before the break", "meal", ms_at(11, 59), ms_at(11, 58),
         ms_at(18, 0), ms_at(12, 0)},
        {"restarted before the planned end stays open", "meal", ms_at(12, 15), std::nullopt,
         ms_at(12, 20), std::nullopt},
        {"restarted at the planned end", "personal", ms_at(12, 15), std::nullopt, ms_at(12, 30),
         ms_at(12, 15)},
        {"a Pomodoro break waits for the member", "pomodoro", ms_at(12, 10), std::nullopt,
         ms_at(18, 0), std::nullopt},
    };
    enroll();
    for (const auto& c : cases) {
        exec("DELETE FROM breaks; DELETE FROM break_tick; DELETE FROM activity_events");
        plant_break(c.kind, ms_at(12, 0), ms_at(12, 30));
        if (c.tick) {
            auto db = engine::store_of(*engine).lock();
            ASSERT_TRUE(store::record_break_tick(**db, at_ms(*c.tick)));
        }
        if (c.quit) {
            ASSERT_TRUE(engine::record_activity_event(*engine, domain::ActivityCode::AppQuit,
                                                      at_ms(*c.quit)));
        }
        auto settled = engine::settle_breaks_left_open(*engine, at_ms(c.now));
        ASSERT_TRUE(settled) << c.name;
        EXPECT_EQ(settled->has_value(), c.ended.has_value()) << c.name;
        if (c.ended) {
            EXPECT_EQ(query_int("SELECT ended_at FROM breaks"), *c.ended) << c.name;
            EXPECT_EQ(query_int("SELECT revision FROM breaks"), 2) << c.name;
            EXPECT_EQ((*settled)->ended_at, at_ms(*c.ended)) << c.name;
        } else {
            EXPECT_EQ(query_int("SELECT ended_at IS NULL FROM breaks"), 1) << c.name;
        }
        EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries"), 0) << c.name;
    }
}

// The agent stopped at 12:15 in a 12:00-12:30 meal break and is back at
// 12:20: the break goes on, and the tick ends it at 12:30 and resumes work.
TEST_F(Breaks, ARestartInsideTheBreakLeavesItForTheTickToEndAndResume) {
    enroll();
    plant_break("meal", ms_at(12, 0), ms_at(12, 30));
    {
        auto db = engine::store_of(*engine).lock();
        ASSERT_TRUE(store::record_break_tick(**db, at_ms(ms_at(12, 15))));
    }
    clock.set(at_ms(ms_at(12, 20)));
    auto settled = engine::settle_breaks_left_open(*engine, clock.now());
    ASSERT_TRUE(settled);
    EXPECT_FALSE(settled->has_value());

    clock.advance(minutes{10} - milliseconds{1});
    auto waiting = engine::timer_step(*engine, clock.now(), clock.monotonic(), 0, random);
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->empty());
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries"), 0);

    clock.advance(milliseconds{1});
    auto over = engine::timer_step(*engine, clock.now(), clock.monotonic(), 0, random);
    ASSERT_TRUE(over);
    EXPECT_EQ(*over, std::vector<engine::TickNotice>{engine::BreakOverResumed{}});
    EXPECT_EQ(query_int("SELECT ended_at FROM breaks"), ms_at(12, 30));
    EXPECT_EQ(query_int("SELECT started_at FROM time_entries WHERE is_running = 1"), ms_at(12, 30));
    EXPECT_EQ(activity_codes(), std::vector<std::string>{"break_over_resumed"});
}

TEST_F(Breaks, TheTickKeepsItsMomentOnDiskWhileAMealOrPersonalBreakIsOpen) {
    enroll();
    clock.set(at_ms(ms_at(12, 0)));
    ASSERT_TRUE(engine::begin_break(*engine, clock.now(), BreakKind::Meal, minutes{30}));
    for (const std::int64_t tick : {ms_at(12, 0) + 15'000, ms_at(12, 7) + 250}) {
        ASSERT_TRUE(
            engine::timer_step(*engine, at_ms(tick), clock.monotonic(), std::nullopt, random));
        EXPECT_EQ(query_int("SELECT at FROM break_tick"), tick);
    }
    // The agent is gone from here until 18:00: the break ends at its last tick.
    auto settled = engine::settle_breaks_left_open(*engine, at_ms(ms_at(18, 0)));
    ASSERT_TRUE(settled && *settled);
    EXPECT_EQ(query_int("SELECT ended_at FROM breaks"), ms_at(12, 7) + 250);
}

// Another tool may write identifiers braced or in capitals; the rows must
// still be stopped and ended.
TEST_F(Breaks, RowsWithIdsInOtherFormsAreStoppedAndEnded) {
    enroll();
    for (const char* id :
         {"6F1C1C4E-8F7A-4D3B-9A52-3C1F0E9D2B71", "{6f1c1c4e-8f7a-4d3b-9a52-3c1f0e9d2b72}"}) {
        exec("DELETE FROM time_entries; DELETE FROM breaks");
        exec(std::string(
                 "INSERT INTO time_entries (id, started_at, ended_at, is_running) VALUES ('") +
             id + "', " + std::to_string(ms_at(9, 0)) + ", " + std::to_string(ms_at(9, 0)) +
             ", 1)");
        ASSERT_TRUE(engine::stop_timer_at(*engine, at_ms(ms_at(10, 0)))) << id;
        EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0) << id;
        EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), ms_at(10, 0)) << id;

        exec(std::string("INSERT INTO breaks (id, kind, started_at, ends_at, revision, "
                         "synced_revision) VALUES ('") +
             id + "', 'meal', " + std::to_string(ms_at(10, 0)) + ", " +
             std::to_string(ms_at(10, 30)) + ", 1, 0)");
        start_timer_at(ms_at(10, 20));
        EXPECT_EQ(query_int("SELECT ended_at FROM breaks"), ms_at(10, 20)) << id;
        EXPECT_EQ(query_int("SELECT revision FROM breaks"), 2) << id;
        // With that break ended, the next one begins.
        auto next =
            engine::begin_break(*engine, at_ms(ms_at(11, 0)), BreakKind::Personal, minutes{5});
        ASSERT_TRUE(next) << id;
        EXPECT_TRUE(next->began) << id;
        EXPECT_EQ(query_int("SELECT COUNT(*) FROM breaks WHERE ended_at IS NULL"), 1) << id;
    }
}

// The break, the stopped entry and the day's plan are one change: when the
// plan cannot be stored, nothing of it happens and the entry keeps running.
TEST_F(Breaks, ABreakWithAPlanBeginsOnlyTogetherWithThePlan) {
    enroll();
    start_timer_at(ms_at(10, 0));
    const engine::BreakPlan plan{
        year{2026} / December / 14, minutes{60}, {}, plan::PlanOrigin::keep()};
    exec(
        "CREATE TRIGGER refuse_plans BEFORE INSERT ON day_plans BEGIN SELECT RAISE(ABORT, 'full'); "
        "END");
    auto refused =
        engine::begin_break(*engine, at_ms(ms_at(10, 30)), BreakKind::Meal, minutes{30}, plan);
    ASSERT_FALSE(refused);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM breaks"), 0);
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 1);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM day_plans"), 0);
    EXPECT_EQ(activity_codes(), std::vector<std::string>{});

    exec("DROP TRIGGER refuse_plans");
    auto began =
        engine::begin_break(*engine, at_ms(ms_at(10, 30)), BreakKind::Meal, minutes{30}, plan);
    ASSERT_TRUE(began) << began.error().debug_text();
    EXPECT_TRUE(began->began);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM breaks WHERE ended_at IS NULL"), 1);
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0);
    EXPECT_EQ(query_text("SELECT blocks FROM day_plans"), "[]");
    EXPECT_EQ(activity_codes(), std::vector<std::string>{"meal_break_started"});
}

// The day's plan as the break commands load it.
class DayPlanLoading : public Breaks {
  protected:
    void add_routine(const char* id, const char* name, int days, std::uint32_t start) {
        const plan::Blocks blocks{plan::Block{.id = "0f8e2a6c-3b1d-4c5e-9a7b-1d2e3f405162",
                                              .name = name,
                                              .start = start,
                                              .end = start + 60}};
        exec(std::string("INSERT INTO routines (id, name, days, blocks) VALUES ('") + id + "', '" +
             name + "', " + std::to_string(days) + ", '" + plan::blocks_to_json(blocks) + "')");
    }
    plan::LocalDay monday{"2026-12-14", 0, 60, 600};
};

TEST_F(DayPlanLoading, ARoutineFillsTheDayOnceAndCapitalsSortFirst) {
    add_routine("7d3e9c10-5555-4abc-8def-000000000001", "alpha", 0b1, 480);
    add_routine("7d3e9c10-6666-4abc-8def-000000000002", "Zeta", 0b1, 540);
    auto first = engine::load_day_plan(*engine, monday);
    ASSERT_TRUE(first) << first.error().user_text();
    EXPECT_EQ(first->routine_id, "7d3e9c10-6666-4abc-8def-000000000002");
    EXPECT_FALSE(first->edited);
    ASSERT_EQ(first->blocks.size(), 1u);
    EXPECT_EQ(first->blocks[0].start, 540u);
    EXPECT_EQ(query_int("SELECT revision FROM day_plans"), 1);
    EXPECT_EQ(query_int("SELECT offset_minutes FROM day_plans"), 60);

    auto second = engine::load_day_plan(*engine, monday);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(query_int("SELECT revision FROM day_plans"), 1);
}

TEST_F(DayPlanLoading, FailuresAndTheDaysWithoutRoutine) {
    // A stored plan is answered whatever the weekday or offset say.
    ASSERT_TRUE(engine::store_day_plan_locked(*engine, year{2026} / December / 15, minutes{0}, {},
                                              plan::PlanOrigin::edited()));
    auto stored = engine::load_day_plan(*engine, {"2026-12-15", 9, 5000, 0});
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->edited);

    auto empty = engine::load_day_plan(*engine, monday);
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, plan::DayPlan{});
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM day_plans"), 1);

    EXPECT_EQ(engine::load_day_plan(*engine, {"2026-12-14", 7, 0, 0}).error().user_text(),
              "the day of the week is not valid");
    EXPECT_EQ(engine::load_day_plan(*engine, {"2026-02-30", 0, 0, 0}).error().user_text(),
              "the day is not a valid date");
    add_routine("7d3e9c10-5555-4abc-8def-000000000001", "alpha", 0b1, 480);
    EXPECT_EQ(engine::load_day_plan(*engine, {"2026-12-14", 0, 1560, 0}).error().user_text(),
              "the time zone offset is not valid");
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM day_plans"), 1);
}

TEST_F(DayPlanLoading, TheBreakPlanKeepsWhereThePlanCameFrom) {
    add_routine("7d3e9c10-5555-4abc-8def-000000000001", "alpha", 0b1, 480);
    ASSERT_TRUE(engine::load_day_plan(*engine, monday));
    ASSERT_TRUE(engine::store_day_plan_locked(*engine, year{2026} / December / 14, minutes{60}, {},
                                              plan::PlanOrigin::keep()));
    EXPECT_EQ(query_text("SELECT routine_id FROM day_plans"),
              "7d3e9c10-5555-4abc-8def-000000000001");
    EXPECT_EQ(query_int("SELECT edited FROM day_plans"), 0);
    EXPECT_EQ(query_int("SELECT revision FROM day_plans"), 2);
    EXPECT_EQ(query_text("SELECT blocks FROM day_plans"), "[]");
}

}  // namespace
