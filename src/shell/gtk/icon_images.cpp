#include "shell/gtk/icon_images.h"

#include <gtk/gtk.h>

#include <vector>

namespace shell::gtk {

handles::GObjectPtr<GdkPixbuf> pixbuf_of(const IconImage& image) {
    // The drawings live as long as the program, but a copy keeps the pixbuf
    // from relying on that.
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    auto pixbuf = handles::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.size, image.size, 4 * image.size));
    g_bytes_unref(bytes);
    return pixbuf;
}

void set_window_icons(std::span<const IconImage> images) {
    std::vector<handles::GObjectPtr<GdkPixbuf>> pixbufs;
    GList* list = nullptr;
    for (const auto& image : images) {
        pixbufs.push_back(pixbuf_of(image));
        list = g_list_append(list, pixbufs.back().get());
    }
    // GTK takes references of its own.
    gtk_window_set_default_icon_list(list);
    g_list_free(list);
}

}  // namespace shell::gtk
