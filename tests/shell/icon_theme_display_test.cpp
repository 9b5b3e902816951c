// The product icon as the build installs it: a theme icon that GTK's own
// look-up finds under the name the desktop entries give, in the tray's
// sizes and as the SVG for every other size, drawn as the program draws it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/product_icon.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using handles::GObjectPtr;

std::vector<std::uint8_t> rgba_of(const std::string& file) {
    handles::ErrorSlot error;
    const auto pixbuf =
        handles::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(file.c_str(), error.out()));
    EXPECT_TRUE(pixbuf) << file << ": " << error.message();
    std::vector<std::uint8_t> rgba;
    if (!pixbuf || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) return rgba;
    const int width = gdk_pixbuf_get_width(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    for (int row = 0; row < gdk_pixbuf_get_height(pixbuf.get()); ++row) {
        rgba.insert(rgba.end(), pixels + row * stride, pixels + row * stride + 4 * width);
    }
    return rgba;
}

TEST(InstalledIcon, IsTheThemeIconTheDesktopEntriesName) {
    support::TempDir prefix;
    const std::string install = std::string("'") + HALYX_CMAKE + "' --install '" + HALYX_BUILD_DIR +
                                "' --component icons --prefix '" + prefix.path().string() +
                                "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;

    // The installed icons first, then the system's, where hicolor's
    // index.theme (which lists the theme's folders) lives.
    const auto theme = handles::GObjectPtr<GtkIconTheme>::adopt(gtk_icon_theme_new());
    const std::string ours = (prefix.path() / "share" / "icons").string();
    const gchar* path[] = {ours.c_str(), "/usr/share/icons"};
    gtk_icon_theme_set_search_path(theme.get(), path, 2);
    gtk_icon_theme_set_custom_theme(theme.get(), "hicolor");

    const auto found = [&](int size) -> std::string {
        const auto info = handles::GObjectPtr<GtkIconInfo>::adopt(gtk_icon_theme_lookup_icon(
            theme.get(), shell::kProductIconName, size, GTK_ICON_LOOKUP_FORCE_SIZE));
        return info ? gtk_icon_info_get_filename(info.get()) : "(none)";
    };
    const fs::path hicolor = prefix.path() / "share" / "icons" / "hicolor";
    for (const auto& image : shell::product_icon_images()) {
        const std::string folder = std::to_string(image.size) + "x" + std::to_string(image.size);
        const fs::path png =
            hicolor / folder / "apps" / (std::string(shell::kProductIconName) + ".png");
        ASSERT_TRUE(fs::exists(png)) << png;
        EXPECT_TRUE(std::ranges::equal(rgba_of(png.string()), image.rgba)) << png;
    }
    // The theme's own folders: 20 pixels is none of them, so GTK draws that
    // size from the SVG.
    for (const int size : {16, 24, 32}) {
        EXPECT_EQ(found(size), (hicolor / (std::to_string(size) + "x" + std::to_string(size)) /
                                "apps" / "app.quenmarlo.agent.png")
                                   .string());
    }
    for (const int size : {48, 128, 256}) {
        EXPECT_EQ(found(size), (hicolor / "scalable" / "apps" / "app.quenmarlo.agent.svg").string())
            << size;
    }
}

}  // namespace
