#pragma once
// The desktop's side of the old XEmbed system tray, for the tray tests: the
// screen's tray manager, which embeds each icon that asks to dock in a
// socket of its own at a known place on the screen, the way a panel does.
#include <X11/Xlib.h>
#include <gtk/gtk.h>

namespace shell_test {

class XEmbedTray {
  public:
    // Takes the default screen's system tray selection and announces itself;
    // icons dock into a `size`-pixel square whose top-left corner is (x, y).
    XEmbedTray(int x, int y, int size);
    ~XEmbedTray();
    XEmbedTray(const XEmbedTray&) = delete;
    XEmbedTray& operator=(const XEmbedTray&) = delete;

    // Whether an icon has docked and the socket holds it.
    [[nodiscard]] bool holds_icon() const;

    // A press and release of `button` at the square's middle, through the X
    // server as a real pointer's would come.
    void click(unsigned button) const;

  private:
    static GdkFilterReturn on_event(GdkXEvent* xevent, GdkEvent* event, gpointer self);

    Display* display_ = nullptr;
    Window manager_ = 0;
    Atom selection_ = 0;
    Atom opcode_ = 0;
    int x_ = 0;
    int y_ = 0;
    int size_ = 0;
    GtkWidget* window_ = nullptr;
    GtkWidget* socket_ = nullptr;
};

}  // namespace shell_test
