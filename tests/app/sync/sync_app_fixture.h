#pragma once
// An application handle with its state under management over a real store,
// the recording shell, a fake clock and the fake organization server, with
// the enrolled device's client installed.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/commands/dispatcher.h"
#include "engine/store_access.h"
#include "support/server_app_fixture.h"
#include "support/store_fixture.h"

namespace sync_app_test {

inline constexpr std::string_view kToken = "dev-token-sync-41";

class SyncApp : public support::ServerAppFixture {
  protected:
    SyncApp() : ServerAppFixture(kToken, 1) {}

    void SetUp() override {
        without_keyring();
        manage_state({.enrollment = Enrollment::Default});
    }

    void exec(const std::string& sql) {
        auto guard = engine::store_of(*state().engine).lock();
        ASSERT_TRUE((**guard).execute_batch(sql));
    }
    std::optional<std::string> text(const std::string& sql) { return query_text(sql); }

    std::size_t status_changes() const {
        return static_cast<std::size_t>(ServerAppFixture::status_changes());
    }

    // Runs the command's body on this thread and answers (ok, value).
    std::pair<bool, shell::Json> run_command(const std::string& name) {
        std::pair<bool, shell::Json> answer{false, "unanswered"};
        shell::CommandCall call;
        call.name = name;
        call.responder =
            shell::Responder([&](bool ok, shell::Json value) { answer = {ok, std::move(value)}; });
        const app::CommandEntry* command = app::find_command(name);
        if (command == nullptr) return {false, "no such command"};
        app::run_command(app, *command, call);
        return answer;
    }
};

}  // namespace sync_app_test
