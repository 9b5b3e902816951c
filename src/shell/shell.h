#pragma once
// What the agent needs of a webview application shell, and nothing more.
//
// The one real implementation is src/shell/gtk/ (GTK 3 + WebKitGTK 4.1); tests
// use the recording fake in tests/support/. Every call may be made from any
// thread unless it says otherwise: the implementation hands GTK work to the
// main thread itself. Window calls find their window by label.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/rect.h"
#include "shell/product_icon.h"

namespace shell {

using Json = nlohmann::ordered_json;

// A failure of the shell, with a text a log or a developer can read.
struct ShellError {
    std::string message;
    [[nodiscard]] const std::string& user_text() const { return message; }
};

// Why the program's setup hook failed, in the text that follows "Failed to
// setup app: ".
struct SetupFailure {
    std::string text;
    [[nodiscard]] const std::string& user_text() const { return text; }
};

template <class T>
using Result = std::expected<T, ShellError>;

struct WindowDescription {
    std::string label;
    std::string url;  // a path inside the app's own content, such as "index.html?view=today"
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    std::optional<int> x;
    std::optional<int> y;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool visible = true;
    bool focus = true;
    // Keeps the window out of screen captures where the platform can.
    bool content_protected = false;
};

using base::Rect;

// A point of the desktop, in the monitors' pixels.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Monitor {
    std::string name;
    Rect geometry;   // in logical pixels
    Rect work_area;  // the geometry less panels and docks
    double scale = 1.0;
    bool primary = false;
};

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized };

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Focused;
    Rect geometry;  // for Moved and Resized
};

// The one-shot answer of a command call. Exactly one of ok() or fail() takes
// effect; later calls are ignored. Safe to move to and answer from any thread.
// A binary value (Json::binary) reaches the page as bytes, not as JSON text:
// the page's invoke() resolves with an ArrayBuffer of them.
class Responder {
  public:
    using Sink = std::function<void(bool ok, Json value)>;
    explicit Responder(Sink sink) : sink_(std::make_shared<Sink>(std::move(sink))) {}

    void ok(Json value = nullptr) { answer(true, std::move(value)); }
    void fail(Json value) { answer(false, std::move(value)); }
    [[nodiscard]] bool answered() const { return !sink_ || !*sink_; }

  private:
    void answer(bool ok, Json value) {
        if (!sink_ || !*sink_) return;
        auto sink = std::move(*sink_);
        *sink_ = nullptr;
        sink(ok, std::move(value));
    }
    std::shared_ptr<Sink> sink_;
};

// A call of a command by the front end.
struct CommandCall {
    std::string name;
    // The argument object as the page sent it; raw_body is set instead when
    // the page sent bytes.
    Json args = Json::object();
    std::optional<std::vector<std::uint8_t>> raw_body;
    std::string window_label;
    Responder responder{[](bool, const Json&) {}};
};

struct TrayItem {
    std::string id;
    std::string text;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
};

class Shell {
  public:
    virtual ~Shell() = default;

    // The event loop.
    // Runs the work on the main thread; false when the loop has ended.
    virtual bool post(std::function<void()> work) = 0;
    // Runs the work on the main thread once `delay` has passed, from a timer
    // of the loop (no thread waits for it); false when the loop has ended.
    // Work still waiting when the loop ends never runs.
    virtual bool post_after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    // Asks the loop to end with the status; false when it cannot be asked.
    virtual bool request_exit(int status) = 0;

    // Windows. Creating a window whose label exists fails.
    virtual Result<void> create_window(const WindowDescription& description) = 0;
    [[nodiscard]] virtual bool has_window(const std::string& label) = 0;
    virtual Result<void> show_window(const std::string& label) = 0;
    virtual Result<void> hide_window(const std::string& label) = 0;
    virtual Result<void> focus_window(const std::string& label) = 0;
    // Asks the window to close: the window-event hook sees CloseRequested and
    // may keep it open.
    virtual Result<void> close_window(const std::string& label) = 0;
    // Destroys the window at once, without a close request.
    virtual Result<void> destroy_window(const std::string& label) = 0;
    virtual Result<void> set_window_position(const std::string& label, int x, int y) = 0;
    virtual Result<void> set_window_size(const std::string& label, int width, int height) = 0;
    virtual Result<bool> window_visible(const std::string& label) = 0;
    // The monitor the window is on, or the primary one.
    virtual Result<std::optional<Monitor>> window_monitor(const std::string& label) = 0;
    [[nodiscard]] virtual std::vector<Monitor> monitors() = 0;

