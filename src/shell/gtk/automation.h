#pragma once
// WebKitWebDriver driving the agent's own windows, for the end-to-end
// tests. Compiled in only with -DHALYX_AUTOMATION=ON: the default build
// cannot be remote-controlled at all.
#include <webkit2/webkit2.h>

#include <functional>

namespace shell::gtk {

// Whether this build may be driven (and was asked to be).
[[nodiscard]] bool automation_enabled();

// Allows automation on the application's web context; each session the
// driver starts is given the view `main_view` answers. Call before any web
// view exists. Does nothing in a build without automation.
void enable_automation(std::function<WebKitWebView*()> main_view);

}  // namespace shell::gtk
