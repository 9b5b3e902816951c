// The tray icon on a private session bus, with a watcher and a host of the
// test's own standing in for the desktop's panel: what the host reads of the
// item and its menu, a left click reaching the shell with its position, and
// GTK's status icon in an XEmbed system tray taking over wherever no watcher
// runs, a click on it reaching the shell with the icon's place.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtk_harness.h"
#include "shell/gtk/status_notifier.h"
#include "shell/gtk/tray.h"
#include "shell/product_icon.h"
#include "tray_bus.h"
#include "xembed_tray.h"

namespace {

using shell::Point;
using shell::gtk::kStatusNotifierItemPath;
using shell::gtk::kStatusNotifierMenuPath;
using shell::gtk::Tray;
using shell_test::call;
using shell_test::iterate_until;
using shell_test::Watcher;

constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";

struct Clicks {
    std::vector<std::string> items;
    std::vector<Point> icon;
};

// The product's drawings with the 24-pixel one to show, as a primary
// screen of scale 1.5 has it.
std::vector<shell::IconImage> shown_24() {
    const auto all = shell::product_icon_images();
    return {all[2], all[0], all[1], all[3]};
}

std::unique_ptr<Tray> make_tray(Clicks& clicks) {
    auto tray = Tray::create(
        "app.quenmarlo.agent.test", "Vostrel Halyx",
        {{"toggle", "Start Timer"}, {"open", "Open Vostrel Halyx"}, {"quit", "Quit"}}, shown_24(),
        [&clicks](const std::string& id) { clicks.items.push_back(id); },
        [&clicks](Point point) { clicks.icon.push_back(point); });
    EXPECT_TRUE(tray) << (tray ? "" : tray.error().message);
    return tray ? std::move(*tray) : nullptr;
}

bool registered(const Tray& tray) {
    return tray.status_notifier() != nullptr && tray.status_notifier()->registered();
}

std::string string_of(GVariant* dictionary, const char* key) {
    const handles::GVariantPtr value(
        g_variant_lookup_value(dictionary, key, G_VARIANT_TYPE_STRING));
    return value ? g_variant_get_string(value.get(), nullptr) : "(none)";
}

// The menu's top-level items as the host reads them: id and label.
std::vector<std::pair<int, std::string>> menu_items(GDBusConnection* host,
                                                    const std::string& item) {
    const auto reply = call(host, item, kStatusNotifierMenuPath, kMenuInterface, "GetLayout",
                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    EXPECT_TRUE(reply.value) << reply.error;
    std::vector<std::pair<int, std::string>> items;
    if (!reply.value) return items;
    guint revision = 0;
    gint root_id = 0;
    GVariant* root_properties = nullptr;
    GVariantIter* children = nullptr;
    g_variant_get(reply.value.get(), "(u(i@a{sv}av))", &revision, &root_id, &root_properties,
                  &children);
    GVariant* child = nullptr;
    while (g_variant_iter_next(children, "v", &child)) {
        gint id = 0;
        GVariant* properties = nullptr;
        GVariantIter* grandchildren = nullptr;
        g_variant_get(child, "(i@a{sv}av)", &id, &properties, &grandchildren);
        items.emplace_back(id, string_of(properties, "label"));
        g_variant_iter_free(grandchildren);
        g_variant_unref(properties);
        g_variant_unref(child);
    }
    g_variant_iter_free(children);
    g_variant_unref(root_properties);
    return items;
}

// The item's pixmaps as the protocol carries them: size and ARGB32 bytes in
// network order.
struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;
    bool operator==(const Pixmap&) const = default;
};

std::vector<Pixmap> pixmaps_of(GVariant* properties) {
    std::vector<Pixmap> pixmaps;
    const handles::GVariantPtr value(
        g_variant_lookup_value(properties, "IconPixmap", G_VARIANT_TYPE("a(iiay)")));
    if (!value) return pixmaps;
    for (gsize i = 0; i < g_variant_n_children(value.get()); ++i) {
        const handles::GVariantPtr entry(g_variant_get_child_value(value.get(), i));
        const handles::GVariantPtr bytes(g_variant_get_child_value(entry.get(), 2));
        Pixmap pixmap;
        g_variant_get_child(entry.get(), 0, "i", &pixmap.width);
        g_variant_get_child(entry.get(), 1, "i", &pixmap.height);
        gsize length = 0;
        const auto* data = static_cast<const std::uint8_t*>(
            g_variant_get_fixed_array(bytes.get(), &length, sizeof(std::uint8_t)));
        pixmap.argb.assign(data, data + length);
        pixmaps.push_back(std::move(pixmap));
    }
    return pixmaps;
}

std::vector<Pixmap> pixmaps_of(const std::vector<shell::IconImage>& images) {
    std::vector<Pixmap> pixmaps;
    for (const auto& image : images) {
        Pixmap pixmap{image.size, image.size, {}};
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
            pixmap.argb.insert(pixmap.argb.end(), {image.rgba[i + 3], image.rgba[i],
                                                   image.rgba[i + 1], image.rgba[i + 2]});
        }
        pixmaps.push_back(std::move(pixmap));
    }
    return pixmaps;
}

