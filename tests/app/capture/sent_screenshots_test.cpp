// The Screenshots tab: today's and yesterday's sent screenshots, and the
// deletion of one with its time, against the fake organization server.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>

#include "api/client.h"
#include "app/commands/dispatcher.h"
#include "app/state/api_slot.h"
#include "base/local_day.h"
#include "engine/store_access.h"
#include "engine/store_swap.h"
#include "store/open.h"
#include "support/pools.h"
#include "support/server_app_fixture.h"
#include "support/store_fixture.h"

namespace {

using namespace std::chrono_literals;
using shell::Json;

constexpr const char* kEntry = "0b7e2c1a-1111-4222-8333-444455556666";
constexpr const char* kShot = "9a1b2c3d-aaaa-4bbb-8ccc-ddddeeeeffff";
constexpr const char* kOldShot = "8b2c3d4e-bbbb-4ccc-9ddd-eeeeffff0000";
constexpr const char* kDeletions = "/v1/agent/screenshot-deletions";

class SentScreenshots : public support::ServerAppFixture {
  protected:
    void SetUp() override {
        manage_state({.enrollment = Enrollment::AtServer, .trust_server = true});
        route_commands();
        install_client();
        exec("INSERT INTO notices (name, state) VALUES ('privacy_notice', '2026-12-14')");
        now_ms = base::to_millis(clock.now());
        // A running entry of the last hour, with a screenshot of five minutes ago.
        exec(
            "INSERT INTO time_entries (id, started_at, ended_at, is_running, note, revision, "
            "synced_revision) VALUES ('" +
            std::string(kEntry) + "', " + ms(-3600) + ", " + ms(0) + ", 1, NULL, 5, 5)");
        exec(
            "INSERT INTO sent_screenshots (id, time_entry_id, captured_at, interval_start) "
            "VALUES ('" +
            std::string(kShot) + "', '" + kEntry + "', " + ms(-300) + ", " + ms(-720) + ")");
    }

    std::string ms(std::int64_t seconds_from_now) const {
        return std::to_string(now_ms + seconds_from_now * 1000);
    }
    void exec(const std::string& sql) {
        auto db = engine::lock_store(engine());
        ASSERT_TRUE((*db)->execute_batch(sql)) << sql;
    }
    Json command(const std::string& name, Json args) {
        auto answer = shell_.call_command(name, std::move(args));
        support::wait_for_pools(app);
        EXPECT_TRUE(answer->answered) << name;
        last_ok = answer->ok;
        return answer->value;
    }
    Json list(std::int64_t day_start_ms) {
        return command("sent_screenshots", {{"dayStartMs", day_start_ms}});
    }
    std::int64_t today_start() const {
        return base::to_millis(*base::local_midnight(*base::local_date_of(clock.now())));
    }
    void answer_deletion() {
        server.answer(
            "POST", kDeletions,
            {.body = R"({"seconds_removed": 450, "deletions_left_today": 5, "extra": 1})"});
    }