    // Events to the front end. Only listeners that the window's grants allow
    // receive them. Called from another thread, an event is handed to the
    // main thread and the call returns without waiting for its delivery;
    // emit_to still fails at once when no window has the label.
    virtual Result<void> emit(const std::string& event, const Json& payload) = 0;
    virtual Result<void> emit_to(const std::string& label, const std::string& event,
                                 const Json& payload) = 0;

    // Tray icon and its menu. The icon shows `images[0]`; a tray that picks
    // a drawing by its own size is offered all of them. On the main thread,
    // a click on an item calls on_item with its id, and a left click on the
    // icon itself calls on_icon_click with the point clicked, where the
    // desktop's tray reports such clicks (the size of the icon it never
    // tells). A second tray replaces the first. Fails without an image. The
    // images' pixels must last as long as the tray; the product's drawings
    // (product_icon.h) last as long as the program.
    virtual Result<void> create_tray(const std::vector<TrayItem>& items,
                                     const std::vector<IconImage>& images,
                                     std::function<void(const std::string& id)> on_item,
                                     std::function<void(Point)> on_icon_click) = 0;
    virtual Result<void> set_tray_item_text(const std::string& id, const std::string& text) = 0;

    // A desktop notification, sent with the icon and the id of the app's
    // desktop entry; the body is plain text, shown as written (escaped only
    // for a server that says it reads markup). Returns at once, never
    // waiting for the notification server or the main thread: `shown`
    // learns the outcome later, on the main thread, or at once when the
    // shell has ended; it is never called when the shell ends while the
    // server has not answered.
    using NotifyDone = std::function<void(Result<void>)>;
    virtual void notify(const std::string& title, const std::string& body, NotifyDone shown) = 0;

    // File dialogs; the answer is none when the member cancels, and an empty
    // path when the member chose a location that is not a file on this
    // computer. The callback runs on the main thread.
    virtual void pick_open_file(const std::string& parent_label, const FileFilter& filter,
                                std::function<void(std::optional<std::filesystem::path>)> done) = 0;
    virtual void pick_save_file(const std::string& parent_label, const FileFilter& filter,
                                const std::string& suggested_name,
                                std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

struct AssetTable;

// What the shell is started with: the built-in application context, reduced
// to what the shell itself reads.
struct ShellConfig {
    std::string app_id;        // "app.quenmarlo.agent"
    std::string product_name;  // "Vostrel Halyx"
    // Created when the loop is ready, before the setup hook runs.
    std::vector<WindowDescription> windows;
    // Sent with every page; the asset table's script hashes are added to
    // script-src.
    std::string content_security_policy;
    const AssetTable* assets = nullptr;
    // The windows allowed to call "plugin:event|listen" and
    // "plugin:event|unlisten"; every other window is refused.
    std::vector<std::string> event_listen_windows;
    // Let WebKitWebDriver drive the windows; honoured only by a build made
    // with -DHALYX_AUTOMATION=ON, for the end-to-end tests.
    bool automation = false;
    // Draw the windows as X windows where an X display answers (Xwayland in
    // a Wayland session), and through the Wayland compositor only where
    // none does: a Wayland window cannot place itself, so the popover could
    // not open at the tray icon, and GNOME's Mutter places an X window where
    // it asks.
    bool prefer_x11 = false;
};

// The program's hooks, installed before the loop runs.
struct Hooks {
    // Runs once on the main thread when the loop is ready, after the
    // configured windows exist. An error ends the process with "Failed to setup
    // app: " and its text.
    std::function<std::expected<void, SetupFailure>(Shell&)> setup;
    // Every window event, on the main thread. For CloseRequested, answering
    // true keeps the window open.
    std::function<bool(Shell&, const std::string& label, const WindowEvent&)> window_event;
    // Every command call. Answering false means the name is unknown: the shell
    // answers "Command {name} not found".
    std::function<bool(Shell&, CommandCall call)> command;
};

}  // namespace shell
