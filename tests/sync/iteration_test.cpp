// One iteration of the loop: the outbox clean-up, the bookkeeping of the
// round's answer, the "uploaded" event and the totals step.
#include <gtest/gtest.h>

#include "engine/store_access.h"
#include "store/activity_events.h"
#include "support/store_fixture.h"
#include "sync/loop.h"
#include "sync_fixture.h"

namespace {

using namespace synchro_test;
using namespace std::chrono_literals;
using support::ms_at;
using Kind = synchro::SyncOutcome::Kind;

class IterationTest : public SyncFixture {
  protected:
    synchro::SyncOutcome iterate() {
        return synchro::run_sync_iteration(*db.engine, host, db.clock, sync_lock, memory);
    }
    std::int64_t now_ms() { return base::to_millis(db.clock.now()); }
    void request_totals() {
        host.totals.requested =
            engine::TotalsRange{*base::datetime_from_millis(ms_at(0, 0)),
                                *base::datetime_from_millis(ms_at(0, 0) - 86'400'000)};
    }
    void answer_totals(
        std::string body =
            R"({"week_seconds":3600,"month_seconds":7200,"as_of":"2026-12-18T10:00:00Z"})") {
        server.answer("GET", "/v1/agent/totals", {.status = 200, .body = std::move(body)});
    }
    std::size_t totals_requests() { return server.requests_to("/v1/agent/totals").size(); }

