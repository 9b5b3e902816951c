#include "shell/gtk/web_window.h"

#include <string_view>
#include <utility>

#include "shell/gtk/asset_server.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/scheme.h"

namespace shell::gtk {
namespace {

std::string page_uri(std::string_view url) {
    while (url.starts_with('/')) url.remove_prefix(1);
    return std::string(kScheme) + "://" + kHost + "/" + std::string(url);
}

// Pages of the app stay inside the app: a link to anywhere else is not
// followed in the window (the app opens outside addresses in the browser).
bool stays_inside(const char* uri) {
    const char* scheme = uri != nullptr ? g_uri_peek_scheme(uri) : nullptr;
    return scheme != nullptr &&
           (std::string_view(scheme) == kScheme || std::string_view(scheme) == "about");
}

// Our pages are a small popover and a few small windows: compositing them
// on the GPU buys nothing, and on software GL every web process would carry
// the whole rasteriser (libLLVM and its threads) for it.
handles::GObjectPtr<WebKitSettings> view_settings() {
    auto settings = handles::GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

void make_transparent(GtkWidget* window, WebKitWebView* view) {
    // Without a compositor an RGBA visual would show black where the page is
    // clear, so the window stays opaque then.
    GdkScreen* screen = gtk_widget_get_screen(window);
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    if (visual == nullptr || gdk_screen_is_composited(screen) == FALSE) return;
    gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    const GdkRGBA clear{0.0, 0.0, 0.0, 0.0};
    webkit_web_view_set_background_color(view, &clear);
}

void on_dispatched(GObject* view, GAsyncResult* result, gpointer) {
    // A page that is loading or has no bridge yet refuses the call; the event
    // is then simply not seen, as for a listener that went away.
    handles::ErrorSlot error;
    handles::GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(view), result, error.out()));
}

}  // namespace

std::unique_ptr<WebWindow> WebWindow::create(const WindowDescription& description,
                                             WindowOwner& owner, WebKitWebView* related) {
    return std::unique_ptr<WebWindow>(new WebWindow(description, owner, related));
}

WebWindow::WebWindow(const WindowDescription& d, WindowOwner& owner, WebKitWebView* related)
    : label_(d.label),
      owner_(owner),
      resizable_(d.resizable),
      maximizable_(d.maximizable),
      minimizable_(d.minimizable),
      closable_(d.closable),
      geometry_{d.x.value_or(0), d.y.value_or(0), d.width, d.height} {
    // GTK owns a new toplevel; this reference keeps it until the destructor.
    window_ = handles::GObjectPtr<GtkWidget>::ref(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    auto* window = GTK_WINDOW(window_.get());
    gtk_window_set_title(window, d.title.c_str());
    gtk_window_set_default_size(window, d.width, d.height);
    // A window the user may not resize is still one the program resizes (the
    // popover follows its page's height): GTK 3 would hold a window that is
    // not resizable at its content's natural size, which for a page is the
    // height it was laid out at, so the size is fixed by equal minimum and
    // maximum sizes instead, which the window manager keeps to as well
    // (set once the window is realized, below).
    gtk_window_set_deletable(window, d.closable);
    gtk_window_set_decorated(window, d.decorations);
    gtk_window_set_keep_above(window, d.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, d.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, d.skip_taskbar);
    gtk_window_set_focus_on_map(window, d.focus);
    if (d.center) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    } else if (d.x && d.y) {
        gtk_window_move(window, *d.x, *d.y);
    }
    // content_protected has no X11 counterpart: any client of the X server
    // can read any window's pixels, so the window is shown like any other.

    content_ =
        handles::GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_.get(), bridge::kHandlerName, nullptr);
    g_signal_connect(
        content_.get(),
        (std::string("script-message-with-reply-received::") + bridge::kHandlerName).c_str(),
        G_CALLBACK(&WebWindow::on_script_message), this);

    // A related view shares its web process, which spares every further
    // window the start and the memory of a process of its own, and brings
    // its web context along (WebKit refuses to be given both). Content
    // manager and settings stay this window's own, unlike
    // webkit_web_view_new_with_related_view(), which would take the related
    // view's: the page's messages then reach this window's handler only.
    const handles::GObjectPtr<WebKitSettings> settings = view_settings();
    const bool relates = related != nullptr;
    // A related view takes automation from the view it relates to, and
    // WebKit complains when it is given the property as well.
    view_ = relates ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                   "user-content-manager", content_.get(),
                                                   "settings", settings.get(), nullptr))
                    : WEBKIT_WEB_VIEW(g_object_new(
                          WEBKIT_TYPE_WEB_VIEW, "web-context", app_web_context(),
                          "user-content-manager", content_.get(), "settings", settings.get(),
                          "is-controlled-by-automation", automation_enabled(), nullptr));
    if (d.min_width || d.min_height) {
        gtk_widget_set_size_request(GTK_WIDGET(view_), d.min_width.value_or(-1),
                                    d.min_height.value_or(-1));
    }
    if (d.transparent) make_transparent(window_.get(), view_);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebWindow::on_decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&WebWindow::on_load_changed), this);
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(&WebWindow::on_web_process_terminated), this);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));

    g_signal_connect(window, "delete-event", G_CALLBACK(&WebWindow::on_delete), this);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(&WebWindow::on_focus_in), this);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(&WebWindow::on_focus_out), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(&WebWindow::on_configure), this);
    g_signal_connect_after(window, "realize", G_CALLBACK(&WebWindow::on_realize), this);

    // The page starts loading first: the web process starts meanwhile, and
    // realizing the window takes a while of the main thread.
    webkit_web_view_load_uri(view_, page_uri(d.url).c_str());
    gtk_widget_realize(window_.get());
    if (!resizable_) fix_size(d.width, d.height);
    if (d.visible) show();
}

