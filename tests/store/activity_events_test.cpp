// The activity event log and the record of the last automatic stop.
#include "store/activity_events.h"

#include <gtest/gtest.h>

#include "query_fixture.h"

namespace {

using domain::ActivityCode;
using domain::ActivityEvent;
using domain::AutoStop;
using domain::AutoStopReason;
using store_test::at_ms;
using store_test::kind_of;
using store_test::ok;
using store_test::run;
using store_test::StoreTest;
using support::ms_at;
using support::query_int;
using support::query_text;
using Kind = domain::StoreError::Kind;

class ActivityLog : public StoreTest {
  protected:
    void insert(std::int64_t ms, ActivityCode code, std::optional<std::uint32_t> idle = {}) {
        ASSERT_TRUE(store::insert_activity_event(db_, ActivityEvent{at_ms(ms), code, idle}));
    }
    void plant(const std::string& at, const std::string& code, const std::string& idle) {
        run(db_, "INSERT INTO activity_events (at, code, idle_minutes) VALUES (" + at + ", " +
                     code + ", " + idle + ")");
    }
};

TEST_F(ActivityLog, ListingKeepsStartInEndOutNewestFirst) {
    insert(ms_at(8, 59, 59), ActivityCode::AppOpened);
    insert(ms_at(9, 0), ActivityCode::TimerStarted);
    insert(ms_at(9, 30), ActivityCode::IdlePaused, 12);
    insert(ms_at(10, 0), ActivityCode::TimerPaused);

    auto events = store::list_activity_events(db_, at_ms(ms_at(9, 0)), at_ms(ms_at(10, 0)));
    ASSERT_TRUE(events) << events.error().debug_text();
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[0].at, at_ms(ms_at(9, 30)));
    EXPECT_EQ((*events)[0].code, ActivityCode::IdlePaused);
    EXPECT_EQ((*events)[0].idle_minutes, 12u);
    EXPECT_EQ((*events)[1].at, at_ms(ms_at(9, 0)));
    EXPECT_EQ((*events)[1].code, ActivityCode::TimerStarted);
    EXPECT_FALSE((*events)[1].idle_minutes);
}

TEST_F(ActivityLog, EventsOfTheSameMillisecondComeLatestWrittenFirst) {
    insert(ms_at(9, 0), ActivityCode::Offline);
    insert(ms_at(9, 0), ActivityCode::Online);
    auto events = store::list_activity_events(db_, at_ms(ms_at(0, 0)), at_ms(ms_at(23, 0)));
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[0].code, ActivityCode::Online);
    EXPECT_EQ((*events)[1].code, ActivityCode::Offline);
}

TEST_F(ActivityLog, EveryCodeIsStoredAsItsText) {
    for (int n = 0; n <= static_cast<int>(ActivityCode::Uploaded); ++n) {
        const auto code = static_cast<ActivityCode>(n);
        run(db_, "DELETE FROM activity_events");
        insert(ms_at(9, 0), code);
        EXPECT_EQ(query_text(db_, "SELECT code FROM activity_events"),
                  std::string(domain::activity_code_text(code)));
        auto events = store::list_activity_events(db_, at_ms(ms_at(9, 0)), at_ms(ms_at(9, 1)));
        ASSERT_TRUE(events);
        ASSERT_EQ(events->size(), 1u);
        EXPECT_EQ((*events)[0].code, code);
    }
}

TEST_F(ActivityLog, AMomentIsStoredInWholeMilliseconds) {
    ASSERT_TRUE(store::insert_activity_event(
        db_, ActivityEvent{at_ms(ms_at(9, 0)) + std::chrono::microseconds{750},
                           ActivityCode::Online, std::nullopt}));
    EXPECT_EQ(query_int(db_, "SELECT at FROM activity_events"), ms_at(9, 0));
}

struct BadEvent {
    const char* name;
    const char* at;
    const char* code;
    const char* idle;
    Kind expected;
};

