// Enrollment through the application: the pending link, the preview and
// the confirmation, against the fake HTTPS server, with the keyring
// replaced by a recording stand-in (its real-keyring cases run in
// enrollment_keyring_test.cpp).
#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "app/enrollment/enroll_device.h"
#include "app/enrollment/links.h"
#include "app/state/api_slot.h"
#include "base/base64.h"
#include "base/key_fingerprint.h"
#include "base/random.h"
#include "engine/store_access.h"
#include "engine/timer.h"
#include "support/pools.h"
#include "support/server_app_fixture.h"
#include "support/store_fixture.h"

namespace {

using nlohmann::json;

const std::string kToken = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Z";
const std::string kNewDevice = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::array<std::uint8_t, 32> kKey = [] {
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x30 + i);
    return key;
}();

struct KeptTokens {
    std::map<std::string, std::string> entries;
    std::vector<std::string> removed;
    enrollment::TokenKeeper keeper() {
        return {
            .save = [this](std::string_view id, const base::SecretBuffer& token)
                -> std::expected<void, api::CredentialProblem> {
                entries[std::string(id)] = std::string(token.text());
                return {};
            },
            .remove = [this](std::string_view id) -> std::expected<void, api::CredentialProblem> {
                removed.emplace_back(id);
                entries.erase(std::string(id));
                return {};
            },
        };
    }
};

class EnrollDevice : public support::ServerAppFixture {
  protected:
    void SetUp() override {
        without_keyring();
        manage_state({.enrollment = ServerAppFixture::Enrollment::None, .trust_server = true});
        if (HasFatalFailure()) return;
        route_commands();
        server.answer("POST", "/v1/enrollment/preview",
                      {.body = json{{"organization_name", "Acme"},
                                    {"member_name", "Ana"},
                                    {"public_key", base::encode_base64(kKey)},
                                    {"key_fingerprint", fingerprint()},
                                    {"privacy_notice_version", "2026-12-14"}}
                                   .dump()});
        answer_enrollment("0F8FAD5B-D9CB-469F-A165-70867728950E");
        server.answer("GET", "/v1/agent/config",
                      {.body = json{{"organization_name", "Acme Ltd"},
                                    {"member_name", "Ana Souza"},
                                    {"capture_template", "random_15_min"},
                                    {"idle_minutes", 7},
                                    {"track_app_usage", true},
                                    {"public_key", base::encode_base64(kKey)}}
                                   .dump()});
        server.answer("PUT", "/v1/agent/capture-status", {.status = 204});
    }
    void answer_enrollment(const std::string& device_id) {
        server.answer("POST", "/v1/enrollment",
                      {.body = json{{"device_id", device_id},
                                    {"device_token", "device-token-1"},
                                    {"public_key", base::encode_base64(kKey)}}
                                   .dump()});
    }
    static std::string fingerprint() { return base::key_fingerprint_hex(kKey); }
    std::string link() const { return server.origin() + "/join/" + kToken; }
    // What stopped the enrollment, as the member reads it.
    std::expected<void, std::string> enroll() {
        auto enrolled = app::enroll_device(app, state(), link(), fingerprint(), tokens.keeper());
        if (!enrolled) return std::unexpected(enrolled.error().user_text());
        return {};
    }
    void enroll_elsewhere(const std::string& device = support::kDeviceId) {
        auto db = engine::lock_store(engine());
        support::insert_enrollment(**db, {.server_url = server.origin(), .device_id = device});
    }
    std::shared_ptr<const support::RecordingShell::Answer> call(const std::string& name,
                                                                json args) {
        auto answer = shell_.call_command(name, std::move(args));
        support::wait_for_pools(app);
        return answer;
    }

    KeptTokens tokens;
};

