// The owner window as the desk opens it, and what tells the owner view to
// lock: its close button, a sleep or a long idle spell seen by the tick loop
// on a fake clock, and the desk's sign-in and sign-out.
#include <gtest/gtest.h>

#include "app/timer/tick.h"
#include "app/windows/window_events.h"
#include "app/windows/windows.h"
#include "base/random.h"
#include "support/server_app_fixture.h"

namespace {

using namespace std::chrono_literals;

class OwnerWindow : public support::ServerAppFixture {
  protected:
    void SetUp() override {
        without_keyring();
        manage_state();
        if (HasFatalFailure()) return;
        loop = app::start_tick_loop(clock);
    }

    void tick(std::uint64_t idle_seconds = 0) {
        app::run_tick(app, loop, [idle_seconds] { return std::optional(idle_seconds); }, random);
        clock.advance(app::kTickPeriod);
    }
    std::vector<std::string> locks() const {
        std::vector<std::string> reasons;
        for (const auto& e : shell_.emitted()) {
            if (e.event != "owner-lock") continue;
            EXPECT_EQ(e.target, std::optional<std::string>("owner"))
                << "only the owner window hears it";
            reasons.push_back(e.payload.get<std::string>());
        }
        return reasons;
    }
    std::optional<std::string> last_problem() {
        return engine::lock_engine_state(engine()).value()->last_problem;
    }

    app::TickLoopState loop;
    base::SodiumRandom random;
};

TEST_F(OwnerWindow, ASleepOfMoreThanThirtySecondsLocksTheOwnerView) {
    ASSERT_TRUE(app::show_owner_window(app));
    ASSERT_TRUE(shell_.window("owner"));
    tick();
    clock.sleep(30s);
    tick();
    EXPECT_TRUE(locks().empty());
    clock.sleep(31s);
    tick(5000);  // asleep and idle: the sleep is what is reported
    EXPECT_EQ(locks(), std::vector<std::string>{"slept"});
}

TEST_F(OwnerWindow, FifteenIdleMinutesLockTheOwnerViewOnEveryTickTenDoNot) {
    ASSERT_TRUE(app::show_owner_window(app));
    tick(10 * 60);
    tick(15 * 60 - 1);
    EXPECT_TRUE(locks().empty());
    tick(15 * 60);
    tick(15 * 60 + 15);
    tick(3);  // input came back
    EXPECT_EQ(locks(), (std::vector<std::string>{"idle", "idle"}));
}

TEST_F(OwnerWindow, WithoutAnOwnerWindowNothingIsSentAndNothingIsAProblem) {
    tick();
    clock.sleep(1h);
    tick(3600);
    EXPECT_TRUE(locks().empty());
    EXPECT_EQ(last_problem(), std::nullopt);
    EXPECT_TRUE(app::emit_owner_lock(app, "idle"));
}

TEST_F(OwnerWindow, TheCloseButtonLocksAndHidesTheSignOutLocksAndDestroys) {
    ASSERT_TRUE(app::show_owner_window(app));
    shell::Hooks hooks;
    hooks.window_event = [this](shell::Shell&, const std::string& label,
                                const shell::WindowEvent& event) {
        return app::handle_window_event(app, label, event);
    };
    shell_.set_hooks(std::move(hooks));
    shell_.user_closes("owner");
    EXPECT_EQ(locks(), std::vector<std::string>{"closed"});
    ASSERT_TRUE(shell_.window("owner"));
    EXPECT_FALSE(shell_.window("owner")->visible);
    ASSERT_TRUE(app::show_owner_window(app));
    EXPECT_TRUE(shell_.window("owner")->visible);
    EXPECT_EQ(shell_.created_labels(), std::vector<std::string>{"owner"});  // the same window

    ASSERT_TRUE(app::lock_owner_window(app));
    EXPECT_EQ(locks(), (std::vector<std::string>{"closed", "closed"}));
    EXPECT_FALSE(shell_.window("owner"));
}

}  // namespace
