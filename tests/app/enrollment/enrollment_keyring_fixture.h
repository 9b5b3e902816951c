#pragma once
// Enrollment through the popover's commands with the real Secret Service:
// run by CTest inside a private D-Bus session with an unlocked GNOME Keyring
// (tests/support/with_keyring.sh). What the keyring holds is read back by
// secret-tool, another libsecret client in another process, so a test sees
// the entries as any keyring manager would.
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "api/credential.h"
#include "base/base64.h"
#include "base/key_fingerprint.h"
#include "engine/store_access.h"
#include "support/pools.h"
#include "support/server_app_fixture.h"
#include "support/store_fixture.h"

namespace enrollment_keyring {

using nlohmann::json;

inline const std::string kToken = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Z";
inline const std::string kNewDevice = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline const std::string kNewToken = "device-token-kr-1";
inline const std::array<std::uint8_t, 32> kKey = [] {
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x41 + i);
    return key;
}();

// The standard output of a command run by the shell; none when it fails.
inline std::optional<std::string> output_of(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> chunk{};
    while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) {
        out.append(chunk.data(), got);
    }
    if (::pclose(pipe.release()) != 0) return std::nullopt;
    return out;
}

class EnrollmentKeyring : public support::ServerAppFixture {
  protected:
    void SetUp() override {
        ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside with_keyring.sh";
        manage_state({.enrollment = Enrollment::None, .trust_server = true});
        if (HasFatalFailure()) return;
        route_commands();
        // Each test starts from a keyring without the agent's entries.
        for (const std::string& user : keyring_users()) {
            ASSERT_TRUE(api::delete_device_token(user));
        }
        server.answer("POST", "/v1/enrollment/preview", {.body = preview_body().dump()});
        server.answer("POST", "/v1/enrollment", {.body = grant_body().dump()});
        server.answer("GET", "/v1/agent/config", {.body = config_body().dump()});
        server.answer("PUT", "/v1/agent/capture-status", {.status = 204});
    }

    static json preview_body() {
        return json{{"organization_name", "Acme"},
                    {"member_name", "Ana"},
                    {"public_key", base::encode_base64(kKey)},
                    {"key_fingerprint", fingerprint()},
                    {"privacy_notice_version", "2026-12-14"}};
    }
    static json grant_body() {
        return json{{"device_id", kNewDevice},
                    {"device_token", kNewToken},
                    {"public_key", base::encode_base64(kKey)}};
    }
    static json config_body() {
        return json{{"organization_name", "Acme Ltd"},
                    {"member_name", "Ana Souza"},
                    {"capture_template", "random_15_min"},
                    {"idle_minutes", 7},
                    {"public_key", base::encode_base64(kKey)}};
    }
    static std::string fingerprint() { return base::key_fingerprint_hex(kKey); }
    std::string link() const { return server.origin() + "/join/" + kToken; }

    std::shared_ptr<const support::RecordingShell::Answer> call(const std::string& name,
                                                                json args) {
        auto answer = shell_.call_command(name, std::move(args));
        support::wait_for_pools(app);
        return answer;
    }
    auto preview(const std::string& link_text) {
        return call("preview_enrollment", {{"link", link_text}});
    }
    auto confirm(const std::string& link_text) {
        return call("confirm_enrollment", {{"link", link_text}, {"fingerprintHex", fingerprint()}});
    }

    // The device ids the agent's service holds entries for, in the order
    // secret-tool lists them.
    static std::vector<std::string> keyring_users() {
        const auto listed = output_of("secret-tool search --all service app.quenmarlo.agent 2>&1");
        EXPECT_TRUE(listed.has_value());
        std::vector<std::string> users;
        constexpr std::string_view kLine = "attribute.username = ";
        for (std::size_t at = listed ? listed->find(kLine) : std::string::npos;
             at != std::string::npos; at = listed->find(kLine, at + 1)) {
            const std::size_t start = at + kLine.size();
            users.push_back(listed->substr(start, listed->find('\n', start) - start));
        }
        return users;
    }
    // The token kept for the device, as another libsecret client reads it.
    static std::optional<std::string> keyring_token(const std::string& device_id) {
        return output_of("secret-tool lookup service app.quenmarlo.agent username " + device_id);
    }

    void enroll_elsewhere(const std::string& old_token) {
        {
            auto db = engine::lock_store(engine());
            support::insert_enrollment(**db, {.server_url = server.origin()});
        }
        ASSERT_TRUE(api::save_device_token(support::kDeviceId, base::SecretBuffer(old_token)));
    }
};

}  // namespace enrollment_keyring
