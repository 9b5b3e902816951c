// today_plan, save_day_plan, work_through_break_block and activity_for_day
// through the real setup hook and dispatcher, on a real store.
#include <map>

#include "base/local_day.h"
#include "plans_fixture.h"

namespace {

using namespace std::chrono;
using namespace plans_test;
using plan::BlockKind;

constexpr const char* kFocus = "0f8e2a6c-3b1d-4c5e-9a7b-000000000001";
constexpr const char* kLunch = "0f8e2a6c-3b1d-4c5e-9a7b-000000000002";
constexpr const char* kAfternoon = "0f8e2a6c-3b1d-4c5e-9a7b-000000000003";
constexpr const char* kZeta = "7d3e9c10-5555-4abc-8def-00000000000a";

std::int64_t ms(sys_seconds t) { return duration_cast<milliseconds>(t.time_since_epoch()).count(); }
sys_seconds utc(year_month_day day, hours h, minutes m = minutes{0}) {
    return sys_days{day} + h + m;
}

// Friday 2026-12-18, UTC+1.
Json friday(std::uint32_t minute = 600) { return local_day("2026-12-18", 4, 60, minute); }
const std::int64_t kFridayStart = ms(utc(year{2026} / December / 18, hours{-1}));

class PlanCommands : public PlansFixture {
  protected:
    void entry(const char* id, sys_seconds from, sys_seconds to, const char* rejected = nullptr) {
        auto db = open_db();
        ASSERT_TRUE(db.execute(
            "INSERT INTO time_entries (id, started_at, ended_at, is_running, revision, "
            "synced_revision, rejected_reason) VALUES (?1, ?2, ?3, 0, 1, 1, ?4)",
            id, ms(from), ms(to), rejected ? std::optional<std::string>(rejected) : std::nullopt));
    }
    void finished_break(const char* id, sys_seconds from, sys_seconds to) {
        auto db = open_db();
        ASSERT_TRUE(
            db.execute("INSERT INTO breaks (id, kind, started_at, ends_at, ended_at, revision, "
                       "synced_revision) "
                       "VALUES (?1, 'meal', ?2, ?3, ?3, 1, 1)",
                       id, ms(from), ms(to)));
    }
    Json today(const Json& local, std::int64_t day_start) {
        return ok_value("today_plan", Json{{"local", local}, {"dayStartMs", day_start}});
    }
};

TEST_F(PlanCommands, ARoutineFillsTheDayAtTheFirstReadOnly) {
    add_routine(kZeta, "Zeta", 1 << 4, {block(kFocus, BlockKind::Work, 540, 600)});
    add_routine(kRoutine, "alpha", 1 << 4, {block(kLunch, BlockKind::Meal, 720, 780)});
    start();
    const Json answer = today(friday(), kFridayStart);
    EXPECT_EQ(answer["blocks"].size(), 1U);
    EXPECT_EQ(answer["blocks"][0]["id"], kFocus) << "capitals sort first";
    EXPECT_EQ(answer["routineId"], kZeta);
    EXPECT_EQ(answer["edited"], false);
    EXPECT_EQ(answer["loggedSeconds"], (Json{{kFocus, 0}}));
    EXPECT_EQ(query_int("SELECT revision FROM day_plans WHERE day = '2026-12-18'"), 1);
    EXPECT_EQ(query_text("SELECT routine_id FROM day_plans"), kZeta);

    // Deleting the routine leaves the stored day as it was.
    ok_value("delete_routine", Json{{"id", kZeta}});
    EXPECT_EQ(today(friday(), kFridayStart)["routineId"], kZeta);
    EXPECT_EQ(query_int("SELECT revision FROM day_plans"), 1) << "the second read writes nothing";
    EXPECT_FALSE(sync_woken());
    EXPECT_EQ(status_events(), 0U);
}

TEST_F(PlanCommands, TheAnswerInItsOrderWithLoggedAndBreakSeconds) {
    plant(std::string("INSERT INTO day_plans (day, offset_minutes, blocks, revision, "
                      "synced_revision, edited) VALUES "
                      "('2026-12-18', 60, '") +
          plan::blocks_to_json({block(kFocus, BlockKind::Work, 540, 600),
                                block(kLunch, BlockKind::Meal, 720, 780)}) +
          "', 3, 3, 1)");
    const year_month_day day = year{2026} / December / 18;
    entry("0b7e2c1a-1111-4222-8333-444455556666", utc(day, hours{7}, minutes{50}),
          utc(day, hours{8}, minutes{10}));
    entry("1c8f3d2b-2222-4333-9444-555566667777", utc(day, hours{8}, minutes{20}),
          utc(day, hours{8}, minutes{30}), "overlap");
    finished_break("2d904e3c-3333-4444-a555-666677778888", utc(day, hours{11}),
                   utc(day, hours{11}, minutes{30}));
    start();
    const Json answer = today(friday(), kFridayStart);
    std::vector<std::string> keys;
    for (const auto& [key, value] : answer.items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"blocks", "routineId", "edited", "openBreak", "minimum",
                                        "noticeAccepted", "breakSecondsToday", "loggedSeconds"}));
    EXPECT_EQ(answer["routineId"], nullptr);
    EXPECT_EQ(answer["edited"], true);
    EXPECT_EQ(answer["openBreak"], nullptr);
    EXPECT_EQ(answer["minimum"], nullptr);
    EXPECT_EQ(answer["noticeAccepted"], false);
    EXPECT_EQ(answer["breakSecondsToday"], 1800);
    EXPECT_EQ(answer["loggedSeconds"], (Json{{kFocus, 600}})) << "the rejected entry adds nothing";
}

