// The command accept_privacy_notice against the fake organization server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/commands/registry.h"
#include "sync_app_fixture.h"

namespace {

using namespace sync_app_test;
using support::ScriptedAnswer;

constexpr const char* kPath = "/v1/agent/privacy-notice";

class PrivacyNotice : public SyncApp {
  protected:
    std::pair<bool, shell::Json> accept() { return run_command("accept_privacy_notice"); }
    std::optional<std::string> stored() {
        return text("SELECT state FROM notices WHERE name = 'privacy_notice'");
    }
};

TEST_F(PrivacyNotice, WithoutAClientNothingIsSent) {
    EXPECT_EQ(accept(), std::make_pair(false, shell::Json("you are not connected to a server")));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(PrivacyNotice, ASuccessRecordsThisBuildsVersionWakesTheLoopAndTellsTheWindows) {
    install_client();
    exec("INSERT INTO notices (name, state) VALUES ('privacy_notice', '2027-03-01')");
    server.answer("POST", kPath, ScriptedAnswer{.status = 204});
    (void)state().server.sync_wake->take();
    EXPECT_EQ(accept(), std::make_pair(true, shell::Json(nullptr)));
    const auto requests = server.requests_to(kPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(nlohmann::json::parse(requests[0].body), nlohmann::json({{"version", "2026-12-14"}}));
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + std::string(kToken));
    EXPECT_EQ(stored(), "2026-12-14");  // replaces whatever was stored
    EXPECT_TRUE(state().server.sync_wake->take());
    EXPECT_EQ(status_changes(), 1u);
    // Accepting twice sends twice.
    EXPECT_EQ(accept().first, true);
    EXPECT_EQ(server.requests_to(kPath).size(), 2u);
}

TEST_F(PrivacyNotice, FailuresAnswerTheirTextsAndChangeNothing) {
    install_client();
    struct Case {
        ScriptedAnswer answer;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{.status = 409, .body = R"({"error":{"code":"privacy_notice_outdated","message":"old"}})"},
         "Your organization's server does not have this privacy notice yet. Ask the owner to "
         "update "
         "the server, then try again."},
        {{.status = 422, .body = R"({"error":{"code":"nope","message":"Not today."}})"},
         "Not today."},
        {{.status = 401}, "This device is no longer enrolled. Ask for a new invitation link."},
        {{.drop_connection = true},
         "The server could not be reached. Your time and screenshots stay saved on this computer."},
    };
    for (const Case& c : cases) {
        server.answer("POST", kPath, c.answer);
        EXPECT_EQ(accept(), std::make_pair(false, shell::Json(c.text)));
    }
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(status_changes(), 0u);
    EXPECT_FALSE(state().server.sync_wake->take());
    auto engine_state = state().engine->state.lock();
    EXPECT_FALSE((**engine_state).device_revoked);  // a 401 here is only a text
}

TEST_F(PrivacyNotice, TheCommandWaitsForTheServerOnTheNetworkPool) {
    const auto commands = app::sync_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].name, "accept_privacy_notice");
    EXPECT_EQ(commands[0].way, app::Way::Network);
}

}  // namespace
