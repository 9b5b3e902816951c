#include "shell/gtk/notifications.h"

#include <cstring>
#include <memory>
#include <utility>

#include "shell/product_icon.h"

namespace shell::gtk {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// A cancelled call is never reported: the session is gone, and nobody
// waits for the outcome.
bool cancelled(handles::ErrorSlot& error) {
    return g_error_matches(*error.out(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

ShellError failure(const handles::ErrorSlot& error) {
    return ShellError{"The notification could not be shown: " + error.message()};
}

// Whether a capabilities question that failed was answered by a server:
// an error it sent tells that it cannot say, while no server on the bus, or
// none in time, tells nothing yet about the server that may come.
bool server_answered(handles::ErrorSlot& error) {
    const GError* raw = *error.out();
    if (raw == nullptr || raw->domain != G_DBUS_ERROR) return false;
    switch (raw->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_DISCONNECTED:
            return false;
        default:
            return true;
    }
}

// Whether GetCapabilities' answer, "(as)", lists "body-markup".
bool lists_body_markup(GVariant* reply) {
    const handles::GVariantPtr capabilities(g_variant_get_child_value(reply, 0));
    GVariantIter names;
    g_variant_iter_init(&names, capabilities.get());
    const gchar* name = nullptr;
    while (g_variant_iter_next(&names, "&s", &name)) {
        if (std::strcmp(name, "body-markup") == 0) return true;
    }
    return false;
}

}  // namespace

// One notification on its way: waiting for the bus and the server's
// capabilities, then for the server's answer.
struct NotificationSession::Call {
    std::string title;
    std::string body;
    Shell::NotifyDone shown;

    void finish(Result<void> outcome) const {
        if (shown) shown(std::move(outcome));
    }
};

NotificationSession::NotificationSession(std::string app_name, std::string desktop_entry)
    : app_name_(std::move(app_name)),
      desktop_entry_(std::move(desktop_entry)),
      cancellable_(handles::GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

NotificationSession::~NotificationSession() { g_cancellable_cancel(cancellable_.get()); }

std::string notification_body(const std::string& text, bool server_reads_markup) {
    if (!server_reads_markup) return text;
    return handles::take_string(
        g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
}

void NotificationSession::show(const std::string& title, const std::string& body,
                               Shell::NotifyDone shown) {
    waiting_.push_back(std::make_unique<Call>(Call{title, body, std::move(shown)}));
    advance();
}

void NotificationSession::advance() {
    // One question at a time, and every notification behind it: the
    // answers of separate questions could come back in any order.
    if (asking_ || waiting_.empty()) return;
    // Asynchronous all the way: a bus or a server that does not answer must
    // not hold the loop that every window and command waits for. The
    // callbacks read the session only when not cancelled, and the session
    // cancels them before it goes.
    if (!bus_ || g_dbus_connection_is_closed(bus_.get())) {
        bus_.reset();
        reads_markup_.reset();
        asking_ = true;
        g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), &NotificationSession::on_bus, this);
        return;
    }
    if (!reads_markup_) {
        asking_ = true;
        g_dbus_connection_call(bus_.get(), kService, kPath, kService, "GetCapabilities", nullptr,
                               G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1,
                               cancellable_.get(), &NotificationSession::on_capabilities, this);
        return;
    }
    send_waiting(*reads_markup_);
}

void NotificationSession::send_waiting(bool reads_markup) {
    while (!waiting_.empty()) {
        auto call = std::move(waiting_.front());
        waiting_.pop_front();
        send(std::move(call), reads_markup);
    }
}

void NotificationSession::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    handles::ErrorSlot error;
    auto bus = handles::GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
    if (!bus && cancelled(error)) return;
    auto& session = *static_cast<NotificationSession*>(data);
    session.asking_ = false;
    if (bus) {
        session.bus_ = std::move(bus);
        return session.advance();
    }
    // Every notification waiting was waiting for this bus. Their callbacks
    // may ask for new ones, which try the bus again.
    for (const auto& call : std::exchange(session.waiting_, {})) {
        call->finish(std::unexpected(failure(error)));
    }
    session.advance();
}

void NotificationSession::on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
    handles::ErrorSlot error;
    const handles::GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (!reply && cancelled(error)) return;
    auto& session = *static_cast<NotificationSession*>(data);
    session.asking_ = false;
    // A server that cannot tell gets plain text: a server that reads no
    // markup shows the text as written, while escaped text would show the
    // member its entities. Only what a server said is kept: with no server
    // yet (one that starts after the agent), the next notification asks
    // again.
    const bool reads_markup = reply && lists_body_markup(reply.get());
    if (reply || server_answered(error)) session.reads_markup_ = reads_markup;
    session.send_waiting(reads_markup);
}

void NotificationSession::send(std::unique_ptr<Call> call, bool reads_markup) const {
    const std::string body = notification_body(call->body, reads_markup);
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
    // expire_timeout): a new notification with the icon the desktop entry
    // names and that entry's id, so that the desktop ties it to the app; no
    // actions, shown for as long as the server chooses.
    const gchar* const no_actions[] = {nullptr};
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(desktop_entry_.c_str()));
    GVariant* parameters =
        g_variant_new("(susss^asa{sv}i)", app_name_.c_str(), 0U, kProductIconName,
                      call->title.c_str(), body.c_str(), no_actions, &hints, -1);
    g_dbus_connection_call(bus_.get(), kService, kPath, kService, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                           &NotificationSession::on_reply, call.release());
}

void NotificationSession::on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    handles::ErrorSlot error;
    const handles::GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (reply) return call->finish({});
    if (!cancelled(error)) call->finish(std::unexpected(failure(error)));
}

}  // namespace shell::gtk
