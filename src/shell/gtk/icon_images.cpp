#include "shell/gtk/icon_images.h"

#include <gtk/gtk.h>

#include <string>
#include <system_error>
#include <utility>

namespace shell::gtk {

platform::GObjectPtr<GdkPixbuf> pixbuf_of(const IconImage& image) {
    // The drawings live as long as the program, but a copy keeps the pixbuf
    // from relying on that.
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    auto pixbuf = platform::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.size, image.size, 4 * image.size));
    g_bytes_unref(bytes);
    return pixbuf;
}

void set_window_icons(std::span<const IconImage> images) {
    std::vector<platform::GObjectPtr<GdkPixbuf>> pixbufs;
    GList* list = nullptr;
    for (const auto& image : images) {
        pixbufs.push_back(pixbuf_of(image));
        list = g_list_append(list, pixbufs.back().get());
    }
    // GTK takes references of its own.
    gtk_window_set_default_icon_list(list);
    g_list_free(list);
}

Result<IconFolder> IconFolder::write(const std::string& name, const IconImage& image) {
    // Under the runtime folder (0700, the user's own, gone at log-out), with a
    // name of its own for each process.
    std::string pattern =
        (std::filesystem::path(g_get_user_runtime_dir()) / (name + "-tray-XXXXXX")).string();
    if (g_mkdtemp_full(pattern.data(), 0700) == nullptr) {
        return std::unexpected(ShellError{"The tray icon's folder could not be made"});
    }
    IconFolder folder;
    folder.path_ = pattern;
    const std::string file = (folder.path_ / (name + ".png")).string();
    platform::ErrorSlot error;
    if (!gdk_pixbuf_save(pixbuf_of(image).get(), file.c_str(), "png", error.out(), nullptr)) {
        return std::unexpected(
            ShellError{"The tray icon could not be written: " + error.message()});
    }
    return folder;
}

IconFolder::~IconFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

IconFolder::IconFolder(IconFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

IconFolder& IconFolder::operator=(IconFolder&& other) noexcept {
    if (this != &other) {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

}  // namespace shell::gtk