TEST_F(PlanCommands, FailuresInTheirOrder) {
    start();
    const auto failure = [&](const Json& local) {
        return error_value("today_plan", Json{{"local", local}, {"dayStartMs", kFridayStart}});
    };
    EXPECT_EQ(failure(local_day("2026-02-30", 0, 60, 0)), "the day is not a valid date");
    EXPECT_EQ(failure(local_day("2026-12-18", 7, 60, 0)), "the day of the week is not valid");
    EXPECT_EQ(failure(local_day("2026-12-18", 4, 1560, 0)), "the time zone offset is not valid");
    EXPECT_TRUE(today(local_day("2026-12-18", 4, 1559, 0), kFridayStart).is_object());
    EXPECT_EQ(error_value("today_plan", Json{{"local", friday()}}),
              "invalid args `dayStartMs` for command `today_plan`: command today_plan missing "
              "required key dayStartMs");
    EXPECT_EQ(query_int("SELECT count(*) FROM day_plans"), 0);
}

// The front end sends its local midnight and the offset in force at the
// moment of the call; the blocks use that one offset all day, and the break
// window is 24 hours whatever the day's length.
TEST_F(PlanCommands, TodayPlanAcrossTheClockChanges) {
    TimeZone berlin("Europe/Berlin");
    struct Case {
        year_month_day day;
        int weekday;
        int offset;
        sys_seconds block_start;  // 09:00 at the offset
        sys_seconds late_break;   // 30 minutes, before the local day's end
        std::int64_t late_break_counted;
    };
    const Case cases[] = {
        // 23 hours: 00:00 at +01:00 to 24:00 at +02:00. A break from 00:30 to
        // 01:00 the next morning still lies within the 24 hours.
        {year{2026} / March / 29, 6, 120, utc(year{2026} / March / 29, hours{7}),
         utc(year{2026} / March / 29, hours{22}, minutes{30}), 1800},
        // 25 hours: a break at 23:30 on the day itself lies beyond them.
        {year{2026} / October / 25, 6, 60, utc(year{2026} / October / 25, hours{8}),
         utc(year{2026} / October / 25, hours{22}, minutes{30}), 0},
    };
    add_routine(kRoutine, "Sundays", 1 << 6, {block(kFocus, BlockKind::Work, 540, 600)});
    for (const auto& c : cases) {
        const auto midnight = base::local_midnight(c.day);
        ASSERT_TRUE(midnight);
        entry(c.day == cases[0].day ? "0b7e2c1a-1111-4222-8333-444455556666"
                                    : "1c8f3d2b-2222-4333-9444-555566667777",
              c.block_start + minutes{15}, c.block_start + minutes{45});
        finished_break(c.day == cases[0].day ? "2d904e3c-3333-4444-a555-666677778888"
                                             : "3ea15f4d-4444-4555-b666-777788889999",
                       c.late_break, c.late_break + minutes{30});
    }
    start();
    for (const auto& c : cases) {
        clock.set(base::DateTime{c.block_start + hours{1}});
        const auto midnight = base::local_midnight(c.day);
        const std::string day_text = plan::day_text(c.day);
        const Json answer =
            today(local_day(day_text, c.weekday, c.offset, 600),
                  duration_cast<milliseconds>(midnight->time_since_epoch()).count());
        EXPECT_EQ(answer["routineId"], kRoutine) << day_text;
        EXPECT_EQ(answer["loggedSeconds"], (Json{{kFocus, 1800}})) << day_text;
        EXPECT_EQ(answer["breakSecondsToday"], c.late_break_counted) << day_text;
        EXPECT_EQ(query_int("SELECT offset_minutes FROM day_plans WHERE day = '" + day_text + "'"),
                  c.offset);
    }
}

