#pragma once
// One window of the app: a GtkWindow holding a WebKitWebView that shows a page
// of the embedded front end.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/gtk/bridge_protocol.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace shell::gtk {

class WebWindow;

// What a window reports to the shell, on the main thread. Each call may
// destroy the window that makes it.
class WindowOwner {
  public:
    // The label comes by value: the window it names may be gone on return.
    virtual void window_close_requested(std::string label) = 0;
    virtual void window_event(std::string label, const WindowEvent& event) = 0;
    virtual void script_message(WebWindow& window, JSCValue* message,
                                WebKitScriptMessageReply* reply) = 0;

  protected:
    ~WindowOwner() = default;
};

// Main thread only.
class WebWindow {
  public:
    // Builds the window after the description and starts loading
    // halyx://localhost/<url>. A window described as hidden is realized but
    // not mapped, so that its page loads and it can be asked to close. Its
    // page runs in the web process of `related`, when one is given.
    //
    // A window is mapped only once its first page has finished loading (or
    // its web process has gone): drawing a view that has no frame yet makes
    // WebKit wait on the main thread for the web process, which may itself be
    // waiting for the page's files from the scheme handler on that same
    // thread, and the window would stand blank for WebKit's half-second
    // limit. Until then a window asked to show counts as visible.
    static std::unique_ptr<WebWindow> create(const WindowDescription& description,
                                             WindowOwner& owner, WebKitWebView* related);
    // Destroys the widget without reporting anything to the owner.
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    [[nodiscard]] const std::string& label() const { return label_; }
    [[nodiscard]] GtkWindow* gtk_window() const { return GTK_WINDOW(window_.get()); }
    [[nodiscard]] WebKitWebView* view() const { return view_; }
    [[nodiscard]] bridge::Listeners& listeners() { return listeners_; }

    void show();
    void hide();
    void focus();
    void move(int x, int y);
    void resize(int width, int height);
    [[nodiscard]] bool visible() const;
    // Sends the window a delete event, as a click on its close button does.
    void request_close();
    // Calls the page's dispatch function with the listener's callback number
    // and the JSON text of the event.
    void dispatch(std::int32_t handler, const std::string& message) const;

  private:
    WebWindow(const WindowDescription& description, WindowOwner& owner, WebKitWebView* related);

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static void on_realize(GtkWidget* widget, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self);

    // The first page has loaded, or will not: a show waiting for it maps now.
    void page_settled();

    // Equal minimum and maximum sizes: the window keeps to the program's size.
    void fix_size(int width, int height);

    std::string label_;
    WindowOwner& owner_;
    bool resizable_ = true;
    bool maximizable_ = true;
    bool minimizable_ = true;
    bool closable_ = true;
    handles::GObjectPtr<GtkWidget> window_;
    handles::GObjectPtr<WebKitUserContentManager> content_;
    WebKitWebView* view_ = nullptr;  // owned by the window
    Rect geometry_;                  // as last reported, for telling moves from resizes
    bool page_settled_ = false;
    bool show_pending_ = false;
    bridge::Listeners listeners_;
};

}  // namespace shell::gtk
