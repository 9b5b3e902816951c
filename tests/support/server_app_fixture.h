#pragma once
// A real application state over a real store in a temp folder, with the
// recording shell, a fake clock and the fake organization server, for the
// application tests that drive the state directly instead of through the
// setup hook (support/app_fixture.h runs the whole setup and points the
// agent at a closed port, which these tests cannot use).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/context.h"
#include "app/state.h"
#include "base/task_pool.h"
#include "engine/engine.h"
#include "support/fake_clock.h"
#include "support/fake_server.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace support {

class ServerAppFixture : public ::testing::Test {
  protected:
    // The enrollment row the store starts with, if any.
    enum class Enrollment { None, Default, AtServer };
    struct StateOptions {
        Enrollment enrollment = Enrollment::None;
        // Whether clients the application makes itself trust the fake
        // server's certificate.
        bool trust_server = false;
    };

    // The token is the one install_client gives the enrolled device.
    explicit ServerAppFixture(std::string_view token = {}, std::size_t workers = 2);
    // Tasks still queued would outlive the application they point at.
    void TearDown() override;

    // Points the session bus at a socket where nothing listens: the keyring
    // is unavailable, and no real keyring is ever touched.
    void without_keyring();
    // Opens the store under dir/data and puts a state over it, logging to
    // dir/log, under the application's management.
    void manage_state(StateOptions options);
    void manage_state() { manage_state(StateOptions{}); }
    // Sends the recording shell's commands to the real dispatcher and its
    // window events to the program's window-event hook.
    void route_commands();
    // Gives the application a client for the enrolled device that trusts the
    // fake server's certificate.
    void install_client();

    app::AppState& state() { return *app.state(); }
    engine::Engine& engine() { return *state().engine; }
    std::int64_t query_int(const std::string& sql);
    std::optional<std::string> query_text(const std::string& sql);
    [[nodiscard]] std::string log_text() const;
    // How many log lines carry the code.
    [[nodiscard]] std::size_t logged(const std::string& code) const;
    [[nodiscard]] int status_changes() const;

    std::string_view device_token;
    TempDir dir;
    FakeServer server;
    FakeClock clock;
    base::TaskPool runtime;
    RecordingShell shell_;
    app::App app{shell_, runtime, clock, app::build_app_context()};
};

}  // namespace support