std::vector<std::string> labels(const std::vector<std::pair<int, std::string>>& items) {
    std::vector<std::string> texts;
    for (const auto& item : items) texts.push_back(item.second);
    return texts;
}

// A tray registered with a watcher that is there from the start.
class RegisteredTray : public testing::Test {
  protected:
    void SetUp() override {
        watcher.own();
        tray = make_tray(clicks);
        ASSERT_TRUE(tray);
        ASSERT_TRUE(iterate_until([&] { return registered(*tray); }));
        name = tray->status_notifier()->bus_name();
    }

    Watcher watcher;
    Clicks clicks;
    std::unique_ptr<Tray> tray;
    std::string name;
};

TEST_F(RegisteredTray, ShowsTheHostAnIconWithAMenu) {
    EXPECT_FALSE(tray->status_icon_shown()) << "one icon, not two";
    EXPECT_EQ(watcher.items(), std::vector<std::string>{name});

    const auto all =
        call(watcher.connection(), name, kStatusNotifierItemPath, "org.freedesktop.DBus.Properties",
             "GetAll", g_variant_new("(s)", kItemInterface));
    ASSERT_TRUE(all.value) << all.error;
    const handles::GVariantPtr properties(g_variant_get_child_value(all.value.get(), 0));
    gboolean item_is_menu = TRUE;
    EXPECT_TRUE(g_variant_lookup(properties.get(), "ItemIsMenu", "b", &item_is_menu));
    EXPECT_FALSE(item_is_menu) << "a left click must reach the agent, not open the menu";
    const handles::GVariantPtr menu(
        g_variant_lookup_value(properties.get(), "Menu", G_VARIANT_TYPE_OBJECT_PATH));
    ASSERT_TRUE(menu);
    EXPECT_STREQ(g_variant_get_string(menu.get(), nullptr), kStatusNotifierMenuPath);
    // No theme name, so no host draws a stock icon in place of the product's.
    EXPECT_EQ(string_of(properties.get(), "IconName"), "");
    EXPECT_EQ(pixmaps_of(properties.get()), pixmaps_of(shown_24()));
    EXPECT_EQ(string_of(properties.get(), "Status"), "Active");
    EXPECT_EQ(string_of(properties.get(), "Category"), "ApplicationStatus");
    EXPECT_EQ(string_of(properties.get(), "Id"), "app.quenmarlo.agent.test");
    EXPECT_EQ(string_of(properties.get(), "Title"), "Vostrel Halyx");

    // The exported menu is the tray's own: its items, a renamed item, and a
    // host's click on one reaching the item handler.
    auto items = menu_items(watcher.connection(), name);
    EXPECT_EQ(labels(items),
              (std::vector<std::string>{"Start Timer", "Open Vostrel Halyx", "Quit"}));
    ASSERT_TRUE(tray->set_item_text("toggle", "Pause Timer"));
    EXPECT_FALSE(tray->set_item_text("missing", "x"));
    EXPECT_TRUE(iterate_until([&] {
        return labels(menu_items(watcher.connection(), name)) ==
               std::vector<std::string>{"Pause Timer", "Open Vostrel Halyx", "Quit"};
    }));
    ASSERT_EQ(items.size(), 3U);
    const auto event =
        call(watcher.connection(), name, kStatusNotifierMenuPath, kMenuInterface, "Event",
             g_variant_new("(isvu)", items[2].first, "clicked", g_variant_new_int32(0), 0U));
    EXPECT_TRUE(event.value) << event.error;
    EXPECT_TRUE(iterate_until([&] { return !clicks.items.empty(); }));
    EXPECT_EQ(clicks.items, std::vector<std::string>{"quit"});
    EXPECT_TRUE(clicks.icon.empty());
}

