// The day-plan and break step: the privacy-notice gate, the requests, the
// acknowledgements and how each answer steers the step.
#include <gtest/gtest.h>

#include "plan/blocks.h"
#include "store/breaks.h"
#include "store/day_plans.h"
#include "support/store_fixture.h"
#include "sync/round.h"
#include "sync_fixture.h"

namespace {

using namespace synchro_test;
using namespace std::chrono;
using support::ms_at;

class PlansTest : public SyncFixture {
  protected:
    void accept(const std::string& version = "2026-12-14") {
        db.exec("INSERT OR REPLACE INTO notices (name, state) VALUES ('privacy_notice', '" +
                version + "')");
    }
    void add_plan(unsigned day, std::int64_t revision = 1) {
        plan::Blocks blocks = {plan::Block{"a0000000-0000-4000-8000-000000000001", "Focus",
                                           plan::BlockKind::Work, 540, 600}};
        db.exec(
            "INSERT INTO day_plans (day, offset_minutes, blocks, revision, synced_revision) VALUES "
            "('2026-12-" +
            std::to_string(day) + "', 60, '" + plan::blocks_to_json(blocks) + "', " +
            std::to_string(revision) + ", 0)");
    }
    void add_break(int n, std::int64_t start, std::optional<std::int64_t> end,
                   std::int64_t revision = 1) {
        db.exec(
            "INSERT INTO breaks (id, kind, started_at, ends_at, ended_at, revision, "
            "synced_revision) VALUES ('" +
            break_id(n) + "', 'meal', " + std::to_string(start) + ", " +
            std::to_string(start + 1'800'000) + ", " + (end ? std::to_string(*end) : "NULL") +
            ", " + std::to_string(revision) + ", 0)");
    }
    synchro::StepEnd step() {
        return synchro::upload_plans_and_breaks(*db.engine, client, damaged);
    }
    std::string plan_day_synced(unsigned day) {
        return std::to_string(count("SELECT synced_revision FROM day_plans WHERE day = '2026-12-" +
                                    std::to_string(day) + "'"));
    }
    std::vector<synchro::DamagedRow> damaged;
};

TEST_F(PlansTest, NothingGoesUpUntilThisBuildsNoticeIsAccepted) {
    add_plan(14);
    add_break(1, ms_at(12, 0), std::nullopt);
    for (const char* state : {"", "2026-11-30", "2026-12-1"}) {
        if (*state != '\0') accept(state);
        auto end = step();
        EXPECT_FALSE(end.end) << state;
        EXPECT_FALSE(end.kept) << state;
    }
    EXPECT_TRUE(server.requests().empty());
    for (const char* state : {"2026-12-14", "2027-01-05"}) {
        accept(state);
        db.exec("UPDATE day_plans SET synced_revision = 0; UPDATE breaks SET synced_revision = 0");
        server.clear_requests();
        ok("PUT", "/v1/agent/day-plan");
        ok("PUT", "/v1/agent/breaks/" + break_id(1));
        EXPECT_FALSE(step().end);
        EXPECT_EQ(server.requests().size(), 2u) << state;
    }
}

TEST_F(PlansTest, PlansAndBreaksAreSentAndAcknowledgedAtTheRevisionSent) {
    accept();
    add_plan(15, 3);
    add_plan(14, 2);
    add_break(1, ms_at(12, 0), std::nullopt, 1);
    add_break(2, ms_at(10, 0), ms_at(10, 30) + 100, 4);
    ok("PUT", "/v1/agent/day-plan");
    ok("PUT", "/v1/agent/breaks/" + break_id(1));
    ok("PUT", "/v1/agent/breaks/" + break_id(2));
    auto end = step();
    EXPECT_FALSE(end.end);
    EXPECT_FALSE(end.kept);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].target, "/v1/agent/day-plan");
    EXPECT_EQ(nlohmann::json::parse(requests[0].body)["day"], "2026-12-14");
    EXPECT_EQ(nlohmann::json::parse(requests[0].body)["blocks"][0]["starts_at"],
              "2026-12-14T09:00:00+01:00");
    EXPECT_EQ(requests[2].target, "/v1/agent/breaks/" + break_id(2));
    EXPECT_EQ(nlohmann::json::parse(requests[2].body),
              nlohmann::json::parse(
                  R"({"started_at":"2026-12-18T10:00:00Z","ended_at":"2026-12-18T10:30:00.1Z"})"));
    EXPECT_EQ(nlohmann::json::parse(requests[3].body)["ended_at"], nullptr);
    for (const auto& request : requests)
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(plan_day_synced(14), "2");
    EXPECT_EQ(plan_day_synced(15), "3");
    EXPECT_EQ(count("SELECT synced_revision FROM breaks WHERE id = '" + break_id(2) + "'"), 4);
}

