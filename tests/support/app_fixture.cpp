#include "support/app_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <utility>

#include "app/commands/dispatcher.h"
#include "base/random.h"
#include "store/open.h"
#include "support/pools.h"
#include "support/store_fixture.h"

namespace support {

namespace fs = std::filesystem;
using shell::Json;

void AppFixture::SetUp() {
    base::init_sodium();
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    // The agent keeps its desktop entries under these at every start.
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    (void)shell_.create_window(app::build_app_context().main_window);
    // The shell's timers fire when the test moves the fake clock on.
    shell_.use_clock(clock);
    // An enrolled computer finds its device token here instead of in the
    // keyring, and nothing in these tests talks to a server on its own.
    app.read_device_token = [](const std::string&) {
        return std::expected<base::SecretBuffer, api::CredentialProblem>(
            base::SecretBuffer(std::string_view("device-token-of-the-tests")));
    };
    shell_.set_hooks(setup.hooks());
}

void AppFixture::TearDown() { support::wait_for_pools(app); }

void AppFixture::enroll() {
    fs::create_directories(data_dir());
    auto db = store::open_store(data_dir());
    ASSERT_TRUE(db);
    // A closed port on this machine: whatever the agent sends to its server
    // in these tests is refused at once and never leaves the machine.
    insert_enrollment(*db, {.server_url = kLoopbackServerUrl});
}

void AppFixture::advance(base::Duration duration) {
    clock.advance(duration);
    shell_.run_due_timers();
}

void AppFixture::start() {
    begin_start();
    if (HasFatalFailure()) return;
    finish_start();
}

void AppFixture::begin_start() {
    shell_.set_post_mode(RecordingShell::PostMode::Deferred);
    ASSERT_TRUE(shell_.run_setup());
    runtime.wait_idle();
}

void AppFixture::finish_start() {
    shell_.run_posted();
    shell_.set_post_mode(RecordingShell::PostMode::Immediate);
    ASSERT_FALSE(setup.failure()) << *setup.failure();
    // The local state loads after the tray: the start is over once it has.
    wait_for_pools(app);
    shell_.run_posted();
}

void AppFixture::start_enrolled() {
    enroll();
    if (HasFatalFailure()) return;
    start();
}

void AppFixture::dispatch_without_setup() {
    shell::Hooks hooks;
    hooks.command = [this](shell::Shell&, shell::CommandCall call) {
        return app::dispatch_command(app, std::move(call));
    };
    shell_.set_hooks(std::move(hooks));
}

fs::path AppFixture::data_dir() const { return home / "data" / "app.quenmarlo.agent"; }

std::string AppFixture::log_text() const {
    std::ifstream in(home / "state" / "app.quenmarlo.agent" / "agent.log");
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t AppFixture::logged(const std::string& code) const {
    const std::string text = log_text();
    const std::string line_end = " " + code + "\n";
    std::size_t count = 0;
    for (std::size_t at = text.find(line_end); at != std::string::npos;
         at = text.find(line_end, at + 1)) {
        ++count;
    }
    return count;
}

std::shared_ptr<const RecordingShell::Answer> AppFixture::call(const std::string& name, Json args) {
    auto answer = shell_.call_command(name, std::move(args));
    EXPECT_TRUE(answer->handled && answer->answered) << name;
    return answer;
}

Json AppFixture::ok_value(const std::string& name, Json args) {
    auto answer = call(name, std::move(args));
    EXPECT_TRUE(answer->ok) << name << " " << answer->value;
    return answer->value;
}

Json AppFixture::error_value(const std::string& name, Json args) {
    auto answer = call(name, std::move(args));
    EXPECT_FALSE(answer->ok) << name << " " << answer->value;
    return answer->value;
}

}  // namespace support
