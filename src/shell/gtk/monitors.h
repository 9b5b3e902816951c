#pragma once
// The monitors of the default display, as GDK sees them (logical pixels).
#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "shell/shell.h"

namespace shell::gtk {

[[nodiscard]] std::vector<Monitor> display_monitors();
// The monitor that holds most of the window; the primary one (or the first)
// when the window has no X window yet or lies off every monitor.
[[nodiscard]] std::optional<Monitor> window_monitor(GtkWidget* window);

}  // namespace shell::gtk
