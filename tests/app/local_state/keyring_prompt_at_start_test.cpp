// The start of an enrolled agent whose keyring shows an unlock prompt that
// nobody answers, on a private session bus with a keyring of the test's own:
// the tray and the popover's half of the start do not wait for it, and the
// keyring's silence becomes the problem the recovery sheet offers to retry.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "api/credential.h"
#include "app/state/api_slot.h"
#include "app/windows/popover.h"
#include "engine/engine.h"
#include "support/app_fixture.h"
#include "support/pools.h"
#include "support/silent_keyring.h"

namespace {

using namespace std::chrono_literals;
using domain::StateProblem;

const auto* const kBus = ::testing::AddGlobalTestEnvironment(new support::PrivateSessionBus);

class KeyringPromptAtStart : public support::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The real keyring path, with a limit short enough for a test.
        app.read_device_token = [](const std::string& device_id) {
            return api::read_device_token(*api::open_device_credential(device_id), 300ms);
        };
        enroll();
    }
    std::optional<StateProblem> problem() { return engine::state_problem(*state().engine).value(); }

    std::optional<support::SilentKeyring> keyring{std::in_place};
};

// The limit is only a safety net: the pool is idle at once when nothing on
// it waits for the keyring. The waiting thread is left to end by itself, so
// that a pool that stays busy does not hold the test.
bool idle_soon(base::TaskPool& pool) {
    auto done = std::make_shared<std::promise<void>>();
    auto idle = done->get_future();
    std::thread([&pool, done] {
        pool.wait_idle();
        done->set_value();
    }).detach();
    return idle.wait_for(10s) == std::future_status::ready;
}

TEST_F(KeyringPromptAtStart, TheTrayComesFirstAndTheSilentKeyringIsKeychainUnavailable) {
    ASSERT_TRUE(keyring->owned()) << "the test's keyring did not get its name";
    shell_.set_post_mode(support::RecordingShell::PostMode::Deferred);
    ASSERT_TRUE(shell_.run_setup());
    const bool first_half_free = idle_soon(runtime);
    // Otherwise the first half waits on the prompt: the keyring going away
    // ends the prompt, so that the test can end.
    const int prompts_before_tray = keyring ? keyring->prompts_started() : 1;
    if (!first_half_free) keyring.reset();
    runtime.wait_idle();
    EXPECT_TRUE(first_half_free) << "the start waited for the keyring's prompt";
    EXPECT_EQ(prompts_before_tray, 0) << "the keyring was asked before the tray was built";
    shell_.run_posted();
    shell_.set_post_mode(support::RecordingShell::PostMode::Immediate);
    ASSERT_FALSE(setup.failure()) << *setup.failure();
    EXPECT_TRUE(shell_.tray_items().has_value());

    support::wait_for_pools(app);
    EXPECT_EQ(problem(), StateProblem::KeychainUnavailable);
    EXPECT_EQ(logged("keychain_unavailable"), 1U) << log_text();
    EXPECT_FALSE(app::current_api_client(state().server.api).has_value());
    // The popover shows the recovery sheet once its page has its height.
    advance(app::kPendingShowDelay);
    ASSERT_TRUE(shell_.window(app::kPopoverLabel).has_value());
    EXPECT_TRUE(shell_.window(app::kPopoverLabel)->visible);

    // Try again while the prompt is still open: the retry meets the same
    // limit, answers, and the problem stays.
    const auto retried = shell_.call_command("retry_local_state", shell::Json::object());
    EXPECT_TRUE(idle_soon(runtime)) << "the retry waited for the keyring's prompt";
    support::wait_for_pools(app);
    ASSERT_TRUE(retried->answered);
    EXPECT_TRUE(retried->ok) << retried->value;
    EXPECT_EQ(problem(), StateProblem::KeychainUnavailable);
    EXPECT_EQ(logged("keychain_unavailable"), 2U) << log_text();
}

}  // namespace
