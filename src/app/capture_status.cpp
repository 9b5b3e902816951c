#include "app/capture_status.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "api/agent_reports.h"
#include "app/problems.h"
#include "app/state/api_slot.h"
#include "engine/engine.h"
#include "platform/x11_monitors.h"

namespace app {

namespace {

std::string_view capture_access_text(engine::CaptureAccess access) {
    switch (access) {
        case engine::CaptureAccess::Active:
            return "active";
        case engine::CaptureAccess::NoPermission:
            return "no_permission";
        case engine::CaptureAccess::WaylandUnsupported:
            return "wayland_unsupported";
    }
    return "active";
}

// Only what a capture could really take counts as "active": the X display
// answers and lists its monitors. A session with no display at all and no
// Wayland either (a bare console, a lost X server) cannot be captured for a
// reason the member's desktop permits no fix for here, which the server's
// words name "no_permission"; it is no Wayland session, so it is not
// reported as one.
engine::CaptureAccess check_capture_access(const AppState& state) {
    switch (state.capture.screen_access()) {
        case platform::ScreenAccess::Available:
            return engine::CaptureAccess::Active;
        case platform::ScreenAccess::WaylandWithoutX:
            return engine::CaptureAccess::WaylandUnsupported;
        case platform::ScreenAccess::NoDisplay:
            return engine::CaptureAccess::NoPermission;
    }
    return engine::CaptureAccess::NoPermission;
}

// Keeps the status in the engine state, where the status commands read it;
// false when that lock is poisoned.
bool note_capture_access(engine::Engine& engine, engine::CaptureAccess value) {
    auto locked = engine::lock_engine_state(engine);
    if (!locked) return false;
    (*locked)->capture_access = value;
    return true;
}

// Marks the running report finished, also when it ended by an exception:
// a flag left set would keep every later report from being sent.
class ReportTurn {
  public:
    explicit ReportTurn(CaptureReports& reports) : reports_(reports) {}
    ReportTurn(const ReportTurn&) = delete;
    ReportTurn& operator=(const ReportTurn&) = delete;
    ~ReportTurn() {
        if (done_) return;
        const std::lock_guard lock(reports_.mutex);
        reports_.in_flight = false;
        reports_.again = false;
    }
    // True when another report was asked for meanwhile; otherwise ends the turn.
    bool another() {
        const std::lock_guard lock(reports_.mutex);
        if (std::exchange(reports_.again, false)) return true;
        reports_.in_flight = false;
        done_ = true;
        return false;
    }

  private:
    CaptureReports& reports_;
    bool done_ = false;
};

void run_capture_reports(App& app) {
    AppState& state = *app.state();
    ReportTurn turn(state.server.capture_reports);
    do {
        (void)report_capture_status(app, *state.engine);
    } while (turn.another());
}

}  // namespace

bool report_capture_status(App& app, engine::Engine& engine) {
    AppState* state = app.state();
    if (state == nullptr) return false;
    const engine::CaptureAccess value = check_capture_access(*state);
    const bool capturing = value == engine::CaptureAccess::Active;

    if (!note_capture_access(engine, value)) return capturing;
    if (auto last = state->server.api.last_capture_status.lock(); last && **last == value)
        return capturing;

    auto client = current_api_client(state->server.api);
    if (!client) return capturing;
    auto sent = api::send_capture_status(*client, capture_access_text(value));
    client.reset();
    if (sent) {
        if (auto last = state->server.api.last_capture_status.lock()) **last = value;
    } else {
        record_problem(app, sent.error().user_text());
    }
    return capturing;
}

void request_capture_status_report(App& app) {
    AppState* state = app.state();
    if (state == nullptr) return;
    (void)note_capture_access(*state->engine, check_capture_access(*state));
    CaptureReports& reports = state->server.capture_reports;
    {
        const std::lock_guard lock(reports.mutex);
        if (reports.in_flight) {
            reports.again = true;
            return;
        }
        reports.in_flight = true;
    }
    if (!app.network.spawn([&app] { run_capture_reports(app); })) {
        // Shutting down: nothing more is reported.
        const std::lock_guard lock(reports.mutex);
        reports.in_flight = false;
    }
}

}  // namespace app