TEST_F(ActivityLog, ARowThatDoesNotDecodeFailsTheWholeListing) {
    const BadEvent cases[] = {
        {"unknown code", "1000", "'coffee_break'", "NULL", Kind::InvalidRow},
        {"code in capitals", "1000", "'TIMER_STARTED'", "NULL", Kind::InvalidRow},
        {"time after 9999", "253402300800000", "'online'", "NULL", Kind::InvalidRow},
        {"negative idle minutes", "1000", "'idle_paused'", "-1", Kind::Database},
        {"idle minutes beyond 32 bits", "1000", "'idle_paused'", "4294967296", Kind::Database},
        {"idle minutes as text", "1000", "'idle_paused'", "'five'", Kind::Database},
        {"code as a blob", "1000", "x'03'", "NULL", Kind::Database},
    };
    for (const auto& c : cases) {
        run(db_, "DELETE FROM activity_events");
        insert(2000, ActivityCode::Online);
        plant(c.at, c.code, c.idle);
        // A window wide enough to meet even the row beyond the year 9999.
        auto events =
            store::list_activity_events(db_, at_ms(0), at_ms(store_test::kAfterLastMs + 1));
        ASSERT_EQ(kind_of(events), c.expected) << c.name;
        if (c.expected == Kind::InvalidRow) {
            EXPECT_EQ(events.error().user_text(), "a saved row is damaged") << c.name;
        }
    }
}

TEST_F(ActivityLog, LatestCodeAmongTheGivenOnes) {
    auto none = store::latest_activity_code(
        db_, {ActivityCode::Online, ActivityCode::Offline, ActivityCode::ServerUnavailable});
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    insert(ms_at(9, 0), ActivityCode::Offline);
    insert(ms_at(9, 5), ActivityCode::Online);
    insert(ms_at(9, 10), ActivityCode::Uploaded);
    auto latest = store::latest_activity_code(
        db_, {ActivityCode::Online, ActivityCode::Offline, ActivityCode::ServerUnavailable});
    EXPECT_EQ(ok(latest), ActivityCode::Online);

    auto sync_view = store::latest_activity_code(
        db_, {ActivityCode::Offline, ActivityCode::ServerUnavailable, ActivityCode::Uploaded});
    EXPECT_EQ(ok(sync_view), ActivityCode::Uploaded);
}

TEST_F(ActivityLog, LatestCodeOfTheSameMillisecondIsTheLaterRow) {
    insert(ms_at(9, 0), ActivityCode::ServerUnavailable);
    insert(ms_at(9, 0), ActivityCode::Offline);
    insert(ms_at(8, 0), ActivityCode::Online);
    auto latest = store::latest_activity_code(
        db_, {ActivityCode::Online, ActivityCode::Offline, ActivityCode::ServerUnavailable});
    EXPECT_EQ(ok(latest), ActivityCode::Offline);
}

TEST_F(ActivityLog, LatestCodeTakesAnyNumberOfCodes) {
    insert(ms_at(9, 0), ActivityCode::Offline);
    insert(ms_at(9, 5), ActivityCode::Online);
    EXPECT_EQ(ok(store::latest_activity_code(db_, {ActivityCode::Offline})), ActivityCode::Offline);
    EXPECT_EQ(ok(store::latest_activity_code(db_, {})), std::nullopt);
}

TEST_F(ActivityLog, DeletingKeepsEventsAtOrAfterTheMoment) {
    insert(ms_at(8, 0), ActivityCode::AppOpened);
    insert(ms_at(9, 0) - 1, ActivityCode::TimerStarted);
    insert(ms_at(9, 0), ActivityCode::TimerPaused);
    insert(ms_at(10, 0), ActivityCode::AppQuit);
    EXPECT_EQ(store::delete_activity_events_before(db_, at_ms(ms_at(9, 0))), 2);
    auto events = store::list_activity_events(db_, at_ms(0), at_ms(ms_at(23, 0)));
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[1].code, ActivityCode::TimerPaused);
}

class AutoStopRecord : public StoreTest {
  protected:
    std::int64_t events() { return query_int(db_, "SELECT COUNT(*) FROM activity_events"); }
    std::int64_t stops() { return query_int(db_, "SELECT COUNT(*) FROM auto_stop"); }
};

