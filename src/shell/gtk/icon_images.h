#pragma once
// The product icon's drawings as GTK takes them: the windows' icon, and the
// file the Ayatana indicator shows, since it takes icons only by name.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <span>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace shell::gtk {

// A pixbuf over the drawing's pixels, which it copies.
[[nodiscard]] platform::GObjectPtr<GdkPixbuf> pixbuf_of(const IconImage& image);

// Every window made from now on carries these drawings as its icon
// (_NET_WM_ICON), so the window list and the switcher show the product
// whether or not its icon theme is installed.
void set_window_icons(std::span<const IconImage> images);

// A folder of our own under the user's runtime folder holding the drawing
// as `<name>.png`, for the indicator's icon path; removed with the object.
class IconFolder {
  public:
    // Fails when the folder or the file cannot be written.
    static Result<IconFolder> write(const std::string& name, const IconImage& image);
    IconFolder() = default;
    ~IconFolder();
    IconFolder(IconFolder&& other) noexcept;
    IconFolder& operator=(IconFolder&& other) noexcept;
    IconFolder(const IconFolder&) = delete;
    IconFolder& operator=(const IconFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace shell::gtk