TEST_F(PlansTest, AnOrdinaryRefusalIsKeptAndTheOthersStillGoUp) {
    accept();
    add_plan(14);
    add_plan(15);
    server.answer_once(
        "PUT", "/v1/agent/day-plan",
        {.status = 422, .body = R"({"error":{"code":"bad_plan","message":"Plan refused"}})"});
    ok("PUT", "/v1/agent/day-plan");
    auto end = step();
    EXPECT_FALSE(end.end);
    ASSERT_TRUE(end.kept);
    EXPECT_EQ(end.kept->error, api::ApiError::refused({"bad_plan", "Plan refused"}));
    EXPECT_EQ(plan_day_synced(14), "0");
    EXPECT_EQ(plan_day_synced(15), "1");
}

TEST_F(PlansTest, AnOutdatedNoticeStopsTheStepQuietly) {
    accept();
    add_plan(14);
    add_plan(15);
    add_break(1, ms_at(12, 0), std::nullopt);
    server.answer_once("PUT", "/v1/agent/day-plan",
                       {.status = 422, .body = R"({"error":{"code":"x","message":"first"}})"});
    server.answer(
        "PUT", "/v1/agent/day-plan",
        {.status = 409, .body = R"({"error":{"code":"privacy_notice_outdated","message":"old"}})"});
    auto end = step();
    EXPECT_FALSE(end.end);
    EXPECT_FALSE(end.kept);  // the refusal kept before is dropped too
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(PlansTest, EndingAnswersEndTheRound) {
    accept();
    add_plan(14);
    add_break(1, ms_at(12, 0), std::nullopt);
    add_break(2, ms_at(13, 0), std::nullopt);
    ok("PUT", "/v1/agent/day-plan");
    server.answer("PUT", "/v1/agent/breaks/" + break_id(1), {.status = 200});
    server.answer("PUT", "/v1/agent/breaks/" + break_id(2), {.status = 503});
    auto end = step();
    ASSERT_TRUE(end.end);
    EXPECT_EQ(*end.end, synchro::RoundAnswer(
                            synchro::RoundResult::failure(api::ApiError::server_problem(503))));
    EXPECT_EQ(count("SELECT synced_revision FROM breaks WHERE id = '" + break_id(1) + "'"), 1);

    server.answer("PUT", "/v1/agent/day-plan", {.status = 401});
    db.exec("UPDATE day_plans SET revision = 2");
    server.clear_requests();
    end = step();
    ASSERT_TRUE(end.end);
    EXPECT_EQ(*end.end, synchro::RoundAnswer(synchro::RoundResult::revoked()));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(PlansTest, ADamagedPlanIsPassedOverAndLaterPlansStillGoUp) {
    accept();
    add_plan(14);
    add_plan(15);
    db.exec("UPDATE day_plans SET blocks = 'not json' WHERE day = '2026-12-14'");
    ok("PUT", "/v1/agent/day-plan");
    auto end = step();
    EXPECT_FALSE(end.end);
    EXPECT_EQ(damaged, (std::vector<synchro::DamagedRow>{{"day_plans", 1}}));
    EXPECT_EQ(plan_day_synced(15), "1");
}

}  // namespace
