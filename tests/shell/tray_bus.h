#pragma once
// The desktop's side of the tray protocol, for the tray tests: a
// StatusNotifier watcher and a host that reads and clicks the item, both on
// connections of their own to the test's private session bus.
#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.h"

namespace shell_test {

// Runs the default main context until `done` holds or `limit` has passed;
// answers whether it holds. Waits in the loop, never in a sleep.
bool iterate_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

// A connection of its own to the session bus, as another process would have.
handles::GObjectPtr<GDBusConnection> own_connection();

// The result of a call: the reply, or the error's text.
struct Reply {
    handles::GVariantPtr value;
    std::string error;
};

// Calls a method without blocking the loop that serves the callee (which may
// be this process) and waits for the reply in the loop.
Reply call(GDBusConnection* bus, const std::string& destination, const std::string& path,
           const std::string& interface, const std::string& method, GVariant* parameters);

class Watcher {
  public:
    // Exports the watcher on a connection of its own; own() claims the name.
    Watcher();
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Claims org.kde.StatusNotifierWatcher and waits until the bus gave it.
    void own();
    // Gives the name back, as a watcher that ends does.
    void release();

    // Every registration: the service the item gave, in order.
    std::vector<std::string> registered;
    // Registrations from our item, told by its bus name.
    [[nodiscard]] std::vector<std::string> items() const;
    // When set, registrations are refused with an error.
    bool refuse = false;
    // Runs after each registration was answered.
    std::function<void(const std::string& service)> on_registered;

    [[nodiscard]] GDBusConnection* connection() const { return bus_.get(); }

  private:
    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError**, gpointer self);

    handles::GObjectPtr<GDBusConnection> bus_;
    guint object_id_ = 0;
    guint name_id_ = 0;
    bool owned_ = false;
};

}  // namespace shell_test