WebWindow::~WebWindow() {
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    gtk_widget_destroy(window_.get());
}

void WebWindow::show() {
    if (page_settled_) {
        gtk_widget_show(window_.get());
    } else {
        show_pending_ = true;
    }
}

void WebWindow::hide() {
    show_pending_ = false;
    gtk_widget_hide(window_.get());
}

void WebWindow::focus() {
    // Asked for at once, page or not. The window is mapped before it is
    // presented: without a window manager GTK gives no focus to a window
    // that present itself has to show.
    show_pending_ = false;
    gtk_widget_show(window_.get());
    gtk_window_present(gtk_window());
}

void WebWindow::page_settled() {
    page_settled_ = true;
    if (std::exchange(show_pending_, false)) gtk_widget_show(window_.get());
}

void WebWindow::move(int x, int y) { gtk_window_move(gtk_window(), x, y); }

void WebWindow::resize(int width, int height) {
    if (!resizable_) fix_size(width, height);
    gtk_window_resize(gtk_window(), width, height);
}

void WebWindow::fix_size(int width, int height) {
    GdkGeometry size{};
    size.min_width = size.max_width = width;
    size.min_height = size.max_height = height;
    const auto hints = static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE);
    gtk_window_set_geometry_hints(gtk_window(), nullptr, &size, hints);
    // GTK writes them to the X window only as it maps it, which waits for
    // the page; the window manager is told at once what it will keep to.
    if (GdkWindow* gdk_window = gtk_widget_get_window(window_.get())) {
        gdk_window_set_geometry_hints(gdk_window, &size, hints);
    }
}

bool WebWindow::visible() const {
    return show_pending_ || gtk_widget_get_visible(window_.get()) != FALSE;
}

void WebWindow::request_close() {
    GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
    if (gdk_window == nullptr) return;
    // What GTK itself does for a window manager's close request; the event
    // owns a reference to its window.
    GdkEventPtr event(gdk_event_new(GDK_DELETE));
    event->any.window = GDK_WINDOW(g_object_ref(gdk_window));
    event->any.send_event = TRUE;
    gtk_main_do_event(event.get());
}

void WebWindow::dispatch(std::int32_t handler, const std::string& message) const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "handler", g_variant_new_int32(handler));
    g_variant_builder_add(&builder, "{sv}", "message", g_variant_new_string(message.c_str()));
    const auto arguments = handles::sink_variant(g_variant_builder_end(&builder));
    webkit_web_view_call_async_javascript_function(view_, bridge::kDispatchBody, -1,
                                                   arguments.get(), nullptr, nullptr, nullptr,
                                                   &on_dispatched, nullptr);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // Always handled here: the owner asks the program and destroys the
    // window itself when it may close, so GTK must not destroy it as well.
    window.owner_.window_close_requested(window.label_);
    return TRUE;
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    window.owner_.window_event(window.label_, WindowEvent{WindowEventKind::Focused, {}});
    return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    window.owner_.window_event(window.label_, WindowEvent{WindowEventKind::Unfocused, {}});
    return FALSE;
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    const Rect now{event->x, event->y, event->width, event->height};
    const Rect before = window.geometry_;
    window.geometry_ = now;
    // Copies: the first report may end the window.
    WindowOwner& owner = window.owner_;
    const std::string label = window.label_;
    const bool moved = now.x != before.x || now.y != before.y;
    const bool resized = now.width != before.width || now.height != before.height;
    if (moved) owner.window_event(label, WindowEvent{WindowEventKind::Moved, now});
    if (resized) owner.window_event(label, WindowEvent{WindowEventKind::Resized, now});
    return FALSE;
}

void WebWindow::on_realize(GtkWidget* widget, gpointer self) {
    const auto& window = *static_cast<WebWindow*>(self);
    if (window.maximizable_ && window.minimizable_ && window.closable_) return;
    // With GDK_FUNC_ALL set, the other bits name what the window manager
    // must not offer.
    int functions = GDK_FUNC_ALL;
    if (!window.maximizable_) functions |= GDK_FUNC_MAXIMIZE;
    if (!window.minimizable_) functions |= GDK_FUNC_MINIMIZE;
    if (!window.closable_) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    window.owner_.script_message(window, message, reply);
    // The owner keeps its own reference to the reply and answers later.
    return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (stays_inside(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) {
        return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // A new page starts with no listeners; the callbacks of the last one are
    // gone with it.
    if (event == WEBKIT_LOAD_COMMITTED) window.listeners_.clear();
    // A failed load finishes too, so a window never waits for a page that
    // will not come.
    if (event == WEBKIT_LOAD_FINISHED) window.page_settled();
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self) {
    static_cast<WebWindow*>(self)->page_settled();
}

}  // namespace shell::gtk
