#pragma once
// Where the popover goes and how tall it is: the shared placement record and
// the pure geometry that turns screens, an optional tray anchor and the
// content height into a window frame.
//
// All coordinates are the shell's desktop pixels, the units GDK gives
// monitors in and takes window positions and sizes in. GDK scales them to
// device pixels itself, so the popover's sizes below apply as they are on
// every scale factor; a screen's scale only matters to tell whether an
// anchor still belongs to the screen it was found on.
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "base/rect.h"

namespace app {

// A rectangle of the desktop as the placement computes with it. Monitors
// come in whole pixels (base::Rect), converted once as they are listed; the
// tray's pointer and the halves and centres below are fractions, which the
// frame rounds only at the end.
using Area = base::BasicRect<double>;

// Where the tray icon was at a click, and the scale of its screen then.
struct PopoverAnchor {
    Area icon;
    double scale = 1;
};

// One display: its whole rectangle, its work area (without panels and docks)
// and its scale factor.
struct Screen {
    Area geometry;
    Area work_area;
    double scale = 1;
};

// The screens in the order the display lists them, and the one that serves
// when no anchor places the popover: the primary screen, else the first.
struct ScreenList {
    std::vector<Screen> screens;
    Screen fallback;
};

inline constexpr double kPopoverWidth = 340;
inline constexpr double kPopoverUnknownHeight = 480;
inline constexpr double kPopoverSmallestHeight = 160;
inline constexpr double kPopoverMargin = 8;
inline constexpr double kPopoverAnchorGap = 6;

// The side of a screen whose panel holds the tray, as far as the work area
// tells: the side where the work area is inset from the screen. A top panel
// wins over a bottom one (desktops with a top bar keep their indicators
// there), and either wins over a dock at the left or right.
enum class PanelSide { Top, Bottom, Left, Right, None };

[[nodiscard]] PanelSide panel_side(const Screen& screen);

// The height the popover would like: the content's height, at least the
// smallest height, or the unknown-content height while none was reported.
[[nodiscard]] double preferred_popover_height(std::optional<double> content_height);

// Position and size as the shell takes them.
using PopoverFrame = base::Rect;

// Next to the anchor on the screen that holds its centre (and has the same
// scale), or in the fallback screen's work-area corner nearest its panel;
// with no panel found, its top-right corner.
// The height never goes below the smallest height, nor above `preferred`.
[[nodiscard]] PopoverFrame popover_frame(const ScreenList& screens,
                                         const std::optional<PopoverAnchor>& anchor,
                                         double preferred);

// The first listed screen whose rectangle holds the centre of `area`, left
// and top edges inclusive; the tray click stores its scale with the anchor.
[[nodiscard]] std::optional<Screen> screen_of_rect(std::span<const Screen> screens,
                                                   const Area& area);

// Shared by the tray click, show_popover and fit_window_height. Held only to
// read or write these values, never across a window request or a wait.
struct PopoverPlacement {
    std::mutex mutex;
    std::optional<PopoverAnchor> anchor;
    std::optional<double> content_height;
    bool show_pending = false;
};

}  // namespace app
