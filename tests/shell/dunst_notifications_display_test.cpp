// The product's notifications as a real notification server shows them:
// dunst, started by the test on its private session bus and X display,
// with the product icon installed as `cmake --install` lays it out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app/context.h"
#include "dunst.h"
#include "gtk_harness.h"
#include "handles/glib.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using shell_test::Dunst;

// The icon the app's desktop entry names; empty when there is no such
// entry among the ones the product installs.
std::string icon_of_entry(const std::string& entry) {
    const fs::path file = fs::path(HALYX_PACKAGING_DIR) / (entry + ".desktop");
    const handles::KeyFile keys(g_key_file_new());
    if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr)) return "";
    return handles::take_string(
        g_key_file_get_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP, "Icon", nullptr));
}

// Whether dunst reads markup in the body or not, the member sees the
// product's name, its icon and the text as written, and the desktop can
// tie the notification to the product's desktop entry.
TEST(GtkShellNotificationsOnDunst, ShowTheProductAsItsDesktopEntryNamesItAndTheTextAsWritten) {
    support::TempDir folder;
    const fs::path prefix = folder.path() / "prefix";
    const std::string install = std::string("'") + HALYX_CMAKE + "' --install '" + HALYX_BUILD_DIR +
                                "' --component icons --prefix '" + prefix.string() + "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    // dunst draws icons at 32 pixels.
    const fs::path icons = prefix / "share" / "icons" / "hicolor" / "32x32" / "apps";
    // The shell as the product configures it.
    const shell::ShellConfig product = app::shell_config_of(app::build_app_context(), nullptr);

    for (const char* markup : {"full", "no"}) {
        SCOPED_TRACE(std::string("markup = ") + markup);
        const fs::path files = folder.path() / markup;
        fs::create_directories(files);
        auto dunst = Dunst::start({.markup = markup, .icon_folder = icons}, files);
        if (!dunst && dunst.error().cannot_start) {
            std::cout << "SKIP: " << dunst.error().text << '\n';
            GTEST_SKIP() << dunst.error().text;
        }
        ASSERT_TRUE(dunst) << dunst.error().text;

        shell_test::ShellRun run;
        run.config.app_id = product.app_id;
        run.config.product_name = product.product_name;
        const auto shown = shell_test::run_notification(run, "Timer stopped",
                                                        "You were idle for <10> minutes & more");
        ASSERT_TRUE(shown);
        EXPECT_TRUE(*shown) << shown->error().message;

        const auto seen = (*dunst)->finish();
        ASSERT_TRUE(seen) << seen.error().text;
        ASSERT_EQ(seen->size(), 1U);
        const Dunst::Shown& notification = seen->front();
        EXPECT_EQ(notification.app_name, "Vostrel Halyx");
        ASSERT_TRUE(notification.text) << notification.text.error();
        EXPECT_EQ(*notification.text,
                  "Vostrel Halyx\nTimer stopped\nYou were idle for <10> minutes & more");
        EXPECT_EQ(notification.desktop_entry, "app.quenmarlo.agent");
        const std::string icon = icon_of_entry(notification.desktop_entry);
        EXPECT_FALSE(icon.empty())
            << "the product installs no desktop entry \"" << notification.desktop_entry << "\"";
        EXPECT_EQ(notification.icon, icon);
        EXPECT_EQ(notification.icon_path, (icons / (icon + ".png")).string())
            << "dunst did not draw the product's icon";
    }
}

}  // namespace