TEST_F(PlanCommands, SavingADayPlan) {
    start();
    const Json blocks = Json::array({plan::block_json(block(kFocus, BlockKind::Work, 600, 540))});
    ok_value("save_day_plan",
             Json{{"local", friday()}, {"blocks", blocks}, {"routineId", nullptr}});
    EXPECT_TRUE(sync_woken());
    EXPECT_EQ(status_events(), 1U);
    EXPECT_EQ(query_text("SELECT blocks FROM day_plans"),
              plan::blocks_to_json({block(kFocus, BlockKind::Work, 600, 540)}));
    EXPECT_EQ(query_int("SELECT edited FROM day_plans"), 1);
    // A routine applied to the day: its id, in any spelling, stored as is.
    ok_value("save_day_plan", Json{{"local", friday()},
                                   {"blocks", blocks},
                                   {"routineId", "7D3E9C10-5555-4ABC-8DEF-0000000000FF"}});
    EXPECT_EQ(query_text("SELECT routine_id FROM day_plans"),
              "7d3e9c10-5555-4abc-8def-0000000000ff");
    EXPECT_EQ(query_int("SELECT edited FROM day_plans"), 0);
    EXPECT_EQ(query_int("SELECT revision FROM day_plans"), 2);

    EXPECT_EQ(error_value("save_day_plan", Json{{"local", local_day("2026-12-18", 4, -1560, 0)},
                                                {"blocks", blocks}}),
              "the time zone offset is not valid");
    EXPECT_EQ(error_value("save_day_plan",
                          Json{{"local", friday()}, {"blocks", blocks}, {"routineId", 5}}),
              "invalid args `routineId` for command `save_day_plan`: invalid type: integer `5`, "
              "expected a string");
    EXPECT_EQ(query_int("SELECT revision FROM day_plans"), 2);
    EXPECT_EQ(status_events(), 2U);
}

class WorkThrough : public PlanCommands {
  protected:
    void SetUp() override {
        PlanCommands::SetUp();
        add_routine(kRoutine, "Week", 1 << 4,
                    {block(kFocus, BlockKind::Work, 540, 720),
                     block(kLunch, BlockKind::Meal, 720, 780, "Lunch"),
                     block(kAfternoon, BlockKind::Work, 780, 1020)});
        start();
    }
    Json plan_now() { return today(friday(), kFridayStart); }
};

TEST_F(WorkThrough, AtTheBreaksFirstMinuteTheWholeBreakBecomesWork) {
    ok_value("work_through_break_block", Json{{"local", friday(720)}});
    const Json answer = plan_now();
    ASSERT_EQ(answer["blocks"].size(), 3U);
    const Json& work = answer["blocks"][1];
    EXPECT_EQ(work["name"], "Work");
    EXPECT_EQ(work["kind"], "work");
    EXPECT_EQ(work["start"], 720);
    EXPECT_EQ(work["end"], 780);
    EXPECT_NE(work["id"], kLunch);
    EXPECT_EQ(answer["routineId"], nullptr);
    EXPECT_EQ(answer["edited"], true);
    EXPECT_EQ(answer["loggedSeconds"].size(), 3U) << "the new work block is counted too";
    EXPECT_TRUE(sync_woken());
    EXPECT_EQ(status_events(), 1U);
    EXPECT_EQ(query_int("SELECT revision FROM day_plans"), 2)
        << "drawn from the routine, then edited";
}

TEST_F(WorkThrough, AtTheBreaksLastMinuteOneMinuteOfWork) {
    ok_value("work_through_break_block", Json{{"local", friday(779)}});
    const Json blocks = plan_now()["blocks"];
    ASSERT_EQ(blocks.size(), 4U);
    EXPECT_EQ(blocks[1]["id"], kLunch);
    EXPECT_EQ(blocks[1]["end"], 779);
    EXPECT_EQ(blocks[1]["shortened"], true);
    EXPECT_EQ(blocks[2]["start"], 779);
    EXPECT_EQ(blocks[2]["end"], 780);
}

