// Every request the agent makes goes out on its one set of HTTPS
// connections, as setup shares them: enrollment, the API client it installs,
// the owner desk and the updater each find the connection another left open
// to the same server, instead of paying a handshake of their own.
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "api/client.h"
#include "app/enrollment/enroll_device.h"
#include "app/state/api_slot.h"
#include "app/updates/update_loop.h"
#include "base/base64.h"
#include "base/key_fingerprint.h"
#include "desk/account.h"
#include "desk/session.h"
#include "enrollment/preview.h"
#include "support/pools.h"
#include "support/server_app_fixture.h"
#include "updates/fetch.h"

namespace {

using nlohmann::json;

const std::string kInvitation = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Z";
// A minisign public key line: the updater's configuration needs one.
constexpr std::string_view kUpdaterKey = "RWQBAgMEBQYHCAABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4f";

const std::array<std::uint8_t, 32> kKey = [] {
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x41 + i);
    return key;
}();

class SharedConnections : public support::ServerAppFixture {
  protected:
    void SetUp() override {
        without_keyring();
        manage_state({.enrollment = Enrollment::None});
        if (HasFatalFailure()) return;
        app::share_connections(state(), server.ca_pem());
        const std::string key = base::encode_base64(kKey);
        server.answer("POST", "/v1/enrollment/preview",
                      {.body = json{{"organization_name", "Acme"},
                                    {"member_name", "Ana"},
                                    {"public_key", key},
                                    {"key_fingerprint", base::key_fingerprint_hex(kKey)},
                                    {"privacy_notice_version", "2026-12-14"}}
                                   .dump()});
        server.answer("POST", "/v1/enrollment",
                      {.body = json{
                           {"device_id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                           {"device_token", "device-token-1"},
                           {"public_key",
                            key}}.dump()});
        server.answer("GET", "/v1/agent/config",
                      {.body = json{
                           {"organization_name", "Acme"},
                           {"member_name", "Ana"},
                           {"capture_template", "every_5_min"},
                           {"idle_minutes", 5},
                           {"public_key",
                            key}}.dump()});
        server.answer("PUT", "/v1/agent/capture-status", {.status = 204});
    }

    // Whether a request to the path went out on a connection that an
    // earlier request had opened.
    bool on_an_earlier_connection(std::string_view path) const {
        std::set<int> opened;
        for (const support::RecordedRequest& request : server.requests()) {
            if (request.path == path) return opened.contains(request.remote_port);
            opened.insert(request.remote_port);
        }
        ADD_FAILURE() << path << " was never requested";
        return false;
    }

    enrollment::TokenKeeper tokens{
        .save = [](std::string_view, const base::SecretBuffer&)
            -> std::expected<void, api::CredentialProblem> { return {}; },
        .remove = [](std::string_view) -> std::expected<void, api::CredentialProblem> {
            return {};
        },
    };
};

TEST_F(SharedConnections, EnrollmentTheApiTheDeskAndTheUpdaterFindOneAnothersConnections) {
    const std::string link = server.origin() + "/join/" + kInvitation;
    // A POST always opens a connection of its own; what follows reuses one.
    ASSERT_TRUE(
        enrollment::fetch_enrollment_preview(link, state().server.api.http_settings).has_value());
    ASSERT_TRUE(app::enroll_device(app, state(), link, base::key_fingerprint_hex(kKey), tokens)
                    .has_value());
    support::wait_for_pools(app);
    EXPECT_TRUE(on_an_earlier_connection("/v1/agent/config"));

    auto client = app::current_api_client(state().server.api);
    ASSERT_TRUE(client);
    server.answer("GET", "/v1/agent/totals", {.body = "{}"});
    (void)api::send_agent_request(
        *client, api::agent_request(*client, api::Method::Get, "/v1/agent/totals"));
    EXPECT_TRUE(on_an_earlier_connection("/v1/agent/totals"));

    const desk::DeskKeyring keyring{
        .read = [this]() -> std::expected<base::SecretBuffer, desk::KeyringMiss> {
            return base::SecretBuffer(server.origin() + "\n" +
                                      std::string(desk::desk_token_prefix()) + "t");
        },
        .store = [](const base::SecretBuffer&) { return true; },
        .remove = [] { return true; },
    };
    auto session = desk::load_desk_session(keyring, state().desk.desk_client);
    ASSERT_TRUE(session && *session);
    (void)desk::send_desk_request(**session, net::Method::Get, "/v1/sessions/current");
    EXPECT_TRUE(on_an_earlier_connection("/v1/sessions/current"));

    const auto config = app::updater_config(app, std::string(kUpdaterKey), std::nullopt);
    ASSERT_TRUE(config);
    const auto manifest = url::parse(server.origin() + "/downloads/latest.json");
    ASSERT_TRUE(manifest);
    // No release is offered (404): no failure, and the request went out.
    EXPECT_TRUE(updates::fetch_manifest(*manifest, config->fetch).has_value());
    EXPECT_TRUE(on_an_earlier_connection("/downloads/latest.json"));
}

}  // namespace
