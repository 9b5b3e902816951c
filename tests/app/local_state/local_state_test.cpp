// The local-state load and the recovery and notice commands, with no
// keyring reachable (the keyring's own cases run in
// local_state_keyring_test.cpp inside a private keyring session).
#include "app/local_state/local_state.h"

#include <gtest/gtest.h>

#include "app/state/api_slot.h"
#include "base/random.h"
#include "engine/store_access.h"
#include "engine/timer.h"
#include "support/server_app_fixture.h"
#include "support/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using domain::StateProblem;
using shell::Json;

class LocalState : public support::ServerAppFixture {
  protected:
    void SetUp() override {
        without_keyring();
        manage_state();
        if (HasFatalFailure()) return;
        route_commands();
    }

    void enroll() {
        auto db = engine::lock_store(engine());
        support::insert_enrollment(**db);
    }
    void set_problem(std::optional<StateProblem> problem) {
        engine::lock_engine_state(engine()).value()->local_problem = problem;
    }
    std::optional<StateProblem> problem() { return engine::state_problem(engine()).value(); }
    std::shared_ptr<const support::RecordingShell::Answer> call(const std::string& name) {
        auto answer = shell_.call_command(name, Json::object());
        runtime.wait_idle();
        app.network.wait_idle();
        return answer;
    }
};

TEST_F(LocalState, NotEnrolledChangesNothing) {
    set_problem(StateProblem::KeychainUnavailable);
    ASSERT_TRUE(app::load_local_state(app));
    EXPECT_EQ(problem(), StateProblem::KeychainUnavailable);
    EXPECT_FALSE(app::current_api_client(state().server.api).has_value());
}

TEST_F(LocalState, WithoutAKeyringTheProblemIsKeychainUnavailableAndTheTimerRunsOn) {
    enroll();
    base::SodiumRandom random;
    ASSERT_TRUE(engine::start_or_resume(engine(), clock.now(), random));
    ASSERT_TRUE(app::load_local_state(app));
    EXPECT_EQ(problem(), StateProblem::KeychainUnavailable);
    EXPECT_FALSE(app::current_api_client(state().server.api).has_value());
    EXPECT_EQ(query_int("SELECT count(*) FROM time_entries WHERE is_running = 1"), 1);
    ASSERT_TRUE(app::report_state_problem(app));
    EXPECT_EQ(logged("keychain_unavailable"), 1u) << log_text();
}

TEST_F(LocalState, AHealthyStateLogsNothing) {
    ASSERT_TRUE(app::report_state_problem(app));
    EXPECT_EQ(log_text(), "");
}

TEST_F(LocalState, RetryWithoutAProblemWakesTheLoopAndSendsStatusChanged) {
    auto answer = call("retry_local_state");
    ASSERT_TRUE(answer->answered && answer->ok) << answer->value;
    EXPECT_EQ(answer->value, nullptr);
    EXPECT_TRUE(state().server.sync_wake->take());
    // The retry's own event and the follow-up's.
    EXPECT_EQ(status_changes(), 2);
    EXPECT_EQ(log_text(), "");
}

TEST_F(LocalState, RetryLeavesProblemsOnlySetAsideMendsAndLogsThemAgain) {
    for (StateProblem kept : {StateProblem::DatabaseUnreadable, StateProblem::CredentialMissing,
                              StateProblem::KeychainUnavailable}) {
        SCOPED_TRACE(std::string(domain::state_problem_name(kept)));
        enroll();
        set_problem(kept);
        auto answer = call("retry_local_state");
        ASSERT_TRUE(answer->answered && answer->ok) << answer->value;
        EXPECT_EQ(problem(), kept);
        EXPECT_EQ(logged(std::string(domain::state_problem_name(kept))), 1u) << log_text();
        EXPECT_EQ(query_int("SELECT count(*) FROM enrollment"), 1);
    }
}

TEST_F(LocalState, RetryAfterAnUnavailableDatabaseReopensTheFile) {
    enroll();
    set_problem(StateProblem::DatabaseUnavailable);
    auto answer = call("retry_local_state");
    ASSERT_TRUE(answer->answered && answer->ok) << answer->value;
    // The reopened file holds the enrollment, whose token the absent
    // keyring cannot give.
    EXPECT_EQ(problem(), StateProblem::KeychainUnavailable);
    EXPECT_EQ(logged("keychain_unavailable"), 1u) << log_text();
}

TEST_F(LocalState, SetAsideMovesTheDataOnlyForProblemsItMends) {
    enroll();
    set_problem(StateProblem::KeychainUnavailable);
    auto kept = call("set_aside_local_state");
    ASSERT_TRUE(kept->answered && kept->ok) << kept->value;
    EXPECT_EQ(kept->value, nullptr);
    EXPECT_FALSE(fs::exists(dir / "data" / "set-aside"));
    EXPECT_EQ(query_int("SELECT count(*) FROM enrollment"), 1);
    EXPECT_EQ(logged("state_set_aside"), 1u) << log_text();

    set_problem(StateProblem::CredentialMissing);
    **state().server.api.last_capture_status.lock() = engine::CaptureAccess::Active;
    auto moved = call("set_aside_local_state");
    ASSERT_TRUE(moved->answered && moved->ok) << moved->value;
    EXPECT_TRUE(fs::exists(dir / "data" / "set-aside" / "agent.sqlite3"));
    EXPECT_EQ(query_int("SELECT count(*) FROM enrollment"), 0);
    EXPECT_EQ(**state().server.api.last_capture_status.lock(), std::nullopt);
    EXPECT_EQ(logged("state_set_aside"), 2u) << log_text();
    EXPECT_EQ(status_changes(), 2);
}

TEST_F(LocalState, NoticeCommandsClearTheirNoticeAndSendStatusChanged) {
    auto name = call("dismiss_name_notice");
    ASSERT_TRUE(name->answered && name->ok) << name->value;
    EXPECT_EQ(query_text("SELECT state FROM notices WHERE name = 'vostrel_halyx_name'"), "seen");

    {
        auto db = engine::lock_store(engine());
        ASSERT_TRUE((*db)->execute(
            "INSERT INTO auto_stop (id, reason, at, idle_minutes) VALUES (1, 'idle', 5, 3)"));
    }
    auto auto_stop = call("dismiss_auto_stop");
    ASSERT_TRUE(auto_stop->answered && auto_stop->ok) << auto_stop->value;
    EXPECT_EQ(query_int("SELECT count(*) FROM auto_stop"), 0);
    // Nothing left to dismiss still succeeds.
    auto again = call("dismiss_auto_stop");
    ASSERT_TRUE(again->answered && again->ok);

    auto rename = call("rename_not_now");
    ASSERT_TRUE(rename->answered && rename->ok);
    EXPECT_EQ(rename->value, nullptr);
    EXPECT_EQ(status_changes(), 4);
}

TEST_F(LocalState, RenameNotNowWithAPoisonedStateLockLogsAndStillAnswersNull) {
    try {
        auto held = engine().state.lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    auto rename = call("rename_not_now");
    ASSERT_TRUE(rename->answered && rename->ok);
    EXPECT_EQ(logged("rename_state_failed"), 1u) << log_text();
}

}  // namespace
