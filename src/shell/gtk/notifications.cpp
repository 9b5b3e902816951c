#include "shell/gtk/notifications.h"

#include <memory>
#include <optional>
#include <utility>

namespace shell::gtk {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// The text a failed call reports; none when the call was cancelled, since
// then the session is gone and nobody waits for the outcome.
std::optional<std::string> failure_text(handles::ErrorSlot& error) {
    if (g_error_matches(*error.out(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return std::nullopt;
    return "The notification could not be shown: " + error.message();
}

}  // namespace

// One notification on its way: the bus first, then the server's answer.
struct NotificationSession::Call {
    std::string app_name;
    std::string title;
    std::string body;
    Shell::NotifyDone shown;
    handles::GObjectPtr<GCancellable> cancellable;

    void finish(Result<void> outcome) const {
        if (shown) shown(std::move(outcome));
    }
};

NotificationSession::NotificationSession(std::string app_name)
    : app_name_(std::move(app_name)),
      cancellable_(handles::GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

NotificationSession::~NotificationSession() { g_cancellable_cancel(cancellable_.get()); }

std::string notification_body(const std::string& text) {
    return handles::take_string(
        g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
}

void NotificationSession::show(const std::string& title, const std::string& body,
                               Shell::NotifyDone shown) {
    auto call =
        std::make_unique<Call>(Call{app_name_, title, notification_body(body), std::move(shown),
                                    handles::GObjectPtr<GCancellable>::ref(cancellable_.get())});
    GCancellable* cancellable = call->cancellable.get();
    // Asynchronous all the way: a bus or a server that does not answer must
    // not hold the loop that every window and command waits for.
    g_bus_get(G_BUS_TYPE_SESSION, cancellable, &NotificationSession::on_bus, call.release());
}

void NotificationSession::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    handles::ErrorSlot error;
    const auto bus =
        handles::GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
    if (!bus) {
        if (auto text = failure_text(error)) {
            call->finish(std::unexpected(ShellError{*text}));
        }
        return;
    }
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
    // expire_timeout): a new notification, no icon of its own, no actions,
    // shown for as long as the server chooses.
    const gchar* const no_actions[] = {nullptr};
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    GVariant* parameters =
        g_variant_new("(susss^asa{sv}i)", call->app_name.c_str(), 0U, "", call->title.c_str(),
                      call->body.c_str(), no_actions, &hints, -1);
    GCancellable* cancellable = call->cancellable.get();
    g_dbus_connection_call(bus.get(), kService, kPath, kService, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
                           &NotificationSession::on_reply, call.release());
}

void NotificationSession::on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    handles::ErrorSlot error;
    const handles::GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (reply) return call->finish({});
    if (auto text = failure_text(error)) {
        call->finish(std::unexpected(ShellError{*text}));
    }
}

}  // namespace shell::gtk
