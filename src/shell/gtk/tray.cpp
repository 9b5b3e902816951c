#include "shell/gtk/tray.h"

#include <algorithm>

namespace shell::gtk {

namespace {

// Asked once at the start, so the icon does not first show as the indicator
// and then change; later comings and goings arrive through the name watch.
bool watcher_present(GDBusConnection* bus) {
    const platform::GVariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kStatusNotifierWatcher), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    gboolean present = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &present);
    return present != FALSE;
}

void log_failure(const Result<void>& done) {
    if (!done) g_message("%s", done.error().message.c_str());
}

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(const std::string& app_id, const std::string& title,
                                           const std::vector<TrayItem>& items,
                                           const std::vector<IconImage>& images, OnItem on_item,
                                           OnIconClick on_icon_click) {
    if (images.empty()) return std::unexpected(ShellError{"The tray icon has no image"});
    std::unique_ptr<Tray> tray(new Tray());
    tray->app_id_ = app_id;
    tray->title_ = title;
    tray->images_ = images;
    // Without the file the indicator still names the installed theme icon.
    auto folder = IconFolder::write(kProductIconName, images.front());
    if (folder) {
        tray->icon_folder_ = std::move(*folder);
    } else {
        log_failure(std::unexpected(folder.error()));
    }
    tray->on_item_ = std::move(on_item);
    tray->on_icon_click_ = std::move(on_icon_click);
    tray->menu_ = platform::GObjectPtr<GtkWidget>::ref_sink(gtk_menu_new());
    for (const auto& item : items) {
        auto entry = std::make_unique<Item>();
        entry->tray = tray.get();
        entry->id = item.id;
        entry->widget = gtk_menu_item_new_with_label(item.text.c_str());
        g_signal_connect(entry->widget, "activate", G_CALLBACK(&Tray::on_activate), entry.get());
        gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_.get()), entry->widget);
        tray->items_.push_back(std::move(entry));
    }
    gtk_widget_show_all(tray->menu_.get());

    // No session bus leaves the indicator, which then falls back to the old
    // system tray on its own.
    tray->bus_ = platform::GObjectPtr<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (auto shown = tray->show_icon(tray->bus_ && watcher_present(tray->bus_.get())); !shown) {
        return std::unexpected(shown.error());
    }
    if (tray->bus_) {
        tray->watch_id_ = g_bus_watch_name_on_connection(
            tray->bus_.get(), kStatusNotifierWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
            &Tray::on_watcher_appeared, &Tray::on_watcher_vanished, tray.get(), nullptr);
    }
    return tray;
}

Tray::~Tray() {
    if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
    notifier_.reset();
    hide_indicator();
    for (const auto& item : items_) g_signal_handlers_disconnect_by_data(item->widget, item.get());
    if (menu_) gtk_widget_destroy(menu_.get());
}

Result<void> Tray::set_item_text(const std::string& id, const std::string& text) {
    for (const auto& item : items_) {
        if (item->id == id) {
            // The exported menu follows the label by itself.
            gtk_menu_item_set_label(GTK_MENU_ITEM(item->widget), text.c_str());
            return {};
        }
    }
    return std::unexpected(ShellError{"The tray has no item \"" + id + "\""});
}

Result<void> Tray::show_icon(bool watcher_runs) {
    if (watcher_runs) {
        auto item = show_status_notifier();
        if (item) return {};
        log_failure(item);
    }
    return show_indicator();
}

Result<void> Tray::show_indicator() {
    notifier_.reset();
    if (indicator_) return {};
    // The indicator looks its icon up by name, in the folder first; its old
    // system tray fallback does the same.
    const std::string folder = icon_folder_.path().string();
    indicator_ = platform::GObjectPtr<AppIndicator>::adopt(app_indicator_new_with_path(
        app_id_.c_str(), kProductIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
        folder.empty() ? nullptr : folder.c_str()));
    if (!indicator_) return std::unexpected(ShellError{"The tray icon could not be created"});
    app_indicator_set_title(indicator_.get(), title_.c_str());
    app_indicator_set_menu(indicator_.get(), menu());
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    return {};
}

void Tray::hide_indicator() {
    if (!indicator_) return;
    // Passive first: a host that still lists the indicator hides it.
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
    indicator_.reset();
}

Result<void> Tray::show_status_notifier() {
    hide_indicator();
    notifier_.reset();
    auto item = StatusNotifierItem::create(
        bus_.get(), {.id = app_id_, .title = title_, .images = images_}, menu(),
        [this](int x, int y) { icon_clicked(x, y); }, [this] { log_failure(show_indicator()); });
    if (!item) return std::unexpected(item.error());
    notifier_ = std::move(*item);
    return {};
}

void Tray::icon_clicked(int x, int y) const {
    if (!on_icon_click_) return;
    // Hosts give X's own screen pixels; the monitors are described in GDK's,
    // which X11 scales by one factor for the whole screen.
    const int scale = std::max(gdk_window_get_scale_factor(gdk_get_default_root_window()), 1);
    // A copy, since the callback may replace the tray.
    const auto on_icon_click = on_icon_click_;
    on_icon_click(Point{static_cast<double>(x) / scale, static_cast<double>(y) / scale});
}

void Tray::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto& tray = *static_cast<Tray*>(data);
    if (tray.notifier_) return;
    log_failure(tray.show_icon(true));
}

void Tray::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto& tray = *static_cast<Tray*>(data);
    if (tray.indicator_ && !tray.notifier_) return;
    log_failure(tray.show_indicator());
}

void Tray::on_activate(GtkMenuItem*, gpointer data) {
    const auto& item = *static_cast<Item*>(data);
    // Copies, since the callback may replace the tray and with it this item.
    const auto on_item = item.tray->on_item_;
    const std::string id = item.id;
    if (on_item) on_item(id);
}

}  // namespace shell::gtk
