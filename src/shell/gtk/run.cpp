#include "shell/gtk/run.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <utility>

#include "shell/gtk/gtk_shell.h"

namespace shell::gtk {

std::string RunError::user_text() const {
    switch (kind) {
        case RunErrorKind::NoDisplay:
            return "Failed to initialize GTK: " + detail;
        case RunErrorKind::Setup:
            break;
    }
    return "Failed to setup app: " + detail;
}

void tune_web_process() noexcept {
    g_setenv("JSC_useBaselineJIT", "false", FALSE);
    g_setenv("JSC_numberOfGCMarkers", "1", FALSE);
}

std::expected<int, RunError> run(const ShellConfig& config, Hooks hooks) {
    if (g_get_prgname() == nullptr) g_set_prgname(config.app_id.c_str());
    if (g_get_application_name() == nullptr) g_set_application_name(config.product_name.c_str());
    // Before the display opens; GDK_BACKEND, where set, still chooses among
    // these.
    if (config.prefer_x11) gdk_set_allowed_backends("x11,wayland");
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        return std::unexpected(RunError{RunErrorKind::NoDisplay, "cannot open the display"});
    }
    GtkShell shell(config, std::move(hooks));
    return shell.run();
}

}  // namespace shell::gtk