TEST_F(RegisteredTray, OnlyThePrimaryActivationIsAClickOnTheIcon) {
    struct Case {
        const char* method;
        GVariant* parameters;
    };
    // Middle click, right click and scroll are answered and do nothing; the
    // host shows the menu on a right click itself.
    for (const Case& c : {Case{"SecondaryActivate", g_variant_new("(ii)", 5, 6)},
                          Case{"ContextMenu", g_variant_new("(ii)", 5, 6)},
                          Case{"Scroll", g_variant_new("(is)", 120, "vertical")},
                          Case{"Activate", g_variant_new("(ii)", 1210, 7)}}) {
        const auto reply = call(watcher.connection(), name, kStatusNotifierItemPath, kItemInterface,
                                c.method, c.parameters);
        EXPECT_TRUE(reply.value) << c.method << ": " << reply.error;
    }
    ASSERT_TRUE(iterate_until([&] { return !clicks.icon.empty(); }));
    EXPECT_EQ(clicks.icon, (std::vector<Point>{{1210, 7}}));
    EXPECT_TRUE(clicks.items.empty());
}

TEST(StatusNotifierTray, WithoutAWatcherTheStatusIconShowsTheMenu) {
    Clicks clicks;
    const auto tray = make_tray(clicks);
    ASSERT_TRUE(tray);
    EXPECT_TRUE(tray->status_icon_shown());
    EXPECT_EQ(tray->status_notifier(), nullptr);
    EXPECT_TRUE(tray->set_item_text("toggle", "Pause Timer"));
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(
        handles::GListPtr(gtk_container_get_children(GTK_CONTAINER(tray->menu()))).get(), 1)));
    EXPECT_EQ(clicks.items, std::vector<std::string>{"open"});
}

// The straight RGBA pixels of a pixbuf, without its row padding.
std::vector<std::uint8_t> rgba_of(GdkPixbuf* pixbuf) {
    EXPECT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 4);
    const int width = gdk_pixbuf_get_width(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    std::vector<std::uint8_t> rgba;
    for (int row = 0; row < gdk_pixbuf_get_height(pixbuf); ++row) {
        rgba.insert(rgba.end(), pixels + row * stride, pixels + row * stride + 4 * width);
    }
    return rgba;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// Where no StatusNotifier watcher runs, an XEmbed system tray (a panel of an
// older desktop, a bare window manager's tray) holds the status icon: it
// shows the product's drawing made for the tray's size, a left click opens
// the popover at the icon's middle, a right click the menu.
TEST(StatusNotifierTray, AnXEmbedTrayHoldsTheStatusIconWhichReportsWhereItWasClicked) {
    struct Case {
        int size;
        std::size_t drawing;  // in shown_24()
    };
    // 24 px is the drawing shown first, 16 px one the tray picks by size.
    for (const Case c : {Case{24, 0}, Case{16, 1}}) {
        SCOPED_TRACE(c.size);
        // In the top-right corner, as on a top panel of the 1280-pixel
        // screen.
        const shell_test::XEmbedTray system_tray(1280 - 40, 0, c.size);
        Clicks clicks;
        const auto tray = make_tray(clicks);
        ASSERT_TRUE(tray);
        ASSERT_TRUE(tray->status_icon_shown());
        ASSERT_TRUE(iterate_until([&] {
            return system_tray.holds_icon() &&
                   gtk_status_icon_is_embedded(tray->status_icon()) != FALSE &&
                   gtk_status_icon_get_size(tray->status_icon()) == c.size;
        }));
        GdkPixbuf* shown = gtk_status_icon_get_pixbuf(tray->status_icon());
        ASSERT_NE(shown, nullptr);
        const auto drawing = shown_24()[c.drawing].rgba;
        EXPECT_EQ(rgba_of(shown), std::vector<std::uint8_t>(drawing.begin(), drawing.end()));

        system_tray.click(1);
        ASSERT_TRUE(iterate_until([&] { return !clicks.icon.empty(); }));
        const double middle = c.size / 2.0;
        EXPECT_EQ(clicks.icon, (std::vector<Point>{{1280 - 40 + middle, middle}}));
        EXPECT_TRUE(clicks.items.empty());

        system_tray.click(3);
        EXPECT_TRUE(iterate_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(tray->menu())); }))
            << "a right click shows the menu";
        gtk_menu_popdown(tray->menu());
        EXPECT_EQ(clicks.icon.size(), 1U);
    }
}

