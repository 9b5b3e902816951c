#include "app/capture/preview_window.h"

#include "app/problems.h"
#include "app/windows/windows.h"
#include "domain/product.h"
#include "engine/engine.h"

namespace app {

namespace {

void end_review(App& app, const std::string& screenshot_id) {
    AppState& state = *app.state();
    const auto taken = engine::send_screenshot_now(*state.engine, screenshot_id);
    if (!taken) return record_problem(app, taken.error().user_text());
    // Kept, discarded or replaced meanwhile: whoever did that closed it.
    if (!*taken) return;
    state.server.sync_wake->notify();
    if (!close_preview_window(app)) record_problem(app, kPreviewWindowFailed);
}

}  // namespace

shell::WindowDescription preview_window() {
    shell::WindowDescription description;
    description.label = kPreviewLabel;
    description.url = "index.html?view=preview";
    description.title = domain::kProductName;
    description.width = 420;
    description.height = 520;
    description.resizable = false;
    description.maximizable = false;
    description.minimizable = false;
    description.focus = false;
    description.always_on_top = true;
    description.content_protected = true;
    return description;
}

bool close_preview_window(App& app) {
    if (!app.shell.has_window(kPreviewLabel)) return true;
    return app.shell.destroy_window(kPreviewLabel).has_value();
}

bool show_preview_window(App& app) {
    // The shell cannot reload a page; a window left from before is replaced.
    if (app.shell.has_window(kPreviewLabel) && !app.shell.destroy_window(kPreviewLabel)) {
        return false;
    }
    return app.shell.create_window(preview_window()).has_value();
}

void close_preview_at_deadline(App& app, const std::string& screenshot_id,
                               std::chrono::milliseconds delay) {
    // The timer runs on the main thread; the store is reached from a worker.
    (void)app.shell.post_after(delay, [&app, screenshot_id] {
        (void)app.runtime.spawn([&app, screenshot_id] { end_review(app, screenshot_id); });
    });
}

}  // namespace app