    std::int64_t now_ms = 0;
    bool last_ok = false;
};

TEST_F(SentScreenshots, ListsTodayAndYesterdayAndPrunesByTheAgentsOwnDay) {
    const std::int64_t yesterday = today_start() - 86'400'000;
    exec(
        "INSERT INTO sent_screenshots (id, time_entry_id, captured_at, interval_start) "
        "VALUES ('" +
        std::string(kOldShot) + "', '" + kEntry + "', " + std::to_string(yesterday + 1000) + ", " +
        std::to_string(yesterday) + ")");

    // A page whose day start lies a week ahead lists nothing, and drops nothing.
    const Json ahead = list(today_start() + 7 * 86'400'000LL);
    ASSERT_TRUE(last_ok) << ahead;
    EXPECT_TRUE(ahead["screenshots"].empty());
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sent_screenshots"), 2);

    const Json listed = list(today_start());
    ASSERT_EQ(listed["screenshots"].size(), 2u);
    EXPECT_EQ(listed["screenshots"][0]["id"], kShot);
    EXPECT_EQ(listed["screenshots"][0]["takenAtMs"], now_ms - 300'000);
    EXPECT_EQ(listed["screenshots"][0]["coversFromMs"], now_ms - 720'000);
    EXPECT_TRUE(listed["screenshots"][0]["removal"].is_null());
    EXPECT_TRUE(listed["screenshots"][0]["minutesRemoved"].is_null());
    EXPECT_EQ(listed["deletionsUsedToday"], 0);
    EXPECT_EQ(listed["dailyDeletions"], 6);

    // Two days on, by the agent's clock, yesterday's record is gone for good.
    clock.advance(48h);
    (void)list(0);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sent_screenshots"), 0);
}

TEST_F(SentScreenshots, ADeletionCutsTheEntryTheWayTheServerDid) {
    answer_deletion();
    const Json answer = command("delete_sent_screenshot", {{"id", kShot}});
    ASSERT_TRUE(last_ok) << answer;
    EXPECT_EQ(answer, (Json{{"minutesRemoved", 8}, {"deletionsLeftToday", 5}}));

    const auto sent = server.requests_to(kDeletions);
    ASSERT_EQ(sent.size(), 1u);
    const Json body = Json::parse(sent[0].body);
    EXPECT_EQ(body.begin().key(), "continuation_id");
    EXPECT_EQ(body["screenshot_id"], kShot);
    const std::string continuation = body["continuation_id"];
    EXPECT_EQ(query_int("SELECT is_running FROM time_entries WHERE id = '" + continuation + "'"),
              1);
    EXPECT_EQ(
        query_int(std::string("SELECT ended_at FROM time_entries WHERE id = '") + kEntry + "'"),
        now_ms - 720'000);
    EXPECT_EQ(query_text("SELECT removal FROM sent_screenshots"), "deleted");
    EXPECT_EQ(list(today_start())["deletionsUsedToday"], 1);
    EXPECT_EQ(status_changes(), 1);

    EXPECT_EQ(command("delete_sent_screenshot", {{"id", kShot}}),
              "That screenshot was already removed.");
    EXPECT_EQ(server.requests_to(kDeletions).size(), 1u);
}

// Heartbeats since the last round left the entry ahead of the server. The
// part kept before the screenshot is exactly the server's cut, so it is not
// sent again; what the server has not seen goes up with the continuation.
TEST_F(SentScreenshots, ADeletionMarksTheTrimmedEntryAsTheServersCut) {
    exec(std::string("UPDATE time_entries SET revision = 7 WHERE id = '") + kEntry + "'");
    answer_deletion();
    const Json answer = command("delete_sent_screenshot", {{"id", kShot}});
    ASSERT_TRUE(last_ok) << answer;

    const std::string entry = std::string("FROM time_entries WHERE id = '") + kEntry + "'";
    EXPECT_EQ(query_int("SELECT revision " + entry), 7);
    EXPECT_EQ(query_int("SELECT synced_revision " + entry), 7);
    const std::string continuation =
        Json::parse(server.requests_to(kDeletions).at(0).body)["continuation_id"];
    const std::string continued = "FROM time_entries WHERE id = '" + continuation + "'";
    EXPECT_EQ(query_int("SELECT revision " + continued), 2);
    EXPECT_EQ(query_int("SELECT synced_revision " + continued), 1);
}

// A deletion waits for the synchronisation round in progress; the workers
// that run the screenshot review and the tick's capture must stay free
// meanwhile.
TEST_F(SentScreenshots, ADeletionWaitingForASyncRoundLeavesTheRuntimeFree) {
    answer_deletion();
    std::unique_lock round(state().server.sync_lock);
    const auto answer = shell_.call_command("delete_sent_screenshot", {{"id", kShot}});
    // The limit is only a safety net: a free runtime is idle at once.
    auto idle = std::async(std::launch::async, [this] { runtime.wait_idle(); });
    const bool free = idle.wait_for(15s) == std::future_status::ready;
    const bool asked_during_round = !server.requests_to(kDeletions).empty();
    round.unlock();
    idle.wait();
    EXPECT_TRUE(free);
    EXPECT_FALSE(asked_during_round);
    support::wait_for_pools(app);
    ASSERT_TRUE(answer->answered);
    EXPECT_TRUE(answer->ok) << answer->value;
    EXPECT_EQ(server.requests_to(kDeletions).size(), 1u);
}

TEST_F(SentScreenshots, ALocalCutThatFailedIsFinishedWithoutAskingTheServerAgain) {
    answer_deletion();
    exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF removal ON sent_screenshots "
        "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
    const Json failed = command("delete_sent_screenshot", {{"id", kShot}});
    EXPECT_FALSE(last_ok);
    EXPECT_NE(failed.get<std::string>().find("disk trouble"), std::string::npos) << failed;
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries"), 1);

    exec("DROP TRIGGER refuse");
    const Json finished = command("delete_sent_screenshot", {{"id", kShot}});
    ASSERT_TRUE(last_ok) << finished;
    EXPECT_EQ(finished["minutesRemoved"], 8);
    const auto sent = server.requests_to(kDeletions);
    ASSERT_EQ(sent.size(), 1u);
    // The continuation is the one the server was told of.
    const std::string continuation = Json::parse(sent[0].body)["continuation_id"];
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries WHERE id = '" + continuation + "'"), 1);
}

// The agent started again over the same data folder and the same server: a
// new connection to the store file, a new state and a new client.
class Restarted {
  public:
    Restarted(const std::filesystem::path& dir, support::FakeServer& server,
              support::FakeClock& clock, base::TaskPool& runtime)
        : app_(shell_, runtime, clock, app::build_app_context()) {
        shell_.use_clock(clock);
        auto db = store::open_store(dir / "data");
        if (!db) throw std::runtime_error("the store did not open again");
        auto state = std::make_unique<app::AppState>();
        state->data_dir = dir / "data";
        state->log_dir = dir / "log";
        state->engine = std::make_shared<engine::Engine>(std::move(*db), std::nullopt);
        state->server.api.http_settings.ca_pem = server.ca_pem();
        app_.manage(std::move(state));
        shell::Hooks hooks;
        hooks.command = [this](shell::Shell&, shell::CommandCall call) {
            return app::dispatch_command(app_, std::move(call));
        };
        shell_.set_hooks(std::move(hooks));
        auto client =
            api::api_client_with_token(server.origin(), support::kDeviceId, base::SecretBuffer(),
                                       api::HttpSettings{server.ca_pem(), std::nullopt});
        if (!client) throw std::runtime_error("no client");
        app::install_api_client(app_.state()->server.api, app_.state()->status.totals_window,
                                std::move(*client));
    }
    ~Restarted() { support::wait_for_pools(app_); }

    std::shared_ptr<const support::RecordingShell::Answer> command(const std::string& name,
                                                                   Json args) {
        auto answer = shell_.call_command(name, std::move(args));
        support::wait_for_pools(app_);
        return answer;
    }
    std::int64_t query_int(const std::string& sql) {
        auto db = engine::lock_store(*app_.state()->engine);
        return support::query_int(**db, sql);
    }

  private:
    support::RecordingShell shell_;
    app::App app_;
};

TEST_F(SentScreenshots, ARestartBeforeTheLocalCutFinishesItWithoutAskingTheServerAgain) {
    answer_deletion();
    exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF removal ON sent_screenshots "
        "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
    (void)command("delete_sent_screenshot", {{"id", kShot}});
    ASSERT_FALSE(last_ok);
    exec("DROP TRIGGER refuse");
    // The agent ends: its connection to the file closes, and what it held in
    // memory goes with it.
    ASSERT_TRUE(
        engine::fall_back_to_memory_store(engine(), domain::StateProblem::DatabaseUnavailable));

    Restarted again(dir.path(), server, clock, runtime);
    const auto finished = again.command("delete_sent_screenshot", {{"id", kShot}});
    ASSERT_TRUE(finished->ok) << finished->value;
    EXPECT_EQ(finished->value, (Json{{"minutesRemoved", 8}, {"deletionsLeftToday", 5}}));
    const auto sent = server.requests_to(kDeletions);
    ASSERT_EQ(sent.size(), 1u);
    const std::string continuation = Json::parse(sent[0].body)["continuation_id"];
    // The restart closed the running entry; the time after the screenshot
    // still goes on in the continuation the server was told of.
    EXPECT_EQ(
        again.query_int("SELECT started_at FROM time_entries WHERE id = '" + continuation + "'"),
        now_ms - 300'000);
    EXPECT_EQ(again.query_int("SELECT COUNT(*) FROM sent_screenshots WHERE removal = 'deleted'"),
              1);
    EXPECT_EQ(again.query_int("SELECT COUNT(*) FROM unfinished_deletions"), 0);

    // Done is done: a further attempt neither cuts again nor asks the server.
    const auto repeated = again.command("delete_sent_screenshot", {{"id", kShot}});
    EXPECT_EQ(repeated->value, "That screenshot was already removed.");
    EXPECT_EQ(server.requests_to(kDeletions).size(), 1u);
}

TEST_F(SentScreenshots, RefusalsBeforeTheServerIsAsked) {
    answer_deletion();
    EXPECT_EQ(command("delete_sent_screenshot", {{"id", kOldShot}}),
              "That screenshot is not on this computer anymore.");
    exec("UPDATE notices SET state = '2026-12-13' WHERE name = 'privacy_notice'");
    EXPECT_EQ(command("delete_sent_screenshot", {{"id", kShot}}),
              "Accept the updated privacy notice to delete sent screenshots.");
    EXPECT_TRUE(server.requests_to(kDeletions).empty());
}

TEST_F(SentScreenshots, AnAnswerWithoutTheDeletionsLeftIsUnexpected) {
    server.answer("POST", kDeletions, {.body = R"({"seconds_removed": 450})"});
    const Json answer = command("delete_sent_screenshot", {{"id", kShot}});
    EXPECT_FALSE(last_ok);
    EXPECT_EQ(query_int("SELECT removal IS NULL FROM sent_screenshots"), 1);
    EXPECT_FALSE(answer.get<std::string>().empty());
}

}  // namespace
