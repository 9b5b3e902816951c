#pragma once
// Showing and hiding the tray popover (the window "main").
#include "app/state.h"

namespace app {

inline constexpr const char* kPopoverLabel = "main";

// Shows and focuses the popover; failures are logged with their codes.
void show_popover(App& app);
void hide_popover(App& app);

}  // namespace app