TEST_F(WorkThrough, OutsideABreakNothingIsStoredButTheChangeIsAnnounced) {
    for (const std::uint32_t minute : {780u, 600u}) {
        ok_value("work_through_break_block", Json{{"local", friday(minute)}});
        EXPECT_TRUE(sync_woken());
    }
    EXPECT_EQ(status_events(), 2U);
    EXPECT_EQ(query_int("SELECT revision FROM day_plans"), 1) << "only the routine's first fill";
    EXPECT_EQ(query_int("SELECT edited FROM day_plans"), 0);
    EXPECT_EQ(error_value("work_through_break_block",
                          Json{{"local", local_day("2026-12-18", 4, 1560, 735)}}),
              "the time zone offset is not valid");
    EXPECT_EQ(query_int("SELECT revision FROM day_plans"), 1);
}

TEST_F(PlanCommands, RoutinesListedSavedAndDeleted) {
    start();
    EXPECT_EQ(ok_value("routines"), Json::array());
    const auto save = [&](const char* id, const char* name, Json blocks = Json::array()) {
        return call(
            "save_routine",
            Json{{"routine", Json{{"id", id}, {"name", name}, {"days", 3}, {"blocks", blocks}}}});
    };
    ASSERT_TRUE(save("7d3e9c10-5555-4abc-8def-00000000000b", "b")->ok);
    ASSERT_TRUE(save("{7D3E9C10-5555-4ABC-8DEF-00000000000A}", "A")->ok);
    ASSERT_TRUE(
        call("save_routine", Json{{"routine", Json::array({"7d3e9c10-5555-4abc-8def-00000000000c",
                                                           "a", 128, Json::array()})}})
            ->ok);
    std::vector<std::string> names;
    for (const auto& routine : ok_value("routines")) names.push_back(routine["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b"}));
    EXPECT_EQ(ok_value("routines")[0]["id"], "7d3e9c10-5555-4abc-8def-00000000000a");

    // Blocks are stored as they come, whatever their minutes: the plans a
    // routine fills take any block, and the editor is what keeps a routine's
    // blocks in the day and in order.
    const Json odd = Json::array({plan::block_json(block(kFocus, BlockKind::Work, 600, 600)),
                                  plan::block_json(block(kFocus, BlockKind::Meal, 700, 650)),
                                  plan::block_json(block(kFocus, BlockKind::Work, 1400, 1500))});
    constexpr const char* kOdd = "7d3e9c10-5555-4abc-8def-00000000000d";
    ASSERT_TRUE(save(kOdd, "", odd)->ok);
    const Json listed = ok_value("routines");
    ASSERT_EQ(listed.size(), 4U);
    EXPECT_EQ(listed[0]["name"], "");
    EXPECT_EQ(listed[0]["blocks"], odd);
    ok_value("delete_routine", Json{{"id", kOdd}});
    EXPECT_EQ(
        call("save_routine",
             Json{{"routine",
                   Json{{"id", kZeta}, {"name", "x"}, {"days", 256}, {"blocks", Json::array()}}}})
            ->value,
        "invalid args `routine` for command `save_routine`: invalid value: integer `256`, expected "
        "u8");
    EXPECT_EQ(ok_value("routines").size(), 3U);
    ok_value("delete_routine", Json{{"id", "7D3E9C1055554ABC8DEF00000000000A"}});
    EXPECT_EQ(ok_value("routines").size(), 2U);
}

