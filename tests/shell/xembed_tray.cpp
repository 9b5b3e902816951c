#include "xembed_tray.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>

#include <string>

namespace shell_test {

namespace {

// The system tray protocol's opcode for an icon asking to dock.
constexpr long kRequestDock = 0;

}  // namespace

XEmbedTray::XEmbedTray(int x, int y, int size) : x_(x), y_(y), size_(size) {
    display_ = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const int screen = DefaultScreen(display_);
    const Window root = RootWindow(display_, screen);
    selection_ =
        XInternAtom(display_, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    opcode_ = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);

    // The square the icon docks into, placed where a panel's tray would be.
    window_ = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(window_), x, y);
    gtk_window_set_default_size(GTK_WINDOW(window_), size, size);
    socket_ = gtk_socket_new();
    gtk_widget_set_size_request(socket_, size, size);
    gtk_container_add(GTK_CONTAINER(window_), socket_);
    gtk_widget_show_all(window_);

    manager_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
    gdk_window_add_filter(nullptr, &XEmbedTray::on_event, this);
    XSetSelectionOwner(display_, selection_, manager_, CurrentTime);
    // Icons that started before the tray wait for this announcement.
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(display_, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = static_cast<long>(selection_);
    manager.xclient.data.l[2] = static_cast<long>(manager_);
    XSendEvent(display_, root, False, StructureNotifyMask, &manager);
    XFlush(display_);
}

XEmbedTray::~XEmbedTray() {
    gdk_window_remove_filter(nullptr, &XEmbedTray::on_event, this);
    XSetSelectionOwner(display_, selection_, None, CurrentTime);
    XDestroyWindow(display_, manager_);
    gtk_widget_destroy(window_);
    XFlush(display_);
}

bool XEmbedTray::holds_icon() const {
    return gtk_socket_get_plug_window(GTK_SOCKET(socket_)) != nullptr;
}

void XEmbedTray::click(unsigned button) const {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x_ + size_ / 2, y_ + size_ / 2,
                         CurrentTime);
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XFlush(display_);
}

GdkFilterReturn XEmbedTray::on_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto& tray = *static_cast<XEmbedTray*>(data);
    const auto& event = *static_cast<XEvent*>(xevent);
    if (event.type != ClientMessage || event.xclient.window != tray.manager_ ||
        event.xclient.message_type != tray.opcode_ || event.xclient.data.l[1] != kRequestDock) {
        return GDK_FILTER_CONTINUE;
    }
    gtk_socket_add_id(GTK_SOCKET(tray.socket_), static_cast<Window>(event.xclient.data.l[2]));
    return GDK_FILTER_REMOVE;
}

}  // namespace shell_test
