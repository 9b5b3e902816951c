// Confirming an enrollment keeps the device token in the real keyring, and
// only there; a confirmation that fails after the token was kept takes it
// out again and leaves the previous enrollment as it was.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/capture_status.h"
#include "app/local_state/local_state.h"
#include "app/state/api_slot.h"
#include "enrollment_keyring_fixture.h"

namespace enrollment_keyring {
namespace {

namespace fs = std::filesystem;

TEST_F(EnrollmentKeyring, AConfirmedEnrollmentKeepsTheTokenInTheKeyringAlone) {
    const auto answer = confirm(link());
    ASSERT_TRUE(answer->answered && answer->ok) << answer->value;
    EXPECT_EQ(query_text("SELECT device_id FROM enrollment WHERE id = 1"), kNewDevice);
    EXPECT_EQ(keyring_users(), std::vector<std::string>{kNewDevice});
    EXPECT_EQ(keyring_token(kNewDevice), kNewToken);

    // Nothing on disk holds it: not the database, not the log.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(bytes.find(kNewToken), std::string::npos) << entry.path();
    }

    // The next start finds the device's client through the keyring alone.
    app::forget_api_client(state().server.api, state().status.totals_window);
    app::forget_reported_capture_status(state().server.api);
    server.clear_requests();
    ASSERT_TRUE(app::load_local_state(app));
    const auto client = app::current_api_client(state().server.api);
    ASSERT_TRUE(client.has_value());
    ASSERT_NE(client->credentials(), nullptr);
    EXPECT_EQ(client->credentials()->token.text(), kNewToken);
    (void)app::report_capture_status(app, engine());
    const auto reports = server.requests_to("/v1/agent/capture-status");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().header("Authorization"), "Bearer " + kNewToken);
}

TEST_F(EnrollmentKeyring, AFailureAfterTheTokenWasKeptLeavesOnlyThePreviousToken) {
    const std::string old_token = "old-device-token";
    enroll_elsewhere(old_token);
    if (HasFatalFailure()) return;
    struct Case {
        std::string name;
        support::ScriptedAnswer config;
        std::string text;
    };
    std::string duplicate = config_body().dump();
    duplicate.insert(1, R"("idle_minutes":1,)");
    const std::vector<Case> cases = {
        {"server problem", {.status = 503}, api::ApiError::server_problem(503).user_text()},
        {"revoked at once",
         {.status = 401},
         "This device is no longer enrolled. Ask for a new invitation link."},
        {"duplicate keys", {.body = duplicate}, "The server sent an unexpected response."},
        {"a key other than the enrollment's",
         {.body =
              [] {
                  json body = config_body();
                  body["public_key"] = base::encode_base64(std::array<std::uint8_t, 32>{9});
                  return body.dump();
              }()},
         "The organization key changed since you reviewed it. Do not continue and tell the "
         "organization owner."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("GET", "/v1/agent/config", c.config);
        server.clear_requests();
        const auto answer = confirm(link());
        ASSERT_TRUE(answer->answered);
        EXPECT_FALSE(answer->ok);
        EXPECT_EQ(answer->value, json(c.text));
        // The token was kept and used before the step failed.
        const auto config = server.requests_to("/v1/agent/config");
        ASSERT_EQ(config.size(), 1U);
        EXPECT_EQ(config[0].header("Authorization"), "Bearer " + kNewToken);
        EXPECT_EQ(keyring_users(), std::vector<std::string>{std::string(support::kDeviceId)});
        EXPECT_EQ(keyring_token(std::string(support::kDeviceId)), old_token);
        EXPECT_EQ(keyring_token(kNewDevice), std::nullopt);
        EXPECT_EQ(query_text("SELECT device_id FROM enrollment"), support::kDeviceId);
        EXPECT_FALSE(app::current_api_client(state().server.api).has_value());
    }
}

}  // namespace
}  // namespace enrollment_keyring