TEST_F(EnrollDevice, ThePreviewAnswersWhatTheServerSaid) {
    const auto answer = call("preview_enrollment", {{"link", link()}});
    ASSERT_TRUE(answer->answered && answer->ok) << answer->value;
    EXPECT_EQ(answer->value["organizationName"], "Acme");
    EXPECT_EQ(answer->value["memberName"], "Ana");
    EXPECT_EQ(answer->value["serverHost"], "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(answer->value["fingerprintHex"], fingerprint());
    const auto bad = call("preview_enrollment", {{"link", "nonsense"}});
    ASSERT_TRUE(bad->answered);
    EXPECT_FALSE(bad->ok);
    EXPECT_EQ(bad->value, "Paste the full invitation link you received.");
    EXPECT_EQ(query_int("SELECT count(*) FROM enrollment"), 0);
}

TEST_F(EnrollDevice, AFreshComputerIsConnectedAndStartsSynchronising) {
    ASSERT_TRUE(enroll().has_value());
    EXPECT_EQ(
        query_text("SELECT server_url || '|' || device_id || '|' || organization_name || '|' || "
                   "member_name || '|' || capture_template || '|' || idle_minutes || '|' || "
                   "track_app_usage || '|' || hex(public_key) FROM enrollment WHERE id = 1"),
        server.origin() + "|" + kNewDevice + "|Acme Ltd|Ana Souza|random_15_min|7|1|" +
            "303132333435363738393A3B3C3D3E3F404142434445464748494A4B4C4D4E4F");
    EXPECT_EQ(query_text("SELECT state FROM notices WHERE name = 'privacy_notice'"), "2026-12-14");
    EXPECT_EQ(tokens.entries, (std::map<std::string, std::string>{{kNewDevice, "device-token-1"}}));
    const auto client = app::current_api_client(state().server.api);
    ASSERT_TRUE(client.has_value());
    ASSERT_NE(client->credentials(), nullptr);
    EXPECT_EQ(client->credentials()->device_id, kNewDevice);
    EXPECT_TRUE(state().server.sync_wake->take());
    const auto reports = server.requests_to("/v1/agent/capture-status");
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].header("Authorization"), "Bearer device-token-1");
    EXPECT_EQ(status_changes(), 2);
}

TEST_F(EnrollDevice, ReEnrollingEmptiesThePreviousDataAndForgetsItsToken) {
    enroll_elsewhere();
    {
        auto db = engine::lock_store(engine());
        ASSERT_TRUE((*db)->execute_batch(
            "INSERT INTO time_entries (id, started_at, ended_at, is_running, revision, "
            "synced_revision) "
            "VALUES ('0b7e2c1a-1111-4222-8333-444455556666', 1, 2, 0, 3, 3);"
            "INSERT INTO routines (id, name, days, blocks) VALUES ('r', 'Week', 31, '[]');"));
    }
    ASSERT_TRUE(enroll().has_value());
    EXPECT_EQ(query_int("SELECT count(*) FROM time_entries"), 0);
    EXPECT_EQ(query_int("SELECT count(*) FROM routines"), 1);
    EXPECT_EQ(tokens.removed, std::vector<std::string>{support::kDeviceId});
}

TEST_F(EnrollDevice, TheSameDeviceAgainKeepsItsKeyringEntry) {
    enroll_elsewhere(kNewDevice);
    ASSERT_TRUE(enroll().has_value());
    EXPECT_TRUE(tokens.removed.empty());
    EXPECT_EQ(tokens.entries.count(kNewDevice), 1U);
}

TEST_F(EnrollDevice, NothingRecordedIsDeletedUnsent) {
    constexpr std::string_view kPending =
        "Wait until Vostrel Halyx finishes uploading your time and screenshots, then connect "
        "again.";
    enroll_elsewhere();
    base::SodiumRandom random;
    // A running entry counts, whether or not its start was uploaded.
    ASSERT_TRUE(engine::start_or_resume(engine(), clock.now(), random));
    EXPECT_EQ(enroll().error(), kPending);
    clock.advance(std::chrono::minutes(5));
    ASSERT_TRUE(engine::stop_timer_at(engine(), clock.now()));
    EXPECT_EQ(enroll().error(), kPending);  // the stop is not uploaded yet
    EXPECT_EQ(query_int("SELECT count(*) FROM time_entries"), 1);
    EXPECT_TRUE(server.requests_to("/v1/enrollment").empty());
    EXPECT_TRUE(tokens.entries.empty());
}

