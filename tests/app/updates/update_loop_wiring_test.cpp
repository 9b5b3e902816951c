// The update loop wired to the application: the round's view of the engine,
// the popover and the log, on a fake clock against the fake server, which
// offers a package signed at test time with the real minisign command. The
// round's own decisions are tested in tests/updates.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/updates/update_loop.h"
#include "base/random.h"
#include "child_output.h"
#include "engine/operation_guard.h"
#include "engine/timer.h"
#include "signing.h"
#include "support/server_app_fixture.h"
#include "updates/install.h"

namespace {

using namespace std::chrono_literals;
using engine::UpdateReadiness;
using nlohmann::json;
using support::ScriptedAnswer;

// Thrown in place of the real restart, which replaces the process and so
// never returns.
struct Restarted {};

class RecordingRestartHost : public app::AppUpdateHost {
  public:
    using AppUpdateHost::AppUpdateHost;
    void restart(const std::filesystem::path& executable) override {
        restarts.push_back(executable);
        throw Restarted{};
    }
    std::vector<std::filesystem::path> restarts;
};

// A host whose enrollment cannot be read, for a streak of failed rounds.
class FailingHost : public app::AppUpdateHost {
  public:
    using AppUpdateHost::AppUpdateHost;
    std::expected<std::optional<std::string>, engine::EngineError> enrolled_server() override {
        if (fails) return std::unexpected(engine::EngineError::poisoned());
        return std::optional<std::string>();
    }
    bool fails = true;
};

class UpdateLoop : public support::ServerAppFixture {
  protected:
    void SetUp() override {
        without_keyring();
        manage_state({.enrollment = Enrollment::AtServer});
        if (HasFatalFailure()) return;
        updates_test::write_file(executable, "the running build");
        config.key = *updates::parse_minisign_key(signer.public_key());
        config.running_version = "0.6.8";
        config.executable = executable;
        config.fetch = {.ca_pem = server.ca_pem()};
        shell::WindowDescription popover;
        popover.label = "main";
        popover.visible = false;
        ASSERT_TRUE(shell_.create_window(popover));
    }

    void offer(const std::string& version, const std::string& package) {
        server.answer(
            "GET", "/downloads/latest.json",
            ScriptedAnswer{.body = json{{"version", version},
                                        {"url", server.origin() + "/downloads/halyx-" + version},
                                        {"signature", signer.sign(package, "version:" + version)},
                                        {"size", package.size()}}
                                       .dump()});
        server.answer("GET", "/downloads/halyx-" + version, ScriptedAnswer{.body = package});
    }
    void tick() {
        app::run_update_tick(app, loop, host, config);
        clock.advance(updates::kRoundInterval);
    }
    engine::EngineState engine_state() { return **engine::lock_engine_state(engine()); }