G_GNUC_END_IGNORE_DEPRECATIONS

TEST(StatusNotifierTray, ARefusingWatcherLeavesTheStatusIcon) {
    Watcher watcher;
    watcher.refuse = true;
    watcher.own();
    Clicks clicks;
    const auto tray = make_tray(clicks);
    ASSERT_TRUE(tray);
    ASSERT_TRUE(iterate_until([&] { return tray->status_icon_shown(); }));
    EXPECT_EQ(tray->status_notifier(), nullptr);
    EXPECT_EQ(watcher.items().size(), 1U);
}

TEST(StatusNotifierTray, FollowsTheWatcherAwayAndBack) {
    Clicks clicks;
    const auto tray = make_tray(clicks);
    ASSERT_TRUE(tray);
    EXPECT_TRUE(tray->status_icon_shown());

    Watcher watcher;
    watcher.own();
    ASSERT_TRUE(iterate_until([&] { return registered(*tray); })) << "a watcher that starts later";
    EXPECT_FALSE(tray->status_icon_shown());

    watcher.release();
    ASSERT_TRUE(iterate_until([&] { return tray->status_icon_shown(); })) << "the watcher ended";
    EXPECT_EQ(tray->status_notifier(), nullptr);

    watcher.own();
    ASSERT_TRUE(iterate_until([&] { return registered(*tray); })) << "the watcher came back";
    EXPECT_FALSE(tray->status_icon_shown());
    const auto items = watcher.items();
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items.back(), tray->status_notifier()->bus_name());
    // The new item shows the menu the status icon had, and answers clicks as
    // the first did.
    EXPECT_EQ(labels(menu_items(watcher.connection(), items.back())),
              (std::vector<std::string>{"Start Timer", "Open Vostrel Halyx", "Quit"}));
    const auto reply = call(watcher.connection(), items.back(), kStatusNotifierItemPath,
                            kItemInterface, "Activate", g_variant_new("(ii)", 40, 1000));
    EXPECT_TRUE(reply.value) << reply.error;
    EXPECT_TRUE(iterate_until([&] { return !clicks.icon.empty(); }));
    EXPECT_EQ(clicks.icon, (std::vector<Point>{{40, 1000}}));
}

// The whole way through the real shell: the host's Activate reaches the
// callback given to create_tray, on the main thread, with the position.
TEST(GtkShellTray, AHostsLeftClickReachesTheIconCallbackWithItsPosition) {
    Watcher watcher;
    watcher.own();
    std::optional<Point> clicked;
    std::optional<std::thread::id> clicked_on;
    // Asynchronous, since the item answers from the loop this runs in.
    watcher.on_registered = [&](const std::string& service) {
        g_dbus_connection_call(watcher.connection(), service.c_str(), kStatusNotifierItemPath,
                               kItemInterface, "Activate", g_variant_new("(ii)", 1100, 3), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    };
    shell_test::ShellRun run;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        const auto created = shell.create_tray(
            {{"quit", "Quit"}}, shown_24(), [](const std::string&) {},
            [&](Point point) {
                clicked = point;
                clicked_on = std::this_thread::get_id();
                shell.request_exit(0);
            });
        if (!created) return std::unexpected(created.error().message);
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(clicked, (Point{1100, 3}));
    EXPECT_EQ(clicked_on, std::this_thread::get_id());
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    gtk_init(&argc, &argv);
    return RUN_ALL_TESTS();
}
