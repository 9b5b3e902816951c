#include "app/connection/revocation.h"

#include "app/problems.h"
#include "app/status_changed.h"
#include "app/windows/windows.h"
#include "engine/engine.h"
#include "engine/timer.h"

namespace app {

namespace {

constexpr std::string_view kPreviewCloseFailed =
    base::joined<domain::kProductName, " could not show the screenshot preview.">;

}  // namespace

void mark_device_revoked(App& app) {
    AppState* state = app.state();
    if (state == nullptr) return;
    engine::Engine& engine = *state->engine;
    const base::DateTime now = base::truncate_to_millis(app.clock.now());

    // The flag does not wait on the stop: the server has let the device go
    // either way, and only the flag lets the member enroll it again.
    if (auto stopped = engine::stop_timer_at(engine, now); !stopped) {
        record_problem(app, stopped.error().user_text());
    }
    // PendingPreview keeps its images in SecretBuffers, zeroed on release.
    (void)change_engine_state(app, engine, [](engine::EngineState& s) {
        s.device_revoked = true;
        s.pending_preview.reset();
    });

    if (app.shell.has_window(kPreviewLabel)) {
        if (!app.shell.destroy_window(kPreviewLabel))
            record_problem(app, std::string(kPreviewCloseFailed));
    }
    emit_status_changed(app);
}

}  // namespace app