    updates_test::SigningKey signer;
    const std::filesystem::path executable = dir / "vostrel-halyx";
    updates::UpdaterConfig config;
    RecordingRestartHost host{app, {"vostrel-halyx", "--from-login"}};
    app::UpdateLoopState loop;
    base::SodiumRandom random;
};

TEST(UpdateLoopTiming, RoundsFollowFiveSecondsApartAndALongRoundIsNotMadeUp) {
    const base::MonoTime due{std::chrono::seconds(100)};
    EXPECT_EQ(app::next_update_due(due, due + 1s), due + 5s);
    EXPECT_EQ(app::next_update_due(due, due + 5s), due + 5s);
    EXPECT_EQ(app::next_update_due(due, due + 42s), due + 42s);  // at once, then 5 s from there
}

TEST_F(UpdateLoop, APackageWaitsForThePauseThePopoverAndTheNoteThenInstallsAndRestarts) {
    offer("0.6.10", "the new build");
    ASSERT_TRUE(engine::start_or_resume(engine(), clock.now(), random));
    tick();
    EXPECT_EQ(engine_state().update_readiness, UpdateReadiness::ReadyAndHeld);
    EXPECT_EQ(updates_test::read_file(executable), "the running build");
    EXPECT_GE(status_changes(), 1);

    ASSERT_TRUE(engine::stop_timer_at(engine(), clock.now()));
    ASSERT_TRUE(shell_.show_window("main"));
    tick();
    ASSERT_TRUE(shell_.hide_window("main"));
    ASSERT_TRUE(engine::store_note_draft(engine(), "half a thought"));
    tick();
    {
        auto guard = engine::begin_operation(state().engine);
        ASSERT_TRUE(guard && *guard);
        ASSERT_TRUE(engine::store_note_draft(engine(), ""));
        tick();
    }
    EXPECT_EQ(updates_test::read_file(executable), "the running build");
    EXPECT_TRUE(host.restarts.empty());

    EXPECT_THROW(tick(), Restarted);
    EXPECT_EQ(updates_test::read_file(executable), "the new build");
    EXPECT_EQ(host.restarts, std::vector<std::filesystem::path>{executable});
    EXPECT_EQ(logged("update_installing"), 1u);
    // While the installation runs, new operations are refused.
    const auto refused = engine::begin_operation(state().engine);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
    EXPECT_EQ(server.requests_to("/downloads/halyx-0.6.10").size(), 1u);
}

// An open popover may hold what the member is typing: one whose state the
// shell cannot tell holds the installation as an open one does.
TEST_F(UpdateLoop, APopoverTheShellCannotReportOnHoldsTheInstallation) {
    offer("0.6.10", "the new build");
    shell_.fail(support::RecordingShell::Operation::WindowVisible, "no answer");
    EXPECT_NO_THROW(tick());
    EXPECT_NO_THROW(tick());
    EXPECT_EQ(engine_state().update_readiness, UpdateReadiness::ReadyAndHeld);
    EXPECT_EQ(updates_test::read_file(executable), "the running build");
    EXPECT_TRUE(host.restarts.empty());

    shell_.fail(support::RecordingShell::Operation::WindowVisible, std::nullopt);
    EXPECT_THROW(tick(), Restarted);
    EXPECT_EQ(updates_test::read_file(executable), "the new build");
}

TEST_F(UpdateLoop, AComputerThatIsNotEnrolledOrRevokedChecksNothing) {
    engine::lock_engine_state(engine()).value()->device_revoked = true;
    tick();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(engine_state().update_readiness, UpdateReadiness::None);
    engine::lock_engine_state(engine()).value()->device_revoked = false;
    tick();
    EXPECT_EQ(server.requests_to("/downloads/latest.json").size(), 1u);
}

TEST_F(UpdateLoop, AStreakOfFailedRoundsIsLoggedOnce) {
    FailingHost failing{app, {}};
    for (int i = 0; i < 3; ++i) app::run_update_tick(app, loop, failing, config);
    EXPECT_EQ(logged("update_round_failed"), 1u);
    failing.fails = false;
    app::run_update_tick(app, loop, failing, config);
    failing.fails = true;
    app::run_update_tick(app, loop, failing, config);
    EXPECT_EQ(logged("update_round_failed"), 2u);
}

TEST_F(UpdateLoop, OnlyABuildWithAKeyInEitherFormUpdates) {
    ASSERT_FALSE(app.context.updater_public_key) << "the test build carries no updater key";
    EXPECT_FALSE(app::spawn_update_loop(app, {}));  // fail closed
    EXPECT_FALSE(app::updater_config(app, std::nullopt, executable));
    EXPECT_EQ(log_text(), "");
    EXPECT_FALSE(app::updater_config(app, "not a minisign key", executable));
    EXPECT_EQ(logged("update_key_invalid"), 1u);

    // The key line, and the Base64 of the whole key file as servers publish it.
    for (const auto& key : {signer.public_key(), signer.public_key_file_base64()}) {
        const auto updater = app::updater_config(app, key, executable);
        ASSERT_TRUE(updater) << key;
        EXPECT_EQ(updater->running_version, "0.6.8");
        EXPECT_EQ(updater->executable, executable);
    }
    EXPECT_EQ(logged("update_key_invalid"), 1u);
    // Without a known executable the loop still checks, and an offered
    // update asks the member to reinstall.
    const auto unknown = app::updater_config(app, signer.public_key(), std::nullopt);
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->executable);
}

TEST_F(UpdateLoop, AnInstallationThisUserMayNotReplaceStillChecksAndAsksToReinstall) {
    // As where the package manager owns the installation.
    auto shared = app::updater_config(app, signer.public_key(), dir / "missing" / "vostrel-halyx");
    ASSERT_TRUE(shared);
    EXPECT_EQ(logged("update_executable_not_writable"), 1u);
    EXPECT_FALSE(shared->executable);
    shared->fetch = config.fetch;

    offer("0.6.10", "the new build");
    app::run_update_tick(app, loop, host, *shared);
    EXPECT_EQ(engine_state().update_readiness, UpdateReadiness::Reinstall);
    EXPECT_EQ(server.requests_to("/downloads/latest.json").size(), 1u);
    EXPECT_TRUE(server.requests_to("/downloads/halyx-0.6.10").empty());
    EXPECT_GE(status_changes(), 1);
}

TEST_F(UpdateLoop, TheRestartAfterAnUpdateLeavesTheInvitationLinkOut) {
    // The link of the first start was reviewed then; after an update it
    // would be offered again.
    app::AppUpdateHost started{app,
                               {"vostrel-halyx", "quenmarlo://enroll?server=https://team.example",
                                "--automation", "QUENMARLO:join", "https://team.example"}};
    EXPECT_EQ(updates_test::output_of_child([&] { started.restart(HALYX_TINY_PROGRAM_OLD); }),
              "old --automation https://team.example\n");
}

TEST_F(UpdateLoop, AStartRemovesWhatAnInterruptedInstallationLeft) {
    const auto self = updates::running_executable();
    ASSERT_TRUE(self);
    const auto left_over = self->parent_path() / ('.' + self->filename().string() + ".update-42");
    updates_test::write_file(left_over, "half a build");
    ASSERT_TRUE(std::filesystem::exists(left_over));
    EXPECT_FALSE(app::spawn_update_loop(app, {}));
    EXPECT_FALSE(std::filesystem::exists(left_over));
    std::filesystem::remove(left_over);
}

}  // namespace
