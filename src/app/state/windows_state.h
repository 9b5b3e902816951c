#pragma once
// What the windows feature keeps for the whole application: the popover's
// placement, the Today view's unsaved edits and the tray's toggle item.
#include <atomic>

#include "app/state/popover_placement.h"

namespace app {

// The tray's toggle item and which text it shows.
struct TimerItem {
    std::atomic<bool> shows_running{false};
    std::atomic<bool> built{false};
};

struct WindowsState {
    PopoverPlacement popover_placement;
    std::atomic<bool> today_unsaved{false};
    TimerItem timer_item;
    // No window material (backdrop) exists on this platform.
    bool has_window_material = false;
};

}  // namespace app