TEST_F(EnrollDevice, ARevokedDeviceMayBeReplacedAndItsRunningEntryIsClosed) {
    enroll_elsewhere();
    base::SodiumRandom random;
    ASSERT_TRUE(engine::start_or_resume(engine(), clock.now(), random));
    engine::lock_engine_state(engine()).value()->device_revoked = true;
    clock.advance(std::chrono::minutes(3));
    ASSERT_TRUE(enroll().has_value());
    EXPECT_EQ(query_int("SELECT count(*) FROM time_entries"), 0);
    EXPECT_FALSE(engine::lock_engine_state(engine()).value()->device_revoked);
}

TEST_F(EnrollDevice, LeftoverEntriesOfNoOrganizationStopIt) {
    {
        auto db = engine::lock_store(engine());
        ASSERT_TRUE(
            (*db)->execute_batch("INSERT INTO time_entries (id, started_at, ended_at, is_running) "
                                 "VALUES ('0b7e2c1a-1111-4222-8333-444455556666', 1, 2, 0);"));
    }
    EXPECT_EQ(enroll().error(), "Vostrel Halyx cannot read its data on this computer.");
    EXPECT_EQ(engine::state_problem(engine()).value(),
              domain::StateProblem::QueueWithoutOrganization);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(EnrollDevice, AFailureAfterTheTokenWasStoredLeavesEverythingAsItWas) {
    enroll_elsewhere();
    server.answer("GET", "/v1/agent/config", {.status = 503});
    EXPECT_FALSE(enroll().has_value());
    EXPECT_EQ(query_text("SELECT device_id FROM enrollment"), support::kDeviceId);
    EXPECT_TRUE(tokens.entries.empty());
    EXPECT_EQ(tokens.removed, std::vector<std::string>{kNewDevice});
    EXPECT_FALSE(app::current_api_client(state().server.api).has_value());
    EXPECT_EQ(status_changes(), 1);
}

TEST_F(EnrollDevice, AFingerprintOtherThanTheReviewedOneConnectsNothing) {
    const auto result =
        app::enroll_device(app, state(), link(), std::string(32, 'a'), tokens.keeper());
    EXPECT_EQ(result.error().user_text(),
              "The organization key changed since you reviewed it. Do not continue and tell the "
              "organization owner.");
    EXPECT_EQ(query_int("SELECT count(*) FROM enrollment"), 0);
    EXPECT_TRUE(tokens.entries.empty());
}

TEST_F(EnrollDevice, ThePendingLinkIsTakenOnce) {
    app::accept_enrollment_link(app, "quenmarlo://enroll?server=x&token=y");
    const auto first = call("take_pending_link", json::object());
    ASSERT_TRUE(first->ok);
    EXPECT_EQ(first->value, "quenmarlo://enroll?server=x&token=y");
    EXPECT_EQ(call("take_pending_link", json::object())->value, nullptr);
}

TEST_F(EnrollDevice, OnlyADeepLinkAloneIsHandedOver) {
    const std::string deep = "quenmarlo://enroll?server=https://h.example&token=" + kToken;
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> link;
    };
    for (const auto& c :
         std::vector<Case>{{{"agent", deep}, deep},
                           {{"agent", "QUENMARLO://enroll?x"}, "quenmarlo://enroll?x"},
                           {{"agent", deep, "--quit"}, std::nullopt},
                           {{"agent", "https://h.example/join/" + kToken}, std::nullopt},
                           {{"agent"}, std::nullopt},
                           {{"agent", "not a url"}, std::nullopt}}) {
        EXPECT_EQ(app::handed_over_link(app, c.arguments), c.link) << c.arguments.size();
    }
    EXPECT_EQ(app::deep_link_argument(app, {"agent", "--flag", deep, "quenmarlo://second"}), deep);
}

}  // namespace
