#pragma once
// The update loop: every 5 s one update round over the agent's engine and
// windows; the round itself (checks, holding, installing) is updates/round.h.
// It starts only in a build that carries the updater's public key; where
// this user may not replace the executable it still checks, so that the
// member hears that an update waits to be installed by hand.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop.h"
#include "app/state.h"
#include "updates/round.h"

namespace app {

// The round's view of the agent: the enrollment, the readiness byte and the
// installing flag of the engine, the popover, the log and the status event;
// the restart starts the new executable with the process's arguments less
// any invitation link, which was dealt with at the first start.
class AppUpdateHost : public updates::UpdateHost {
  public:
    AppUpdateHost(App& app, const std::vector<std::string>& arguments);

    std::expected<std::optional<std::string>, engine::EngineError> enrolled_server() override;
    std::expected<void, engine::EngineError> set_readiness(
        engine::UpdateReadiness readiness) override;
    bool popover_visible() override;
    std::expected<bool, engine::EngineError> begin_installing() override;
    void clear_installing() override;
    void report_failure(std::string_view code) override;
    void status_changed() override;
    void restart(const std::filesystem::path& executable) override;

  private:
    App& app_;
    std::vector<std::string> arguments_;
};

// When the round after the one due at `due` is due, the round having ended
// at `ended`: 5 s later, or at once when the round outlasted that, with the
// rounds after it 5 s apart from then on (missed rounds are not made up).
[[nodiscard]] base::MonoTime next_update_due(base::MonoTime due, base::MonoTime ended);

// The loop's state between rounds.
struct UpdateLoopState {
    updates::UpdateSchedule schedule;
    // Whether the round before failed: a streak of failures is logged once.
    bool failing = false;
};

// One round, its error logged as "update_round_failed" once per streak.
void run_update_tick(App& app, UpdateLoopState& loop, updates::UpdateHost& host,
                     const updates::UpdaterConfig& config);

// Rounds until `control` asks it to stop: the first at once.
void run_update_loop(App& app, LoopControl& control, updates::UpdateHost& host,
                     const updates::UpdaterConfig& config);

// The updater as this build's key (the context's updater_public_key) and
// this installation allow it: none without a key (nothing is ever updated)
// or with a key that is neither a minisign key line nor the Base64 of a
// whole public-key file ("update_key_invalid"). `executable` is the running
// one, none when it cannot be found; the updater is given none either when
// this user may not replace it ("update_executable_not_writable", as where
// the package manager owns the installation), and an offered update then
// asks the member to reinstall. Each is logged at most once, here.
[[nodiscard]] std::optional<updates::UpdaterConfig> updater_config(
    App& app, const std::optional<std::string>& public_key,
    const std::optional<std::filesystem::path>& executable);

// Removes what an interrupted installation left beside the executable, then
// starts the loop on a thread of its own when updater_config() gives one;
// `arguments` are the process's, for the restart.
std::shared_ptr<LoopControl> spawn_update_loop(App& app, std::vector<std::string> arguments);

}  // namespace app
