#include "shell/gtk/automation.h"

#include "shell/gtk/scheme.h"

namespace shell::gtk {
namespace {

bool enabled = false;
std::function<WebKitWebView*()> session_view;

#ifdef HALYX_AUTOMATION
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) {
    // The driver's browsing context is the popover's own page.
    return session_view ? session_view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "vostrel-halyx");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}
#endif

}  // namespace

bool automation_enabled() { return enabled; }

void enable_automation(std::function<WebKitWebView*()> main_view) {
    session_view = std::move(main_view);
#ifdef HALYX_AUTOMATION
    enabled = true;
    WebKitWebContext* context = app_web_context();
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
#endif
}

}  // namespace shell::gtk
