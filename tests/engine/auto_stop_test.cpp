// Automatic stops after idleness and sleep on a real store: what the entry,
// the activity log and the auto-stop record look like afterwards.
#include "engine/auto_stop.h"

#include <gtest/gtest.h>

#include "engine/store_access.h"
#include "engine/timer.h"
#include "store/activity_events.h"
#include "store/time_entries.h"
#include "support/engine_fixture.h"

namespace {

using namespace std::chrono_literals;
using domain::AutoStopReason;

base::DateTime at_ms(std::int64_t ms) { return base::DateTime{std::chrono::milliseconds{ms}}; }

class AutoStop : public ::testing::Test, public support::EngineFixture {
  protected:
    // An entry running since 10:00 on the fixture's day.
    domain::TimeEntry start_entry() {
        enroll();
        EXPECT_TRUE(engine::start_or_resume(*engine, at_ms(support::ms_at(10, 0)), random));
        auto db = engine::store_of(*engine).lock();
        auto running = store::running_entry(**db);
        EXPECT_TRUE(running && *running);
        return running.value().value();
    }
    std::optional<domain::AutoStop> auto_stop_row() {
        auto db = engine::store_of(*engine).lock();
        return store::read_auto_stop(**db).value();
    }
    std::vector<domain::ActivityEvent> events() {
        auto db = engine::store_of(*engine).lock();
        return store::list_activity_events(**db, base::DateTime{}, base::DateTime::max()).value();
    }
};

// Each case: which stop, the moment given, and where the entry must end.
TEST_F(AutoStop, TheEntryEndsAtTheMomentOrAtItsStartAndTheRecordSaysWhy) {
    const struct Case {
        const char* what;
        bool idle;
        base::DateTime moment;
        std::int64_t expected_end;
    } cases[] = {
        {"idle stop at the last input", true, at_ms(support::ms_at(10, 25)),
         support::ms_at(10, 25)},
        {"idle moment before the start", true, at_ms(support::ms_at(9, 50)), support::ms_at(10, 0)},
        {"sleep stop at the last tick", false, at_ms(support::ms_at(10, 40)),
         support::ms_at(10, 40)},
        {"sub-millisecond part dropped", false, at_ms(support::ms_at(10, 40)) + 999us,
         support::ms_at(10, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM time_entries; DELETE FROM activity_events; DELETE FROM auto_stop;");
        const domain::TimeEntry running = start_entry();

        auto stopped = c.idle ? engine::auto_stop_for_idle(*engine, running, c.moment, 5)
                              : engine::auto_stop_for_sleep(*engine, running, c.moment);
        ASSERT_TRUE(stopped) << stopped.error().debug_text();
        EXPECT_TRUE(*stopped);

        EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0);
        EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), c.expected_end);
        const auto record = auto_stop_row();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->reason, c.idle ? AutoStopReason::Idle : AutoStopReason::Sleep);
        EXPECT_EQ(base::to_millis(record->at), c.expected_end);
        EXPECT_EQ(record->idle_minutes, c.idle ? std::optional<std::uint32_t>(5) : std::nullopt);

        const auto logged = events();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].code,
                  c.idle ? domain::ActivityCode::IdlePaused : domain::ActivityCode::SleepPaused);
        EXPECT_EQ(base::to_millis(logged[0].at), c.expected_end);
        EXPECT_EQ(logged[0].idle_minutes, record->idle_minutes);
        EXPECT_FALSE(engine->activity_unsaved.load());
    }
}

TEST_F(AutoStop, AnEntryPausedOrReplacedSinceTheTickStopsNothingAndRecordsNothing) {
    const domain::TimeEntry seen = start_entry();

    // Paused by the member in the meantime.
    ASSERT_TRUE(engine::stop_timer_at(*engine, at_ms(support::ms_at(10, 5))));
    auto stopped = engine::auto_stop_for_idle(*engine, seen, at_ms(support::ms_at(10, 20)), 5);
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(*stopped);
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), support::ms_at(10, 5));

    // Started again: another entry runs now, and it keeps running.
    ASSERT_TRUE(engine::start_or_resume(*engine, at_ms(support::ms_at(10, 30)), random));
    stopped = engine::auto_stop_for_sleep(*engine, seen, at_ms(support::ms_at(10, 45)));
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(*stopped);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries WHERE is_running = 1"), 1);

    EXPECT_FALSE(auto_stop_row());
    EXPECT_TRUE(events().empty());
}

TEST_F(AutoStop, WhenTheRecordCannotBeWrittenTheStopStandsAndTheLossIsFlagged) {
    const domain::TimeEntry running = start_entry();
    exec(
        "CREATE TRIGGER refuse_events BEFORE INSERT ON activity_events "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    auto stopped = engine::auto_stop_for_idle(*engine, running, at_ms(support::ms_at(10, 20)), 5);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(*stopped);
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries"), 0);
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), support::ms_at(10, 20));
    // The event and the auto-stop row share a transaction: neither is left.
    EXPECT_FALSE(auto_stop_row());
    EXPECT_TRUE(engine->activity_unsaved.load());
}

}  // namespace
