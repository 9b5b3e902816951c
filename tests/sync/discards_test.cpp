// Pending discards: posted in the order they were made, settled by the
// server's answer, and a damaged row passed over without losing it.
#include "sync/discards.h"

#include <gtest/gtest.h>

#include "engine/store_access.h"
#include "support/store_fixture.h"
#include "sync/round.h"
#include "sync_fixture.h"

namespace {

using namespace synchro_test;
using support::ms_at;

class DiscardsTest : public SyncFixture {
  protected:
    // The entry 1 from 9:00, cut at 9:10 by a screenshot taken at 9:15; with a
    // continuation (entry 2) from 9:15 to 9:40 when `split`.
    synchro::PendingDiscard plant(int n, std::int64_t started = ms_at(9, 0), bool split = true) {
        add_entry(1, started, ms_at(9, 10), 3, 2);
        if (split) add_entry(2, ms_at(9, 15), ms_at(9, 40), 1, 0, std::nullopt, true);
        synchro::PendingDiscard discard;
        discard.screenshot_id = shot_id(n);
        discard.original = {ms_at(9, 30), true, 2};
        discard.body.id = discard_id(n);
        discard.body.entry = {entry_id(1), *base::datetime_from_millis(started), "n", 3};
        discard.body.interval_start = *base::datetime_from_millis(ms_at(9, 10));
        discard.body.captured_at = *base::datetime_from_millis(ms_at(9, 15));
        if (split) {
            synchro::Continuation continuation;
            continuation.id = entry_id(2);
            continuation.ended_at = *base::datetime_from_millis(ms_at(9, 40));
            continuation.is_running = true;
            discard.body.continuation = continuation;
        }
        insert(discard);
        db.exec(
            "INSERT INTO sent_screenshots (id, time_entry_id, captured_at, interval_start) VALUES "
            "('" +
            shot_id(n) + "', '" + entry_id(1) + "', 0, 0)");
        return discard;
    }
    void insert(const synchro::PendingDiscard& discard) {
        auto guard = engine::store_of(*db.engine).lock();
        auto done = (**guard).execute(
            "INSERT INTO pending_discards (id, screenshot_id, entry_id, continuation_id, original, "
            "body) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            discard.body.id, discard.screenshot_id, discard.body.entry.id,
            discard.body.continuation ? std::optional<std::string>(discard.body.continuation->id)
                                      : std::nullopt,
            synchro::write_original_entry(discard.original),
            *synchro::write_discard_body(discard.body));
        ASSERT_TRUE(done) << done.error().debug_text();
    }
    synchro::StepEnd step() { return synchro::upload_discards(*db.engine, client, damaged); }
    std::vector<synchro::DamagedRow> damaged;
    static constexpr const char* kPath = "/v1/agent/screenshot-discards";
};

TEST_F(DiscardsTest, AnAcceptedDiscardConfirmsTheCutAndRecordsTheSecondsRemoved) {
    const auto discard = plant(1);
    ok("POST", kPath, R"({"seconds_removed":300})");
    auto end = step();
    EXPECT_FALSE(end.end);
    EXPECT_FALSE(end.kept);
    const auto requests = server.requests_to(kPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(requests[0].body),
              nlohmann::json::parse(*synchro::write_discard_body(discard.body)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_discards"), 0);
    EXPECT_EQ(count("SELECT synced_revision FROM time_entries WHERE id = '" + entry_id(1) + "'"),
              3);
    EXPECT_EQ(count("SELECT synced_revision FROM time_entries WHERE id = '" + entry_id(2) + "'"),
              1);
    EXPECT_EQ(count("SELECT seconds_removed FROM sent_screenshots"), 300);
}

TEST_F(DiscardsTest, AnEntryWhollyInsideTheRemovedIntervalIsDeletedOnAcceptance) {
    plant(1, ms_at(9, 10), false);
    add_shot(7, 1, ms_at(9, 12));
    ok("POST", kPath, "[0]");
    EXPECT_FALSE(step().end);
    EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM screenshot_outbox"), 0);
}

TEST_F(DiscardsTest, ARefusedOrUnreadableAnswerUndoesTheDiscardAndIsKeptForTheRound) {
    struct Case {
        support::ScriptedAnswer answer;
        api::ApiError kept;
    };
    const std::vector<Case> cases = {
        {{.status = 409, .body = R"({"error":{"code":"too_late","message":"Too late"}})"},
         api::ApiError::refused({"too_late", "Too late"})},
        {{.status = 200, .body = "{}"}, api::ApiError::unexpected_response()},
    };
    for (const Case& c : cases) {
        db.exec(
            "DELETE FROM screenshot_outbox; DELETE FROM sent_screenshots; DELETE FROM "
            "time_entries");
        plant(1);
        add_shot(8, 2, ms_at(9, 20));
        server.answer("POST", kPath, c.answer);
        auto end = step();
        EXPECT_FALSE(end.end);
        ASSERT_TRUE(end.kept);
        EXPECT_EQ(end.kept->error, c.kept);
        // The entry takes back the continuation's later end and runs again,
        // one revision up so that it is uploaded; its screenshots return.
        EXPECT_EQ(count("SELECT ended_at FROM time_entries WHERE id = '" + entry_id(1) + "'"),
                  ms_at(9, 40));
        EXPECT_EQ(count("SELECT is_running FROM time_entries WHERE id = '" + entry_id(1) + "'"), 1);
        EXPECT_EQ(count("SELECT revision FROM time_entries WHERE id = '" + entry_id(1) + "'"), 4);
        EXPECT_EQ(
            count("SELECT synced_revision FROM time_entries WHERE id = '" + entry_id(1) + "'"), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries"), 1);
        EXPECT_EQ(db.query_text("SELECT time_entry_id FROM screenshot_outbox"), entry_id(1));
        EXPECT_EQ(count("SELECT COUNT(*) FROM sent_screenshots"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM pending_discards"), 0);
    }
}

// An accepting answer that breaks off is a connection failure too: the
// server took the discard, and taking its lost answer for a refusal would
// give the member's discarded time back to the entry.
TEST_F(DiscardsTest, AConnectionFailureLeavesTheDiscardForALaterRound) {
    struct Case {
        const char* what;
        support::ScriptedAnswer answer;
        api::ApiError error;
    };
    const std::string accepted = R"({"seconds_removed":300})";
    const Case cases[] = {
        {"a server failure", {.status = 503}, api::ApiError::server_problem(503)},
        {"an accepting answer cut short",
         {.status = 200, .body = accepted, .cut_body = true},
         api::ApiError::unreachable()},
        {"an accepting answer that never ends",
         {.status = 200, .body = accepted, .stall_body = true},
         api::ApiError::unreachable()},
    };
    client = make_client(support::kDeviceId, std::chrono::milliseconds(500));
    plant(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.answer("POST", kPath, c.answer);
        auto end = step();
        ASSERT_TRUE(end.end);
        EXPECT_EQ(*end.end, synchro::RoundAnswer(synchro::RoundResult::failure(c.error)));
        EXPECT_EQ(count("SELECT COUNT(*) FROM pending_discards"), 1);
        EXPECT_EQ(count("SELECT ended_at FROM time_entries WHERE id = '" + entry_id(1) + "'"),
                  ms_at(9, 10));
        EXPECT_EQ(count("SELECT revision FROM time_entries WHERE id = '" + entry_id(1) + "'"), 3);
        EXPECT_EQ(count("SELECT COUNT(*) FROM sent_screenshots"), 1);
    }
}

TEST_F(DiscardsTest, ADamagedRowStaysAndTheDiscardsAfterItAreStillPosted) {
    db.exec(
        "INSERT INTO pending_discards VALUES ('x', 's', 'e', NULL, '{\"ended_at\":1}', 'not "
        "json')");
    plant(1);
    ok("POST", kPath, R"({"seconds_removed":1})");
    auto end = step();
    EXPECT_FALSE(end.end);
    EXPECT_EQ(damaged, (std::vector<synchro::DamagedRow>{{"pending_discards", 1}}));
    EXPECT_EQ(server.requests_to(kPath).size(), 1u);
    EXPECT_EQ(db.query_text("SELECT id FROM pending_discards"), "x");
}

TEST_F(DiscardsTest, ARefusedDiscardMakesTheWholeRoundAFailureAfterEveryStepRan) {
    plant(1);
    add_entry(3, ms_at(11, 0), ms_at(11, 30));
    server.answer("POST", kPath,
                  {.status = 409, .body = R"({"error":{"code":"no","message":"Refused"}})"});
    ok("PUT", "/v1/agent/time-entries/" + entry_id(1));
    ok("PUT", "/v1/agent/time-entries/" + entry_id(3));
    auto report = round();
    EXPECT_EQ(report.answer, synchro::RoundAnswer(synchro::RoundResult::failure(
                                 api::ApiError::refused({"no", "Refused"}))));
    // The restored entry went up in the same round.
    EXPECT_EQ(server.requests_to("/v1/agent/time-entries/" + entry_id(1)).size(), 1u);
    EXPECT_EQ(server.requests_to("/v1/agent/time-entries/" + entry_id(3)).size(), 1u);
}

}  // namespace
