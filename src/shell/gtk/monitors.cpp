#include "shell/gtk/monitors.h"

#include <string>

namespace shell::gtk {
namespace {

Rect to_rect(const GdkRectangle& r) { return Rect{r.x, r.y, r.width, r.height}; }

Monitor describe(GdkMonitor* monitor, int index) {
    Monitor out;
    // X servers without EDID data (Xvfb, many virtual machines) give no
    // model; the index still tells monitors apart in a log.
    const char* model = gdk_monitor_get_model(monitor);
    out.name = model != nullptr && *model != '\0' ? model : "monitor " + std::to_string(index);
    GdkRectangle rect;
    gdk_monitor_get_geometry(monitor, &rect);
    out.geometry = to_rect(rect);
    gdk_monitor_get_workarea(monitor, &rect);
    out.work_area = to_rect(rect);
    out.scale = gdk_monitor_get_scale_factor(monitor);
    out.primary = gdk_monitor_is_primary(monitor) != FALSE;
    return out;
}

int index_of(GdkDisplay* display, GdkMonitor* monitor) {
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        if (gdk_display_get_monitor(display, i) == monitor) return i;
    }
    return 0;
}

}  // namespace

std::vector<Monitor> display_monitors() {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return monitors;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        monitors.push_back(describe(gdk_display_get_monitor(display, i), i));
    }
    return monitors;
}

std::optional<Monitor> window_monitor(GtkWidget* window) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* gdk_window = window != nullptr ? gtk_widget_get_window(window) : nullptr) {
        monitor = gdk_display_get_monitor_at_window(display, gdk_window);
    }
    if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor == nullptr) return std::nullopt;
    return describe(monitor, index_of(display, monitor));
}

}  // namespace shell::gtk
