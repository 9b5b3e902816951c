#include "app/sync/sync_task.h"

#include "app/connection/connection_change.h"
#include "app/connection/revocation.h"
#include "app/loop.h"
#include "app/problems.h"
#include "app/state/api_slot.h"
#include "app/state/totals_window.h"
#include "app/status_changed.h"

namespace app {

bool AppSyncHost::set_connection_state(engine::Connection state) {
    return app::set_connection_state(app_, state);
}

void AppSyncHost::emit_status_changed() { app::emit_status_changed(app_); }

base::DateTime AppSyncHost::now() const { return app_.clock.now(); }

std::optional<api::ApiClient> AppSyncHost::current_client() {
    return current_api_client(state_.server.api);
}

bool AppSyncHost::mark_device_revoked(const domain::EnrollmentAskedFor& asked) {
    return app::mark_device_revoked(app_, asked);
}

void AppSyncHost::set_problem(std::optional<std::string> text) {
    if (text) return record_problem(app_, std::move(*text));
    // record_problem takes a text; clearing goes straight to the state.
    auto state = engine::lock_engine_state(*state_.engine);
    if (!state) return emit_agent_failure(app_, state.error().user_text());
    (**state).last_problem.reset();
}

void AppSyncHost::report_failure(std::string_view code) { app::report_failure(app_, code); }

void AppSyncHost::wake_sync() { state_.server.sync_wake->notify(); }

std::optional<synchro::SyncHost::TotalsRequest> AppSyncHost::take_totals_request() {
    auto record = app::take_totals_request(state_.status.totals_window);
    if (!record) return std::nullopt;
    TotalsRequest request;
    request.requested = record->requested;
    request.refresh_requested = record->refresh_requested;
    if (record->last_attempt) {
        request.last = LastFetch{record->last_attempt->moment, record->last_attempt->window,
                                 record->last_attempt->succeeded};
    }
    return request;
}

void AppSyncHost::request_totals_refresh() {
    app::request_totals_refresh(state_.status.totals_window);
}

void AppSyncHost::record_totals_fetch(const LastFetch& fetch) {
    record_totals_attempt(state_.status.totals_window,
                          TotalsAttempt{fetch.at, fetch.window, fetch.ok});
}

namespace {

// Sleeps on sync_wake until a deadline on app.clock's monotonic time. The
// signal waits on the steady clock, so the remaining time is carried over.
class WakeWaiter final : public synchro::Waiter {
  public:
    WakeWaiter(const base::Clock& clock, base::Signal& wake) : clock_(clock), wake_(wake) {}
    bool wait_until(base::MonoTime deadline) override {
        return wait_until_due(clock_, wake_, deadline);
    }

  private:
    const base::Clock& clock_;
    base::Signal& wake_;
};

}  // namespace

void run_sync_loop(App& app, std::mutex& sync_lock, SyncLoopControl& control) {
    AppState& state = *app.state();
    // Kept alive here: the signal outlives any replacement of the field.
    std::shared_ptr<base::Signal> wake = state.server.sync_wake;
    AppSyncHost host(app, state);
    WakeWaiter waiter(app.clock, *wake);
    synchro::LoopMemory memory;
    synchro::SyncOutcome last = synchro::SyncOutcome::finished();
    synchro::drive_sync_loop(
        app.clock, waiter,
        [&] {
            last = synchro::run_sync_iteration(*state.engine, host, app.clock, sync_lock, memory);
            return last;
        },
        [&] {
            emit_status_changed(app);
            if (control.after_iteration) control.after_iteration(last);
        },
        [&] { return control.stopping.load(); });
}

std::shared_ptr<SyncLoopControl> spawn_sync_loop(App& app, std::mutex& sync_lock) {
    return spawn_loop<SyncLoopControl>(
        [&app, &sync_lock](SyncLoopControl& control) { run_sync_loop(app, sync_lock, control); });
}

}  // namespace app
