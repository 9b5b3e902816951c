// The round's time-entry and rejected-entry steps against the fake server,
// and how the round ends.
#include "sync/round.h"

#include <gtest/gtest.h>

#include <set>

#include "support/store_fixture.h"
#include "sync/wire.h"
#include "sync_fixture.h"

namespace {

using namespace synchro_test;
using support::ms_at;
using Kind = synchro::RoundResult::Kind;

class RoundTest : public SyncFixture {
  protected:
    std::string entry_path(int n) { return "/v1/agent/time-entries/" + entry_id(n); }
};

// Compares a recorded body with the expected text byte for byte: the key
// order is part of the server's contract.
void expect_body(const support::RecordedRequest& request, const std::string& expected) {
    EXPECT_EQ(request.body, expected);
}

TEST_F(RoundTest, AnEmptyStoreCompletesWithoutARequest) {
    EXPECT_EQ(round().answer, synchro::RoundAnswer(synchro::RoundResult::completed()));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RoundTest, ChangedEntriesGoUpEarliestFirstWithTheExactRequestAndAreAcknowledged) {
    add_entry(2, ms_at(10, 0), ms_at(11, 0, 0) + 250, 3, 1, "Review");
    add_entry(1, ms_at(9, 0), ms_at(9, 30), 1, 0);
    add_entry(3, ms_at(12, 0), ms_at(13, 0), 2, 2);  // already acknowledged
    ok("PUT", entry_path(1));
    ok("PUT", entry_path(2));

    auto report = round();
    EXPECT_EQ(report.answer, synchro::RoundAnswer(synchro::RoundResult::completed()));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].target, entry_path(1));
    EXPECT_EQ(requests[1].target, entry_path(2));
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("Authorization"), "Bearer " + std::string(kToken));
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    }
    expect_body(
        requests[1],
        R"({"revision":3,"started_at":"2026-12-18T10:00:00Z","ended_at":"2026-12-18T11:00:00.25Z",)"
        R"("is_running":false,"note":"Review"})");
    EXPECT_EQ(count("SELECT synced_revision FROM time_entries WHERE id = '" + entry_id(1) + "'"),
              1);
    EXPECT_EQ(count("SELECT synced_revision FROM time_entries WHERE id = '" + entry_id(2) + "'"),
              3);
    EXPECT_EQ(host.status_changes, 2);
    EXPECT_EQ(host.connection_states, (std::vector<engine::Connection>{
                                          engine::Connection::Online, engine::Connection::Online}));
}

TEST_F(RoundTest, EveryRequestOfARoundTravelsOnOneConnection) {
    for (int n = 1; n <= 5; ++n) {
        add_entry(n, ms_at(8 + n, 0), ms_at(8 + n, 30));
        ok("PUT", entry_path(n));
    }
    ASSERT_EQ(round().answer, synchro::RoundAnswer(synchro::RoundResult::completed()));
    std::set<int> ports;
    for (const auto& request : server.requests()) ports.insert(request.remote_port);
    EXPECT_EQ(ports.size(), 1u);
}

TEST_F(RoundTest, TheAcknowledgementNeverMovesBackAndKeepsTheSummaryOfAnEntryThatChangedOrRuns) {
    add_entry(1, ms_at(9, 0), ms_at(9, 30), 2, 5);  // synced ahead: a later upload
    add_entry(2, ms_at(10, 0), ms_at(10, 30), 4, 0, std::nullopt, true);
    add_entry(3, ms_at(11, 0), ms_at(11, 30), 1, 0);
    db.exec("UPDATE time_entries SET app_usage = x'0102'");
    db.exec("UPDATE time_entries SET revision = 6 WHERE id = '" + entry_id(1) + "'");
    for (int n = 1; n <= 3; ++n) ok("PUT", entry_path(n));
    ASSERT_EQ(round().answer, synchro::RoundAnswer(synchro::RoundResult::completed()));
    EXPECT_EQ(count("SELECT synced_revision FROM time_entries WHERE id = '" + entry_id(1) + "'"),
              6);
    // Running: the summary stays; stopped at the revision sent: it goes.
    EXPECT_EQ(
        count("SELECT app_usage IS NOT NULL FROM time_entries WHERE id = '" + entry_id(2) + "'"),
        1);
    EXPECT_EQ(count("SELECT app_usage IS NULL FROM time_entries WHERE id = '" + entry_id(3) + "'"),
              1);
    const auto running = server.requests_to(entry_path(2));
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(running[0].body)["is_running"], true);
    EXPECT_EQ(nlohmann::json::parse(running[0].body)["app_usage"], "AQI=");
}