// What the import refuses, a save refuses at the point of passing it: the
// 51st routine, or a 101st block. Routines stored beyond a limit before stay
// as they are and can be saved as long as they do not grow.
TEST_F(PlanCommands, SavingKeepsRoutinesWithinWhatARoutineFileHolds) {
    for (std::size_t n = 0; n < 49; ++n) add_routine(nth_routine_id(n).c_str(), "R", 0, {});
    add_routine(nth_routine_id(49).c_str(), "Long", 0, short_blocks(120));
    plant("UPDATE routines SET blocks = 'damaged' WHERE id = '" + nth_routine_id(0) + "'");
    start();
    const auto save = [&](const std::string& id, const plan::Blocks& blocks) {
        return call("save_routine", Json{{"routine", Json{{"id", id},
                                                          {"name", "Long"},
                                                          {"days", 0},
                                                          {"blocks", plan::blocks_json(blocks)}}}});
    };
    const std::string too_many_routines =
        "you can keep at most 50 routines, since a routine file holds no more. Delete some to "
        "make room.";
    const std::string too_many_blocks =
        "a routine can have at most 100 blocks, since a routine file holds no more. Delete some "
        "to make room.";
    struct Case {
        const char* what;
        std::string id;
        std::size_t blocks;
        std::optional<std::string> refused;
    };
    const std::vector<Case> cases{
        {"a 51st routine", nth_routine_id(50), 0, too_many_routines},
        {"a stored routine of 120 blocks, renamed", nth_routine_id(49), 120, std::nullopt},
        {"the same given a 121st block", nth_routine_id(49), 121, too_many_blocks},
        {"the same brought down to 101", nth_routine_id(49), 101, std::nullopt},
        {"a routine given 101 blocks", nth_routine_id(1), 101, too_many_blocks},
        {"a routine given 100 blocks", nth_routine_id(1), 100, std::nullopt},
        {"the damaged routine given 100 blocks", nth_routine_id(0), 100, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto answer = save(c.id, short_blocks(c.blocks));
        EXPECT_EQ(answer->ok, !c.refused) << c.what;
        if (c.refused) {
            EXPECT_EQ(answer->value, *c.refused) << c.what;
        }
    }
    const Json listed = ok_value("routines");
    ASSERT_EQ(listed.size(), 50U);
    std::map<std::string, std::size_t> sizes;
    for (const auto& routine : listed) sizes[routine["id"]] = routine["blocks"].size();
    EXPECT_EQ(sizes[nth_routine_id(49)], 101U);
    EXPECT_EQ(sizes[nth_routine_id(1)], 100U);

    ok_value("delete_routine", Json{{"id", nth_routine_id(2)}});
    EXPECT_TRUE(save(nth_routine_id(50), {})->ok) << "a place was made";
    EXPECT_EQ(save(nth_routine_id(51), {})->value, too_many_routines);
}

TEST_F(PlanCommands, ActivityOfTheLastSevenDaysAcrossAClockChange) {
    TimeZone berlin("Europe/Berlin");
    // 23:30 on 2026-10-25 in Berlin, after the clocks went back, is still
    // that day; 00:30 on the 26th is not.
    for (const auto& [at, code] :
         {std::pair{utc(year{2026} / October / 25, hours{22}, minutes{30}), "timer_started"},
          std::pair{utc(year{2026} / October / 24, hours{22}, minutes{10}), "app_opened"},
          std::pair{utc(year{2026} / October / 25, hours{23}, minutes{30}), "timer_paused"}}) {
        plant("INSERT INTO activity_events (at, code) VALUES (" + std::to_string(ms(at)) + ", '" +
              code + "')");
    }
    plant("INSERT INTO activity_events (at, code, idle_minutes) VALUES (" +
          std::to_string(ms(utc(year{2026} / October / 25, hours{9}))) + ", 'idle_paused', 5)");
    clock.set(base::DateTime{utc(year{2026} / October / 31, hours{12})});
    start();
    const Json events = ok_value("activity_for_day", Json{{"day", "2026-10-25"}});
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[0]["code"], "timer_started") << "newest first";
    EXPECT_EQ(events[1]["idleMinutes"], 5);
    EXPECT_EQ(events[2]["code"], "app_opened");
    EXPECT_EQ(events[2]["idleMinutes"], nullptr);
    EXPECT_EQ(events[2]["atMs"], ms(utc(year{2026} / October / 24, hours{22}, minutes{10})));
    EXPECT_EQ(ok_value("activity_for_day", Json{{"day", "2026-10-26"}}).size(), 1U);
    EXPECT_EQ(error_value("activity_for_day", Json{{"day", "2026-10-24"}}),
              "Activity is kept for the last 7 days only.");
    EXPECT_EQ(error_value("activity_for_day", Json{{"day", "2026-11-01"}}),
              "Activity is kept for the last 7 days only.");
    EXPECT_EQ(error_value("activity_for_day", Json{{"day", "2026-02-30"}}),
              "The day is not a valid date.");
}

// A computer that is not enrolled keeps no diary to show: the member is told
// to enroll rather than shown an empty day, even where events are left over.
// The day rules are judged first.
TEST_F(PlanCommands, ActivityOfAComputerThatIsNotEnrolledAsksForTheEnrollment) {
    clock.set(base::DateTime{utc(year{2026} / December / 18, hours{12})});
    plant("INSERT INTO activity_events (at, code) VALUES (" +
          std::to_string(ms(utc(year{2026} / December / 18, hours{9}))) + ", 'timer_started')");
    plant("DELETE FROM enrollment");
    start();
    EXPECT_EQ(error_value("activity_for_day", Json{{"day", "2026-12-18"}}),
              "Enroll this computer before starting the timer.");
    EXPECT_EQ(error_value("activity_for_day", Json{{"day", "2026-12-02"}}),
              "Activity is kept for the last 7 days only.");
    EXPECT_EQ(error_value("activity_for_day", Json{{"day", "2026-12-18x"}}),
              "The day is not a valid date.");
}

}  // namespace
