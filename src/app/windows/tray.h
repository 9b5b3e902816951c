#pragma once
// The tray icon and its menu: "Start Timer"/"Pause Timer", "Open Vostrel
// Halyx", "Quit".
#include <optional>
#include <string>

#include "app/state.h"
#include "app/state/popover_placement.h"

namespace app {

inline constexpr const char* kToggleItem = "toggle";
inline constexpr const char* kOpenItem = "open";
inline constexpr const char* kQuitItem = "quit";

// Builds the tray with the toggle item reading as the timer requires, and
// the product's icon in the size the primary screen's scale asks for.
[[nodiscard]] shell::Result<void> build_tray(App& app, bool running);

// The icon's size in pixels for a primary screen of `scale`: 16 up to 1,
// 20 up to 1.25, 24 up to 1.5, 32 above; 16 without a primary screen.
[[nodiscard]] int tray_icon_size(std::optional<double> scale);

// Makes the toggle item follow the timer; main thread only.
void refresh_timer_item(App& app);

// A chosen menu item; main thread.
void handle_tray_menu(App& app, const std::string& id);

// A click on the tray icon itself. Where the desktop's tray reports one,
// the shell gives only left clicks at their release, with the point clicked.
struct TrayClick {
    enum class Button { Left, Right, Middle };
    enum class Phase { Press, Release, DoubleClick };
    Button button = Button::Left;
    Phase phase = Phase::Release;
    std::optional<Area> icon;  // in the shell's desktop pixels
};

// A left click at its release: the owner window while an owner is signed in
// to the desk; otherwise hides a visible popover, or anchors the popover at
// the icon and shows it. Every other click does nothing. Main thread.
void handle_tray_click(App& app, const TrayClick& click);

}  // namespace app