TEST_F(RoundTest, ARefusedEntryIsRejectedWithItsReasonAndReportedInTheSameRound) {
    add_entry(1, ms_at(9, 0), ms_at(9, 30), 2, 0, "x", true);
    add_entry(2, ms_at(10, 0), ms_at(10, 30));
    refuse("PUT", entry_path(1), 409, "time_entry_overlap");
    refuse("PUT", entry_path(2), 422, "something_new");
    ok("POST", "/v1/agent/rejected-entries");

    ASSERT_EQ(round().answer, synchro::RoundAnswer(synchro::RoundResult::completed()));
    EXPECT_EQ(
        db.query_text("SELECT rejected_reason FROM time_entries WHERE id = '" + entry_id(1) + "'"),
        "time_entry_overlap");
    EXPECT_EQ(
        db.query_text("SELECT rejected_reason FROM time_entries WHERE id = '" + entry_id(2) + "'"),
        "other");
    EXPECT_EQ(count("SELECT is_running FROM time_entries WHERE id = '" + entry_id(1) + "'"), 0);
    const auto reports = server.requests_to("/v1/agent/rejected-entries");
    ASSERT_EQ(reports.size(), 2u);
    expect_body(
        reports[0],
        R"({"entry_id":")" + entry_id(1) +
            R"(","revision":2,"started_at":"2026-12-18T09:00:00Z","ended_at":"2026-12-18T09:30:00Z",)"
            R"("note":"x","reason":"time_entry_overlap"})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries WHERE rejection_reported = 1"), 2);

    // Reported once: a refused report is not sent again either.
    server.clear_requests();
    ASSERT_EQ(round().answer, synchro::RoundAnswer(synchro::RoundResult::completed()));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RoundTest, ARefusedReportIsMarkedReportedAndAFailingOneWaits) {
    add_entry(1, ms_at(9, 0), ms_at(9, 30));
    add_entry(2, ms_at(10, 0), ms_at(10, 30));
    db.exec("UPDATE time_entries SET rejected_reason = 'time_entry_frozen', synced_revision = 1");
    server.answer_once("POST", "/v1/agent/rejected-entries",
                       {.status = 400, .body = R"({"error":{"code":"bad","message":"Bad"}})"});
    server.answer("POST", "/v1/agent/rejected-entries", {.status = 503});
    auto report = round();
    ASSERT_TRUE(report.answer);
    EXPECT_EQ(report.answer->kind, Kind::ApiFailure);
    EXPECT_EQ(report.answer->error, api::ApiError::server_problem(503));
    EXPECT_EQ(count("SELECT rejection_reported FROM time_entries WHERE id = '" + entry_id(1) + "'"),
              1);
    EXPECT_EQ(count("SELECT rejection_reported FROM time_entries WHERE id = '" + entry_id(2) + "'"),
              0);
}

TEST_F(RoundTest, EndingAnswersStopTheRoundAndLeaveTheRowWaiting) {
    struct Case {
        support::ScriptedAnswer answer;
        synchro::RoundResult expected;
    };
    const std::vector<Case> cases = {
        {{.status = 401}, synchro::RoundResult::revoked()},
        {{.status = 429}, synchro::RoundResult::failure(api::ApiError::busy())},
        {{.status = 502, .body = "<html>bad gateway</html>"},
         synchro::RoundResult::failure(api::ApiError::server_problem(502))},
        {{.status = 404, .body = "not json"},
         synchro::RoundResult::failure(api::ApiError::server_problem(404))},
        // The server did not get the request whole: no refusal of the entry.
        {{.status = 408, .body = R"({"error":{"code":"request_timeout","message":"Slow"}})"},
         synchro::RoundResult::failure(api::ApiError::server_problem(408))},
        {{.drop_connection = true}, synchro::RoundResult::failure(api::ApiError::unreachable())},
    };
    add_entry(1, ms_at(9, 0), ms_at(9, 30));
    add_entry(2, ms_at(10, 0), ms_at(10, 30));
    ok("PUT", entry_path(2));
    for (const Case& c : cases) {
        server.clear_requests();
        server.answer("PUT", entry_path(1), c.answer);
        auto report = round();
        EXPECT_EQ(report.answer, synchro::RoundAnswer(c.expected)) << c.answer.status;
        // Nothing after the failing row is sent.
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.target, entry_path(1)) << c.answer.status;
        }
        EXPECT_EQ(
            count("SELECT synced_revision FROM time_entries WHERE id = '" + entry_id(1) + "'"), 0);
    }
}

