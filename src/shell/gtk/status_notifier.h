#pragma once
// The tray icon as a StatusNotifierItem of our own on the session bus, with
// its menu exported as a dbusmenu. It tells us about a left click on the
// icon, and where it happened, so the popover can open there.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace shell::gtk {

inline constexpr char kStatusNotifierWatcher[] = "org.kde.StatusNotifierWatcher";
inline constexpr char kStatusNotifierItemPath[] = "/StatusNotifierItem";
inline constexpr char kStatusNotifierMenuPath[] = "/MenuBar";

class StatusNotifierItem {
  public:
    struct Description {
        std::string id;
        std::string title;
        // The icon's drawings, the one to show first. The item names no
        // theme icon, so every host draws these rather than whatever its
        // theme holds under some name.
        std::vector<IconImage> images;
    };
    // A left click on the icon, at the host's screen position.
    using OnActivate = std::function<void(int x, int y)>;
    // The item is not (or no longer) on the watcher: the watcher refused it
    // or its bus name was taken away. Called on the main thread; the item
    // may be destroyed from inside the call.
    using OnLost = std::function<void()>;

    // Exports the item and its menu on `bus` and registers it with the
    // watcher once it owns its bus name; the registration's outcome arrives
    // later (OnLost on failure, registered() on success). Fails when the
    // objects cannot be exported. Main thread only; the callbacks run there.
    static Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* bus,
                                                              const Description& description,
                                                              GtkMenu* menu, OnActivate on_activate,
                                                              OnLost on_lost);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // The well-known name the item is registered under.
    [[nodiscard]] const std::string& bus_name() const { return bus_name_; }
    // Whether the watcher has accepted the item.
    [[nodiscard]] bool registered() const { return registered_; }

  private:
    StatusNotifierItem() = default;

    static void on_method(GDBusConnection* bus, const gchar* sender, const gchar* path,
                          const gchar* interface, const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_property(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* property, GError** error,
                                 gpointer self);
    static void on_name_acquired(GDBusConnection* bus, const gchar* name, gpointer self);
    static void on_name_lost(GDBusConnection* bus, const gchar* name, gpointer self);
    static void on_menu_checked(GObject* bus, GAsyncResult* result, gpointer self);
    static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);
    void check_menu();
    void register_item();
    void lose();

    Description description_;
    handles::GObjectPtr<GDBusConnection> bus_;
    handles::GObjectPtr<DbusmenuServer> menu_server_;
    // Cancels the registration call when the item goes first.
    handles::GObjectPtr<GCancellable> cancellable_;
    std::string bus_name_;
    guint object_id_ = 0;
    guint name_id_ = 0;
    // The next look whether the menu answers yet, and how many are left.
    handles::SourceId menu_retry_;
    int menu_checks_left_ = 0;
    bool registered_ = false;
    OnActivate on_activate_;
    OnLost on_lost_;
};

}  // namespace shell::gtk