    std::mutex sync_lock;
    synchro::LoopMemory memory;
};

TEST_F(IterationTest, WithoutAClientOnlyTheCleanUpRuns) {
    host.client.reset();
    add_entry(1, ms_at(9, 0), ms_at(9, 30));
    EXPECT_EQ(iterate(), synchro::SyncOutcome::finished());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(host.problems.empty());
    EXPECT_TRUE(host.connection_states.empty());
}

TEST_F(IterationTest, TheCleanUpRemovesOnlyStaleRefusedAndOrphanedScreenshots) {
    host.client.reset();
    const std::int64_t day = 86'400'000;
    add_entry(1, now_ms() - 9 * day, now_ms() - 8 * day, 1, 0);  // rejected, never acknowledged
    add_entry(2, now_ms() - 9 * day, now_ms() - 8 * day, 2,
              1);  // rejected after one acknowledgement
    add_entry(3, now_ms() - 9 * day, now_ms() - 8 * day, 1, 1);
    db.exec("UPDATE time_entries SET rejected_reason = 'other' WHERE id IN ('" + entry_id(1) +
            "', '" + entry_id(2) + "')");
    add_shot(1, 3, now_ms() - 8 * day);
    add_shot(2, 3, now_ms() - 6 * day);
    db.exec("UPDATE screenshot_outbox SET rejected_reason = 'bad'");
    add_shot(3, 1, now_ms() - 8 * day);
    add_shot(4, 2, now_ms() - 8 * day);
    add_shot(5, 3, now_ms() - 8 * day);  // not refused: kept whatever its age
    (void)iterate();
    EXPECT_EQ(db.query_text("SELECT group_concat(substr(id, -1), '') FROM (SELECT id FROM "
                            "screenshot_outbox ORDER BY id)"),
              "245");
}

TEST_F(IterationTest, TheRoundsAnswerBecomesTheProblemTextTheConnectionAndTheOutcome) {
    add_entry(1, ms_at(9, 0), ms_at(9, 30));
    const std::string path = "/v1/agent/time-entries/" + entry_id(1);

    server.answer("PUT", path, {.status = 503});
    EXPECT_EQ(iterate(), synchro::SyncOutcome::failed(engine::Connection::ServerUnavailable));
    EXPECT_EQ(host.problem, "The server had a problem (503). Vostrel Halyx will retry shortly.");
    EXPECT_EQ(host.connection, engine::Connection::ServerUnavailable);

    server.answer("PUT", path, {.drop_connection = true});
    EXPECT_EQ(iterate(), synchro::SyncOutcome::failed(engine::Connection::Offline));
    EXPECT_EQ(
        host.problem,
        "The server could not be reached. Your time and screenshots stay saved on this computer.");

    server.answer("PUT", path, {.status = 401});
    EXPECT_EQ(iterate(), synchro::SyncOutcome::device_revoked());
    EXPECT_EQ(host.revocations, 1);
    EXPECT_EQ(host.problem, std::nullopt);

    server.answer("PUT", path, {.status = 200});
    EXPECT_EQ(iterate(), synchro::SyncOutcome::finished());
    EXPECT_EQ(host.connection, engine::Connection::Online);
    EXPECT_EQ(host.problem, std::nullopt);
}

TEST_F(IterationTest, AStoreFailureOfTheRoundIsItsTextAndStoreFailed) {
    db.exec("ALTER TABLE pending_discards RENAME TO pending_discards_gone");
    EXPECT_EQ(iterate(), synchro::SyncOutcome::store_failed());
    EXPECT_EQ(host.problem, "local database error: no such table: pending_discards");
}

TEST_F(IterationTest, ADamagedRowIsReportedOnceAndDoesNotFailTheLoop) {
    add_entry(1, -62167219200001, ms_at(9, 30));
    add_entry(2, ms_at(10, 0), ms_at(10, 30));
    ok("PUT", "/v1/agent/time-entries/" + entry_id(2));
    EXPECT_EQ(iterate(), synchro::SyncOutcome::finished());
    EXPECT_EQ(host.problem, "a saved row is damaged");
    EXPECT_EQ(host.failures, (std::vector<std::string>{"sync_row_damaged"}));
    EXPECT_EQ(iterate(), synchro::SyncOutcome::finished());
    EXPECT_EQ(host.problem, std::nullopt);
    EXPECT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries WHERE synced_revision = 0"), 1);
}

TEST_F(IterationTest, UploadedIsRecordedOnceAfterAnOfflineStretchWhenNothingWaits) {
    {
        auto guard = engine::store_of(*db.engine).lock();
        ASSERT_TRUE(store::insert_activity_event(
            **guard,
            {*base::datetime_from_millis(now_ms() - 1000), domain::ActivityCode::Offline, {}}));
    }
    add_entry(1, ms_at(9, 0), ms_at(9, 30));
    ok("PUT", "/v1/agent/time-entries/" + entry_id(1));
    (void)iterate();
    (void)iterate();
    EXPECT_EQ(count("SELECT COUNT(*) FROM activity_events WHERE code = 'uploaded'"), 1);
}

TEST_F(IterationTest, ScreenshotsWhoseEntryTheServerLacksStopCountingAsWaitingAndArePruned) {
    {
        auto guard = engine::store_of(*db.engine).lock();
        ASSERT_TRUE(store::insert_activity_event(
            **guard,
            {*base::datetime_from_millis(now_ms() - 1000), domain::ActivityCode::Offline, {}}));
    }
    add_entry(1, ms_at(8, 0), ms_at(9, 0));
    add_entry(2, ms_at(9, 0), ms_at(10, 0));
    for (int n = 1; n <= 21; ++n) add_shot(n, 1, ms_at(8, n));
    add_shot(50, 2, ms_at(9, 10));
    server.answer_prefix("PUT", "/v1/agent/time-entries/", {.status = 200});
    for (int n = 1; n <= 21; ++n) {
        server.answer_once(
            "POST", "/v1/agent/screenshots",
            {.status = 409, .body = R"({"error":{"code":"time_entry_missing","message":"?"}})"});
    }
    ok("POST", "/v1/agent/screenshots");

    EXPECT_EQ(iterate(), synchro::SyncOutcome::finished());
    EXPECT_EQ(host.problem, std::nullopt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sent_screenshots"), 1);
    EXPECT_EQ(host.failures, std::vector<std::string>(21, "screenshot_entry_missing"));
    // Nothing waits any more, so the offline stretch ends with "uploaded".
    EXPECT_EQ(count("SELECT COUNT(*) FROM activity_events WHERE code = 'uploaded'"), 1);

    (void)iterate();
    EXPECT_EQ(server.requests_to("/v1/agent/screenshots").size(), 22u);
    EXPECT_EQ(host.failures.size(), 21u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM screenshot_outbox"), 21);
    // A week after their capture the clean-up deletes them.
    db.clock.set(*base::datetime_from_millis(ms_at(8, 13) + 7 * 86'400'000));
    (void)iterate();
    EXPECT_EQ(count("SELECT COUNT(*) FROM screenshot_outbox"), 9);
    db.clock.set(*base::datetime_from_millis(ms_at(9, 0) + 7 * 86'400'000));
    (void)iterate();
    EXPECT_EQ(count("SELECT COUNT(*) FROM screenshot_outbox"), 0);
}

TEST_F(IterationTest, TotalsAreFetchedOnlyWhenAskedForAndDue) {
    answer_totals();
    (void)iterate();
    EXPECT_EQ(totals_requests(), 0u);  // never asked for

    request_totals();
    (void)iterate();
    ASSERT_EQ(totals_requests(), 1u);
    EXPECT_EQ(server.requests_to("/v1/agent/totals")[0].target,
              "/v1/agent/totals?week_start=2026-12-18T00:00:00Z&month_start=2026-12-17T00:00:00Z");
    EXPECT_EQ(count("SELECT week_seconds FROM server_totals"), 3600);
    EXPECT_EQ(count("SELECT day_seconds IS NULL FROM server_totals"), 1);
    ASSERT_TRUE(host.totals.last);
    EXPECT_TRUE(host.totals.last->ok);

    db.clock.advance(299s);
    (void)iterate();
    EXPECT_EQ(totals_requests(), 1u);
    db.clock.advance(1s);
    (void)iterate();
    EXPECT_EQ(totals_requests(), 2u);

    host.request_totals_refresh();
    db.clock.advance(30s);
    (void)iterate();
    EXPECT_EQ(totals_requests(), 3u);

    // Another month start asked for: at once, whatever the age.
    host.totals.requested->month_start -= std::chrono::hours(24);
    (void)iterate();
    EXPECT_EQ(totals_requests(), 4u);
}

TEST_F(IterationTest, EntriesWaitingBeforeTheRoundFetchTotalsRightAfterIt) {
    request_totals();
    answer_totals();
    (void)iterate();
    add_entry(1, ms_at(9, 0), ms_at(9, 30));
    ok("PUT", "/v1/agent/time-entries/" + entry_id(1));
    db.clock.advance(1s);
    (void)iterate();
    EXPECT_EQ(totals_requests(), 2u);
}

TEST_F(IterationTest, EntriesStillWaitingAfterTheRoundPutTheTotalsOff) {
    request_totals();
    answer_totals();
    // The entry is held back by a pending discard (a damaged one, which the
    // round passes over), so it still waits when the round has completed.
    add_entry(1, ms_at(10, 0), ms_at(10, 30));
    db.exec("INSERT INTO pending_discards VALUES ('d', 's', '" + entry_id(1) +
            "', NULL, 'x', 'x')");
    EXPECT_EQ(iterate(), synchro::SyncOutcome::finished());
    EXPECT_EQ(totals_requests(), 0u);
    EXPECT_TRUE(host.totals.refresh_requested);
}

TEST_F(IterationTest, AFailedTotalsRequestIsLoggedOrRevokesButKeepsTheOutcome) {
    request_totals();
    struct Case {
        support::ScriptedAnswer answer;
        int revocations;
        std::vector<std::string> failures;
        std::optional<engine::Connection> connection;
    };
    const std::vector<Case> cases = {
        {{.status = 401}, 1, {}, std::nullopt},
        {{.status = 200, .body = R"({"month_seconds":1,"as_of":"2026-12-18T10:00:00Z"})"},
         0,
         {"totals_unavailable"},
         std::nullopt},
        {{.status = 200, .body = R"({"week_seconds":1,"month_seconds":1,"as_of":"noon"})"},
         0,
         {"totals_unavailable"},
         std::nullopt},
        {{.status = 503}, 0, {"totals_unavailable"}, engine::Connection::ServerUnavailable},
    };
    for (const Case& c : cases) {
        host.totals.last.reset();
        host.revocations = 0;
        host.failures.clear();
        host.connection_states.clear();
        server.answer("GET", "/v1/agent/totals", c.answer);
        EXPECT_EQ(iterate(), synchro::SyncOutcome::finished()) << c.answer.status;
        EXPECT_EQ(host.revocations, c.revocations);
        EXPECT_EQ(host.failures, c.failures);
        ASSERT_GE(host.connection_states.size(), 1u);
        if (c.connection) {
            EXPECT_EQ(host.connection_states.back(), *c.connection);
        } else {
            EXPECT_EQ(host.connection_states.size(), 1u);  // only the round's online
        }
        if (c.revocations == 0) {
            ASSERT_TRUE(host.totals.last);
            EXPECT_FALSE(host.totals.last->ok);
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM server_totals"), 0);
    }
}

}  // namespace
