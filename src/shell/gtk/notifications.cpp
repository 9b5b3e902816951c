#include "shell/gtk/notifications.h"

#include <libnotify/notify.h>

#include "shell/gtk/gobject_ptr.h"

namespace shell::gtk {

NotificationSession::NotificationSession(const std::string& app_name)
    : started_(notify_init(app_name.c_str()) != FALSE) {}

NotificationSession::~NotificationSession() {
    if (started_) notify_uninit();
}

std::string notification_body(const std::string& text) {
    return platform::take_string(
        g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
}

Result<void> NotificationSession::show(const std::string& title, const std::string& body) const {
    if (!started_) return std::unexpected(ShellError{"libnotify did not start"});
    const auto escaped = notification_body(body);
    const auto notification = platform::GObjectPtr<NotifyNotification>::adopt(
        notify_notification_new(title.c_str(), escaped.c_str(), nullptr));
    platform::ErrorSlot error;
    if (notify_notification_show(notification.get(), error.out()) == FALSE) {
        return std::unexpected(
            ShellError{"The notification could not be shown: " + error.message()});
    }
    return {};
}

}  // namespace shell::gtk