// The server stores the second entry and closes the kept-alive connection
// without answering: the entry goes again whole on a new connection and is
// acknowledged. Sent again without its body, the server's 400 would have
// rejected it and reported it as refused.
TEST_F(RoundTest, AnEntryWhoseAnswerIsLostIsAcknowledgedNotRejected) {
    add_entry(1, ms_at(9, 0), ms_at(9, 30));
    add_entry(2, ms_at(10, 0), ms_at(10, 30), 2, 1, "Field visit");
    server.answer_prefix("PUT", "/v1/agent/time-entries/",
                         {.body = "{}", .lost_on_reused_connection = true, .body_required = true});

    EXPECT_EQ(round().answer, synchro::RoundAnswer(synchro::RoundResult::completed()));
    const auto attempts = server.requests_to(entry_path(2));
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[1].body, attempts[0].body);
    EXPECT_EQ(attempts[1].header("Content-Length"), attempts[0].header("Content-Length"));
    EXPECT_EQ(count("SELECT synced_revision FROM time_entries WHERE id = '" + entry_id(2) + "'"),
              2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries WHERE rejected_reason IS NOT NULL"), 0);
    EXPECT_TRUE(server.requests_to("/v1/agent/rejected-entries").empty());
}

TEST_F(RoundTest, AClientOfAnotherDeviceOrNoEnrollmentSkipsTheRound) {
    add_entry(1, ms_at(9, 0), ms_at(9, 30));
    client = make_client("2a2a2a2a-0000-4000-8000-000000000000");
    EXPECT_EQ(round().answer, synchro::RoundAnswer(synchro::RoundResult::skipped()));
    client = make_client();
    db.exec("DELETE FROM enrollment");
    EXPECT_EQ(round().answer, synchro::RoundAnswer(synchro::RoundResult::skipped()));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RoundTest, EntriesHeldByAPendingDiscardWait) {
    add_entry(1, ms_at(9, 0), ms_at(9, 30));
    add_entry(2, ms_at(9, 40), ms_at(10, 0));
    add_entry(3, ms_at(11, 0), ms_at(11, 30));
    // A damaged discard still holds its two entries back.
    db.exec("INSERT INTO pending_discards VALUES ('d1', 's1', '" + entry_id(1) + "', '" +
            entry_id(2) + "', 'not json', 'not json')");
    ok("PUT", entry_path(3));
    auto report = round();
    EXPECT_EQ(report.answer, synchro::RoundAnswer(synchro::RoundResult::completed()));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, entry_path(3));
    EXPECT_EQ(report.damaged, (std::vector<synchro::DamagedRow>{{"pending_discards", 1}}));
}

TEST_F(RoundTest, ARowThatCannotBeReadOrWrittenIsPassedOverAndTheOthersStillGoUp) {
    add_entry(1, ms_at(8, 0), ms_at(8, 30));
    add_entry(2, ms_at(9, 0), ms_at(9, 30));
    add_entry(3, ms_at(10, 0), ms_at(10, 30));
    // 1: an id that is no UUID; 2: a start in the year -1, which a stored
    // time may name but RFC 3339 cannot.
    db.exec("UPDATE time_entries SET id = 'not-a-uuid' WHERE id = '" + entry_id(1) + "'");
    db.exec("UPDATE time_entries SET started_at = -62167219200001 WHERE id = '" + entry_id(2) +
            "'");
    ok("PUT", entry_path(3));
    auto report = round();
    EXPECT_EQ(report.answer, synchro::RoundAnswer(synchro::RoundResult::completed()));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, entry_path(3));
    EXPECT_EQ(report.damaged.size(), 2u);
    // Left as they were.
    EXPECT_EQ(count("SELECT COUNT(*) FROM time_entries WHERE synced_revision = 0"), 2);
}

}  // namespace
