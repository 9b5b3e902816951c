#pragma once
// Desktop notifications: the freedesktop notification service's Notify,
// called over the session bus without waiting for its answer.
#include <gio/gio.h>

#include <string>

#include "handles/glib.h"
#include "shell/shell.h"

namespace shell::gtk {

class NotificationSession {
  public:
    explicit NotificationSession(std::string app_name);
    // Calls still waiting for the server are cancelled; their outcome is
    // never reported.
    ~NotificationSession();
    NotificationSession(const NotificationSession&) = delete;
    NotificationSession& operator=(const NotificationSession&) = delete;

    // Sends one notification and returns at once; main thread only.
    // Notification servers read the body as markup, so the plain text is
    // escaped first. `shown` learns later, on the main thread, whether the
    // server took it: an error when there is no session bus, no server, or
    // no answer within the bus's reply time-out.
    void show(const std::string& title, const std::string& body, Shell::NotifyDone shown);

  private:
    struct Call;
    static void on_bus(GObject* source, GAsyncResult* result, gpointer data);
    static void on_reply(GObject* source, GAsyncResult* result, gpointer data);

    std::string app_name_;
    handles::GObjectPtr<GCancellable> cancellable_;
};

// The body as a notification server must receive it to show `text` as is.
[[nodiscard]] std::string notification_body(const std::string& text);

}  // namespace shell::gtk
