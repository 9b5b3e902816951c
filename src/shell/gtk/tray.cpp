#include "shell/gtk/tray.h"

#include <algorithm>
#include <string_view>

namespace shell::gtk {

namespace {

// Asked once at the start, so the icon does not first show as the status icon
// and then change; later comings and goings arrive through the name watch.
bool watcher_present(GDBusConnection* bus) {
    const handles::GVariantPtr reply(g_dbus_connection_call_sync(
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
    tray->on_item_ = std::move(on_item);
    tray->on_icon_click_ = std::move(on_icon_click);
    tray->menu_ = handles::GObjectPtr<GtkWidget>::ref_sink(gtk_menu_new());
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

    // No session bus leaves the status icon.
    tray->bus_ = handles::GObjectPtr<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    tray->show_icon(tray->bus_ && watcher_present(tray->bus_.get()));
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
    hide_status_icon();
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

void Tray::show_icon(bool watcher_runs) {
    if (watcher_runs) {
        auto item = show_status_notifier();
        if (item) return;
        log_failure(item);
    }
    show_status_icon();
}

// GtkStatusIcon is deprecated in GTK 3 for want of an XEmbed tray on newer
// desktops, yet it is GTK's own and still the one way into the trays that
// know nothing of StatusNotifier, and it tells of clicks and where the icon is.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

void Tray::show_status_icon() {
    notifier_.reset();
    if (status_icon_) return;
    // An XEmbed tray exists only on an X display: windows drawn through a
    // Wayland compositor (a session without Xwayland) have no icon then.
    // Asked by the display's type name, as gdkx.h would bring Xlib here.
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || std::string_view(G_OBJECT_TYPE_NAME(display)) != "GdkX11Display")
        return;
    status_icon_ = handles::GObjectPtr<GtkStatusIcon>::adopt(
        gtk_status_icon_new_from_pixbuf(pixbuf_of(images_.front()).get()));
    gtk_status_icon_set_name(status_icon_.get(), app_id_.c_str());
    gtk_status_icon_set_title(status_icon_.get(), title_.c_str());
    gtk_status_icon_set_tooltip_text(status_icon_.get(), title_.c_str());
    g_signal_connect(status_icon_.get(), "activate", G_CALLBACK(&Tray::on_status_icon_activate),
                     this);
    g_signal_connect(status_icon_.get(), "popup-menu", G_CALLBACK(&Tray::on_status_icon_menu),
                     this);
    g_signal_connect(status_icon_.get(), "size-changed", G_CALLBACK(&Tray::on_status_icon_size),
                     this);
}

void Tray::hide_status_icon() {
    if (!status_icon_) return;
    g_signal_handlers_disconnect_by_data(status_icon_.get(), this);
    // Hidden first: the tray lets go of the icon now, not whenever the last
    // reference goes.
    gtk_status_icon_set_visible(status_icon_.get(), FALSE);
    status_icon_.reset();
}

void Tray::on_status_icon_activate(GtkStatusIcon* icon, gpointer data) {
    GdkRectangle area{};
    if (gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr) == FALSE) return;
    // The icon's middle, in GDK's pixels as the monitors are, so the popover
    // opens at the icon as for a StatusNotifier host's click.
    const auto& tray = *static_cast<Tray*>(data);
    if (!tray.on_icon_click_) return;
    // A copy, since the callback may replace the tray.
    const auto on_icon_click = tray.on_icon_click_;
    on_icon_click(Point{area.x + area.width / 2.0, area.y + area.height / 2.0});
}

void Tray::on_status_icon_menu(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
    const auto& tray = *static_cast<Tray*>(data);
    gtk_menu_popup(tray.menu(), nullptr, nullptr, &gtk_status_icon_position_menu, icon, button,
                   time);
}

G_GNUC_END_IGNORE_DEPRECATIONS

gboolean Tray::on_status_icon_size(GtkStatusIcon* icon, gint size, gpointer data) {
    // The drawing made for the tray's size where there is one; GTK scales
    // the first drawing for any other.
    const auto& images = static_cast<Tray*>(data)->images_;
    const auto fit = std::ranges::find(images, size, &IconImage::size);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_from_pixbuf(icon,
                                    pixbuf_of(fit != images.end() ? *fit : images.front()).get());
    G_GNUC_END_IGNORE_DEPRECATIONS
    return TRUE;
}

Result<void> Tray::show_status_notifier() {
    hide_status_icon();
    notifier_.reset();
    auto item = StatusNotifierItem::create(
        bus_.get(), {.id = app_id_, .title = title_, .images = images_}, menu(),
        [this](int x, int y) { icon_clicked(x, y); }, [this] { show_status_icon(); });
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
    tray.show_icon(true);
}

void Tray::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<Tray*>(data)->show_status_icon();
}

void Tray::on_activate(GtkMenuItem*, gpointer data) {
    const auto& item = *static_cast<Item*>(data);
    // Copies, since the callback may replace the tray and with it this item.
    const auto on_item = item.tray->on_item_;
    const std::string id = item.id;
    if (on_item) on_item(id);
}

}  // namespace shell::gtk
