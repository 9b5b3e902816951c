#include "app/status_changed.h"

#include "app/problems.h"

namespace app {

void emit_status_changed(App& app) {
    log_activity_not_saved(app);
    // The tray menu lives on the main thread; after the loop ended there is
    // nothing to refresh.
    (void)app.shell.post([&app] {
        AppState* state = app.state();
        if (state == nullptr) return;
        if (auto* refresh = state->refresh_on_status_changed.load()) refresh(app);
    });
    (void)app.shell.emit("status-changed", nullptr);
}

}  // namespace app
