#pragma once
// Desktop notifications: the freedesktop notification service's Notify,
// called over the session bus without waiting for its answer. Each one
// names the app as its desktop entry does (the entry's icon and id), so
// that a desktop shows the product's icon, groups the agent's
// notifications and applies the member's settings for the app.
#include <gio/gio.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "handles/glib.h"
#include "shell/shell.h"

namespace shell::gtk {

class NotificationSession {
  public:
    // `app_name` is shown as the sender; `desktop_entry` is the id of the
    // app's desktop entry, its file name without ".desktop".
    NotificationSession(std::string app_name, std::string desktop_entry);
    // Calls still waiting for the bus or the server are cancelled, and the
    // notifications waiting for them are dropped; their outcome is never
    // reported.
    ~NotificationSession();
    NotificationSession(const NotificationSession&) = delete;
    NotificationSession& operator=(const NotificationSession&) = delete;

    // Sends one notification and returns at once; main thread only.
    // The body is plain text. A server reads it as markup only where it
    // lists "body-markup" among its capabilities, so the session asks for
    // them once per bus connection and escapes the text only for such a
    // server; a server that answers the question with an error counts as
    // one without markup, and where no server answered it at all the next
    // notification asks again.
    // Notifications asked for before the answer wait for it and then go in
    // the order they were asked for. `shown` learns later, on the main
    // thread, whether the server took the notification: an error when
    // there is no session bus, no server, or no answer within the bus's
    // reply time-out.
    void show(const std::string& title, const std::string& body, Shell::NotifyDone shown);

  private:
    struct Call;
    static void on_bus(GObject* source, GAsyncResult* result, gpointer data);
    static void on_capabilities(GObject* source, GAsyncResult* result, gpointer data);
    static void on_reply(GObject* source, GAsyncResult* result, gpointer data);
    // Sends what waits, or asks first for what it waits for.
    void advance();
    // Sends every notification waiting, their bodies as such a server reads
    // them.
    void send_waiting(bool reads_markup);
    void send(std::unique_ptr<Call> call, bool reads_markup) const;

    std::string app_name_;
    std::string desktop_entry_;
    handles::GObjectPtr<GCancellable> cancellable_;
    // The session bus once reached, and whether the notification server
    // there reads markup, once a server has said.
    handles::GObjectPtr<GDBusConnection> bus_;
    std::optional<bool> reads_markup_;
    // The bus or the server is being asked; notifications wait for the
    // answer.
    bool asking_ = false;
    // The notifications not sent yet, in the order they were asked for.
    std::deque<std::unique_ptr<Call>> waiting_;
};

// The body as a notification server must receive it to show `text` as is:
// escaped for a server that reads markup, as written for one that does not.
[[nodiscard]] std::string notification_body(const std::string& text, bool server_reads_markup);

}  // namespace shell::gtk
