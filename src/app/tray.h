#pragma once
// The tray icon and its menu: "Start Timer"/"Pause Timer", "Open Vostrel
// Halyx", "Quit".
#include <atomic>
#include <string>

#include "app/state.h"

namespace app {

inline constexpr const char* kToggleItem = "toggle";
inline constexpr const char* kOpenItem = "open";
inline constexpr const char* kQuitItem = "quit";

// Builds the tray with the toggle item reading as the timer requires.
[[nodiscard]] shell::Result<void> build_tray(App& app, bool running);

// Makes the toggle item follow the timer; main thread only.
void refresh_timer_item(App& app);

void handle_tray_menu(App& app, const std::string& id);

}  // namespace app
