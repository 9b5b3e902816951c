#include "support/server_app_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "api/client.h"
#include "app/commands/dispatcher.h"
#include "app/state/api_slot.h"
#include "app/windows/window_events.h"
#include "base/random.h"
#include "engine/store_access.h"
#include "store/open.h"
#include "support/pools.h"
#include "support/store_fixture.h"

namespace support {

namespace fs = std::filesystem;

ServerAppFixture::ServerAppFixture(std::string_view token, std::size_t workers)
    : device_token(token), runtime(workers) {
    // The shell's timers fire only when the test moves the fake clock on.
    shell_.use_clock(clock);
}

void ServerAppFixture::TearDown() { support::wait_for_pools(app); }

void ServerAppFixture::without_keyring() {
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
}

void ServerAppFixture::manage_state(StateOptions options) {
    base::init_sodium();
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "log");
    auto db = store::open_store(dir / "data");
    ASSERT_TRUE(db);
    switch (options.enrollment) {
        case Enrollment::None:
            break;
        case Enrollment::Default:
            insert_enrollment(*db);
            break;
        case Enrollment::AtServer:
            insert_enrollment(*db, {.server_url = server.origin()});
            break;
    }
    auto state = std::make_unique<app::AppState>();
    state->data_dir = dir / "data";
    state->log_dir = dir / "log";
    state->engine = std::make_shared<engine::Engine>(std::move(*db), std::nullopt);
    if (options.trust_server) state->server.api.http_settings.ca_pem = server.ca_pem();
    app.manage(std::move(state));
}

void ServerAppFixture::route_commands() {
    shell::Hooks hooks;
    hooks.command = [this](shell::Shell&, shell::CommandCall call) {
        return app::dispatch_command(app, std::move(call));
    };
    hooks.window_event = [this](shell::Shell&, const std::string& label,
                                const shell::WindowEvent& event) {
        return app::handle_window_event(app, label, event);
    };
    shell_.set_hooks(std::move(hooks));
}

void ServerAppFixture::install_client() {
    auto client =
        api::api_client_with_token(server.origin(), kDeviceId, base::SecretBuffer(device_token),
                                   api::HttpSettings{server.ca_pem(), std::nullopt});
    ASSERT_TRUE(client);
    app::install_api_client(state().server.api, state().status.totals_window, std::move(*client));
}

std::int64_t ServerAppFixture::query_int(const std::string& sql) {
    auto db = engine::lock_store(engine());
    return support::query_int(**db, sql);
}

std::optional<std::string> ServerAppFixture::query_text(const std::string& sql) {
    auto db = engine::lock_store(engine());
    return support::query_text(**db, sql);
}

std::string ServerAppFixture::log_text() const {
    std::ifstream in(dir / "log" / "agent.log");
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t ServerAppFixture::logged(const std::string& code) const {
    const std::string text = log_text();
    const std::string line_end = " " + code + "\n";
    std::size_t count = 0;
    for (auto at = text.find(line_end); at != std::string::npos; at = text.find(line_end, at + 1)) {
        ++count;
    }
    return count;
}

int ServerAppFixture::status_changes() const {
    int count = 0;
    for (const auto& e : shell_.emitted()) count += e.event == "status-changed" ? 1 : 0;
    return count;
}

}  // namespace support
