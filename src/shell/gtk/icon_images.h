#pragma once
// The product icon's drawings as GTK takes them: the windows' icon and the
// status icon's picture.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <span>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace shell::gtk {

// A pixbuf over the drawing's pixels, which it copies.
[[nodiscard]] handles::GObjectPtr<GdkPixbuf> pixbuf_of(const IconImage& image);

// Every window made from now on carries these drawings as its icon
// (_NET_WM_ICON), so the window list and the switcher show the product
// whether or not its icon theme is installed.
void set_window_icons(std::span<const IconImage> images);

}  // namespace shell::gtk
