#pragma once
// Desktop notifications through libnotify.
#include <string>

#include "shell/shell.h"

namespace shell::gtk {

// libnotify for the life of the shell, under the product's name.
class NotificationSession {
  public:
    explicit NotificationSession(const std::string& app_name);
    ~NotificationSession();
    NotificationSession(const NotificationSession&) = delete;
    NotificationSession& operator=(const NotificationSession&) = delete;

    // Shows one notification. Notification servers read the body as markup,
    // so the plain text is escaped first. Fails when libnotify did not start
    // or no notification server answers.
    Result<void> show(const std::string& title, const std::string& body) const;

  private:
    bool started_ = false;
};

// The body as a notification server must receive it to show `text` as is.
[[nodiscard]] std::string notification_body(const std::string& text);

}  // namespace shell::gtk
