// The local-state load with a real Secret Service keyring: run by CTest
// inside a private D-Bus session with an unlocked GNOME Keyring (see
// tests/support/with_keyring.sh).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "api/credential.h"
#include "app/capture_status.h"
#include "app/connection/connection_change.h"
#include "app/connection/revocation.h"
#include "app/local_state/local_state.h"
#include "app/settings/settings_refresh.h"
#include "app/state/api_slot.h"
#include "base/random.h"
#include "engine/timer.h"
#include "platform/keyring.h"
#include "support/server_app_fixture.h"
#include "support/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using domain::StateProblem;
using support::ScriptedAnswer;

constexpr std::string_view kToken = "kr-token-5Zp2";

class LocalStateKeyring : public support::ServerAppFixture {
  protected:
    void SetUp() override {
        ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside with_keyring.sh";
        manage_state({.enrollment = Enrollment::AtServer, .trust_server = true});
        if (HasFatalFailure()) return;
        ASSERT_TRUE(api::delete_device_token(support::kDeviceId));
    }

    std::optional<StateProblem> problem() { return engine::state_problem(engine()).value(); }
    void set_problem(std::optional<StateProblem> p) {
        engine::lock_engine_state(engine()).value()->local_problem = p;
    }
};

TEST_F(LocalStateKeyring, ASavedTokenInstallsTheClientAndClearsTheProblem) {
    ASSERT_TRUE(api::save_device_token(support::kDeviceId, base::SecretBuffer(kToken)));
    set_problem(StateProblem::KeychainUnavailable);
    ASSERT_TRUE(app::load_local_state(app));
    EXPECT_EQ(problem(), std::nullopt);

    server.answer("PUT", "/v1/agent/capture-status", ScriptedAnswer{.status = 204});
    state().capture.screen_access = [] { return platform::ScreenAccess::Available; };
    EXPECT_TRUE(app::report_capture_status(app, engine()));
    const auto reports = server.requests_to("/v1/agent/capture-status");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].header("Authorization"), "Bearer " + std::string(kToken));

    // The token lives in the keyring only: not in the database, not in the log.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(bytes.find(kToken), std::string::npos) << entry.path();
    }
}

TEST_F(LocalStateKeyring, AMissingOrDamagedTokenIsCredentialMissingAndEndsTheRunningEntry) {
    struct Case {
        std::string name;
        std::function<void()> plant;
    };
    const std::vector<Case> cases = {
        {"missing", [] {}},
        {"damaged",
         [] {
             const std::uint8_t bytes[] = {0xc3, 0x28};
             ASSERT_TRUE(platform::store_password(
                 "app.quenmarlo.agent", support::kDeviceId, "test",
                 base::SecretBuffer(std::span<const std::uint8_t>(bytes))));
         }},
    };
    base::SodiumRandom random;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(api::delete_device_token(support::kDeviceId));
        c.plant();
        set_problem(std::nullopt);
        ASSERT_TRUE(engine::start_or_resume(engine(), clock.now(), random));
        clock.advance(std::chrono::seconds(30));
        ASSERT_TRUE(app::load_local_state(app));
        EXPECT_EQ(problem(), StateProblem::CredentialMissing);
        EXPECT_EQ(query_int("SELECT count(*) FROM time_entries WHERE is_running = 1"), 0);
        EXPECT_EQ(query_int("SELECT max(ended_at) FROM time_entries"),
                  base::to_millis(clock.now()));
        EXPECT_FALSE(app::current_api_client(state().server.api).has_value());
    }
}

TEST_F(LocalStateKeyring, RetryAfterTheKeyringCameBackInstallsTheClient) {
    set_problem(StateProblem::KeychainUnavailable);
    ASSERT_TRUE(api::save_device_token(support::kDeviceId, base::SecretBuffer(kToken)));
    ASSERT_TRUE(app::reopen_local_store(app));
    EXPECT_EQ(problem(), std::nullopt);
    EXPECT_TRUE(app::current_api_client(state().server.api).has_value());
}

}  // namespace