TEST_F(AutoStopRecord, WritesTheReasonsEventAndTheRecordTogether) {
    struct Case {
        AutoStop stop;
        ActivityCode code;
        const char* reason;
    };
    const Case cases[] = {
        {{AutoStopReason::Idle, at_ms(ms_at(9, 30)), 10}, ActivityCode::IdlePaused, "idle"},
        {{AutoStopReason::Sleep, at_ms(ms_at(11, 0)), std::nullopt},
         ActivityCode::SleepPaused,
         "sleep"},
        {{AutoStopReason::Closed, at_ms(ms_at(12, 0)), std::nullopt},
         ActivityCode::AppClosedRunning,
         "closed"},
    };
    for (const auto& c : cases) {
        run(db_, "DELETE FROM activity_events");
        ASSERT_TRUE(store::record_auto_stop(db_, c.stop)) << c.reason;

        auto events = store::list_activity_events(db_, at_ms(0), at_ms(ms_at(23, 0)));
        ASSERT_TRUE(events);
        ASSERT_EQ(events->size(), 1u) << c.reason;
        EXPECT_EQ((*events)[0].code, c.code) << c.reason;
        EXPECT_EQ((*events)[0].at, c.stop.at) << c.reason;
        EXPECT_EQ((*events)[0].idle_minutes, c.stop.idle_minutes) << c.reason;

        EXPECT_EQ(query_text(db_, "SELECT reason FROM auto_stop WHERE id = 1"), c.reason);
        auto stored = store::read_auto_stop(db_);
        ASSERT_TRUE(stored);
        ASSERT_TRUE(*stored);
        EXPECT_EQ((*stored)->reason, c.stop.reason);
        EXPECT_EQ((*stored)->at, c.stop.at);
        EXPECT_EQ((*stored)->idle_minutes, c.stop.idle_minutes);
        // The single record is replaced, its idle minutes included.
        EXPECT_EQ(stops(), 1);
    }
}

TEST_F(AutoStopRecord, AFailedRecordLeavesNoEventBehind) {
    ASSERT_TRUE(store::record_auto_stop(db_, {AutoStopReason::Sleep, at_ms(ms_at(8, 0)), {}}));
    run(db_,
        "CREATE TRIGGER refuse_auto_stop BEFORE UPDATE ON auto_stop "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
        "CREATE TRIGGER refuse_new_auto_stop BEFORE INSERT ON auto_stop "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    auto recorded = store::record_auto_stop(db_, {AutoStopReason::Idle, at_ms(ms_at(9, 0)), 5});
    ASSERT_EQ(kind_of(recorded), Kind::Database);
    EXPECT_EQ(events(), 1);
    EXPECT_EQ(query_text(db_, "SELECT reason FROM auto_stop"), "sleep");
    // The transaction is gone, not left open on the connection.
    EXPECT_NE(sqlite3_get_autocommit(db_.handle()), 0);
}

TEST_F(AutoStopRecord, AFailedEventLeavesNoRecordBehind) {
    run(db_,
        "CREATE TRIGGER refuse_event BEFORE INSERT ON activity_events "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    auto recorded = store::record_auto_stop(db_, {AutoStopReason::Sleep, at_ms(ms_at(9, 0)), {}});
    ASSERT_EQ(kind_of(recorded), Kind::Database);
    EXPECT_EQ(stops(), 0);
    EXPECT_EQ(events(), 0);
    EXPECT_NE(sqlite3_get_autocommit(db_.handle()), 0);
}

TEST_F(AutoStopRecord, UpsertAloneWritesNoEvent) {
    ASSERT_TRUE(store::upsert_auto_stop(db_, {AutoStopReason::Closed, at_ms(ms_at(9, 0)), {}}));
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(events(), 0);
}

TEST_F(AutoStopRecord, ClearingRemovesTheRecord) {
    ASSERT_TRUE(store::record_auto_stop(db_, {AutoStopReason::Idle, at_ms(ms_at(9, 0)), 5}));
    ASSERT_TRUE(store::clear_auto_stop(db_));
    auto stored = store::read_auto_stop(db_);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(*stored);
    EXPECT_EQ(events(), 1);
}

TEST_F(AutoStopRecord, DamagedRecordsAreRefused) {
    struct Case {
        const char* name;
        const char* values;
        Kind expected;
    };
    const Case cases[] = {
        {"unknown reason", "'nap', 1000, NULL", Kind::InvalidRow},
        {"reason in capitals", "'IDLE', 1000, NULL", Kind::InvalidRow},
        {"time after 9999", "'idle', 253402300800000, NULL", Kind::InvalidRow},
        {"negative idle minutes", "'idle', 1000, -5", Kind::Database},
    };
    for (const auto& c : cases) {
        run(db_, "DELETE FROM auto_stop");
        run(db_, std::string("INSERT INTO auto_stop (id, reason, at, idle_minutes) VALUES (1, ") +
                     c.values + ")");
        EXPECT_EQ(kind_of(store::read_auto_stop(db_)), c.expected) << c.name;
    }
}

}  // namespace
