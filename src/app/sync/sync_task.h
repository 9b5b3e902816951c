#pragma once
// The synchronisation loop as the application runs it: a thread of its own
// that sleeps on AppState::sync_wake with deadlines on app.clock.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "app/state.h"
#include "sync/loop.h"

namespace app {

// What the loop needs of the application, answered by this one.
class AppSyncHost final : public synchro::SyncHost {
  public:
    AppSyncHost(App& app, AppState& state) : app_(app), state_(state) {}

    bool set_connection_state(engine::Connection state) override;
    void emit_status_changed() override;
    [[nodiscard]] base::DateTime now() const override;
    std::optional<api::ApiClient> current_client() override;
    bool mark_device_revoked(const domain::EnrollmentAskedFor& asked) override;
    void set_problem(std::optional<std::string> text) override;
    void report_failure(std::string_view code) override;
    void wake_sync() override;
    std::optional<TotalsRequest> take_totals_request() override;
    void request_totals_refresh() override;
    void record_totals_fetch(const LastFetch& fetch) override;

  private:
    App& app_;
    AppState& state_;
};

// Stops the loop and lets a test follow its iterations.
struct SyncLoopControl {
    std::atomic<bool> stopping{false};
    // Called on the loop's thread after each iteration's "status-changed".
    std::function<void(const synchro::SyncOutcome&)> after_iteration;
};

// Runs the loop on the calling thread until stopped: each iteration cleans
// the outbox, runs a round while holding `sync_lock` (the lock a
// sent-screenshot deletion takes too), keeps the bookkeeping and fetches the
// totals; then "status-changed" and a wait on sync_wake. AppState must be
// under management.
void run_sync_loop(App& app, std::mutex& sync_lock, SyncLoopControl& control);

// Starts run_sync_loop on a thread of its own, detached, for the life of
// the process; the answer can stop it.
std::shared_ptr<SyncLoopControl> spawn_sync_loop(App& app, std::mutex& sync_lock);

}  // namespace app
