#pragma once
// The tray icon and its menu of text items. Where the session bus has a
// StatusNotifier watcher the icon is our own StatusNotifierItem, which
// reports left clicks with their position; elsewhere (no watcher, no bus) it
// is GTK's own status icon in the old XEmbed system tray, which reports a
// left click with the icon's place on the screen. The tray follows the
// watcher: when it goes the status icon takes over, when it comes back the
// item is registered again.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/icon_images.h"
#include "shell/gtk/status_notifier.h"
#include "shell/shell.h"

namespace shell::gtk {

class Tray {
  public:
    using OnItem = std::function<void(const std::string& id)>;
    // A left click on the icon, at a point in the monitors' pixels.
    using OnIconClick = std::function<void(Point)>;

    // Shows the icon under `app_id`, drawn as `images[0]`. Without a tray
    // host (a bare X server, a desktop without a tray) the status icon waits
    // for a system tray to embed it; that is not an error, the menu simply
    // has nowhere to show. Fails without an image.
    static Result<std::unique_ptr<Tray>> create(const std::string& app_id, const std::string& title,
                                                const std::vector<TrayItem>& items,
                                                const std::vector<IconImage>& images,
                                                OnItem on_item, OnIconClick on_icon_click);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // Fails when no item has the id.
    Result<void> set_item_text(const std::string& id, const std::string& text);

    // For a look from tests: the menu, and which icon shows it now.
    [[nodiscard]] GtkMenu* menu() const { return GTK_MENU(menu_.get()); }
    [[nodiscard]] const StatusNotifierItem* status_notifier() const { return notifier_.get(); }
    [[nodiscard]] bool status_icon_shown() const { return static_cast<bool>(status_icon_); }
    [[nodiscard]] GtkStatusIcon* status_icon() const { return status_icon_.get(); }

  private:
    struct Item {
        Tray* tray = nullptr;
        std::string id;
        GtkWidget* widget = nullptr;  // owned by the menu
    };

    Tray() = default;
    static void on_activate(GtkMenuItem* widget, gpointer item);
    static void on_watcher_appeared(GDBusConnection* bus, const gchar* name, const gchar* owner,
                                    gpointer tray);
    static void on_watcher_vanished(GDBusConnection* bus, const gchar* name, gpointer tray);
    static void on_status_icon_activate(GtkStatusIcon* icon, gpointer tray);
    static void on_status_icon_menu(GtkStatusIcon* icon, guint button, guint time, gpointer tray);
    static gboolean on_status_icon_size(GtkStatusIcon* icon, gint size, gpointer tray);

    // The StatusNotifier item where a watcher runs and takes it, the status
    // icon otherwise.
    void show_icon(bool watcher_runs);
    // Each replaces whichever icon shows now.
    void show_status_icon();
    Result<void> show_status_notifier();
    void hide_status_icon();
    void icon_clicked(int x, int y) const;

    std::string app_id_;
    std::string title_;
    std::vector<IconImage> images_;
    handles::GObjectPtr<GtkWidget> menu_;
    std::vector<std::unique_ptr<Item>> items_;
    OnItem on_item_;
    OnIconClick on_icon_click_;
    handles::GObjectPtr<GDBusConnection> bus_;
    guint watch_id_ = 0;
    handles::GObjectPtr<GtkStatusIcon> status_icon_;
    std::unique_ptr<StatusNotifierItem> notifier_;
};

}  // namespace shell::gtk
