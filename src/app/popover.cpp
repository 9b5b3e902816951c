#include "app/popover.h"

#include "app/problems.h"

namespace app {

void show_popover(App& app) {
    if (!app.shell.has_window(kPopoverLabel)) {
        report_failure(app, "popover_window_missing");
        return;
    }
    if (!app.shell.show_window(kPopoverLabel)) {
        report_failure(app, "popover_show_failed");
        return;
    }
    if (!app.shell.focus_window(kPopoverLabel)) report_failure(app, "popover_focus_failed");
}

void hide_popover(App& app) {
    if (!app.shell.has_window(kPopoverLabel)) return;
    if (!app.shell.hide_window(kPopoverLabel)) report_failure(app, "popover_hide_failed");
}

}  // namespace app
