#pragma once
// The one way the agent shows a desktop notification.
#include <string>

#include "app/state.h"

namespace app {

// Shows one desktop notification without waiting for the notification
// server. When it refuses or does not answer, the problem text
// "notification failed: …", set later, is the only trace; the caller never
// sees a failure.
void show_notification(App& app, const std::string& title, const std::string& body);

}  // namespace app
