#pragma once
// An application handle with its state under management over a real store,
// the recording shell, a fake clock and the fake organisation server, with
// the enrolled device's client installed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <future>

#include "api/client.h"
#include "app/api_slot.h"
#include "app/context.h"
#include "app/state.h"
#include "base/random.h"
#include "store/open.h"
#include "support/fake_clock.h"
#include "support/fake_server.h"
#include "support/recording_shell.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace sync_app_test {

namespace fs = std::filesystem;

inline constexpr std::string_view kToken = "dev-token-sync-41";

class SyncApp : public ::testing::Test {
protected:
    void SetUp() override {
        base::init_sodium();
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "log");
        auto db = store::open_store(dir / "data");
        ASSERT_TRUE(db);
        support::insert_enrollment(*db);
        auto state = std::make_unique<app::AppState>();
        state->data_dir = dir / "data";
        state->log_dir = dir / "log";
        state->engine = std::make_shared<engine::Engine>(std::move(*db), std::nullopt);
        app.manage(std::move(state));
    }

    void install_client() {
        auto client = api::api_client_with_token(server.origin(), support::kDeviceId,
                                                 base::SecretBuffer(kToken),
                                                 api::HttpSettings{server.ca_pem(), std::nullopt});
        ASSERT_TRUE(client);
        app::install_api_client(state(), std::move(*client));
    }

    app::AppState& state() { return *app.state(); }

    void exec(const std::string& sql) {
        auto guard = state().engine->store.lock();
        ASSERT_TRUE((**guard).execute_batch(sql));
    }
    std::optional<std::string> text(const std::string& sql) {
        auto guard = state().engine->store.lock();
        return support::query_text(**guard, sql);
    }

    std::size_t status_changes() const {
        std::size_t n = 0;
        for (const auto& e : shell_.emitted()) n += e.event == "status-changed";
        return n;
    }

    // Runs a command body on this thread and answers (ok, value).
    template <class Body>
    std::pair<bool, shell::Json> run_command(Body body, const std::string& name) {
        std::pair<bool, shell::Json> answer{false, "unanswered"};
        shell::CommandCall call;
        call.name = name;
        call.responder = shell::Responder([&](bool ok, shell::Json value) { answer = {ok, std::move(value)}; });
        body(app, call);
        return answer;
    }

    support::TempDir dir;
    support::FakeServer server;
    support::FakeClock clock;
    base::TaskPool runtime{1};
    support::RecordingShell shell_;
    app::App app{shell_, runtime, clock, app::build_app_context()};
};

}  // namespace sync_app_test
